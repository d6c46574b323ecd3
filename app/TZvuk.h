#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Where the sound thread's WAV images go to be heard. The desktop plays them through the audio
// device; tests record them. Called on the sound thread; must not block for long.
class TNAudioOutput {
public:
    virtual ~TNAudioOutput() = default;
    virtual void Play(int sound, const std::vector<std::uint8_t>& wav) = 0;
};

// The sound thread: loads the program's WAV files once when it starts and, every 100 ms, plays
// the sound whose number was last written into its request field. Any thread may request a
// sound; nobody waits for one to play.
class TZvuk {
public:
    static constexpr int kSoundCount = 10;
    static constexpr int kNoRequest = -1;
    // The event sounds.
    static constexpr int kInfo = 0;
    static constexpr int kAllSent = 1;
    static constexpr int kError = 2;
    static constexpr int kQueued = 3;
    static constexpr int kSent = 4;
    static constexpr std::chrono::milliseconds kTick{100};

    // The folder of the sound files inside the data folder.
    static constexpr const char* kSoundsFolder = "Sounds";
    // The file of a sound number, relative to the data folder; empty for numbers without one.
    static std::filesystem::path SoundFile(int sound);

    // Starts the thread at once unless `run` is false (then Load and Tick are the caller's).
    // `dataFolder` holds the "Sounds" folder.
    TZvuk(std::filesystem::path dataFolder, TNAudioOutput& output, bool run = true);
    // Stops and joins the thread.
    ~TZvuk();
    TZvuk(const TZvuk&) = delete;
    TZvuk& operator=(const TZvuk&) = delete;

    // A later request before the next tick replaces an earlier one.
    void Request(int sound) { request_.store(sound, std::memory_order_release); }
    int request() const { return request_.load(std::memory_order_acquire); }
    // "Povolit zvuk".
    void SetEnabled(bool enabled) { enabled_.store(enabled); }
    bool enabled() const { return enabled_.load(); }
    void SetAllowed(int sound, bool allowed);
    // Whether the sound's file was loaded.
    bool Loaded(int sound) const;

    // Reads every sound file into memory; a file that cannot be read completely stays absent.
    void Load();
    // One turn of the loop: the requested sound played when loaded, enabled and allowed; the
    // request consumed.
    void Tick();

private:
    void Run();

    std::filesystem::path folder_;
    TNAudioOutput& output_;
    std::atomic<int> request_{kNoRequest};
    std::atomic<bool> stop_{false};
    std::atomic<bool> enabled_{true};
    std::array<std::atomic<bool>, kSoundCount> allowed_;
    // Written by Load before the loop starts, read only by the loop.
    std::array<std::optional<std::vector<std::uint8_t>>, kSoundCount> sounds_;
    std::atomic<bool> loaded_{false};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::thread thread_;
};
