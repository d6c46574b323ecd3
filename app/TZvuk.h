#pragma once

#include "platform/SoundOutput.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Where the sound thread's WAV images go to be heard. The desktop plays them through the sound
// server; tests record them. Called on the sound thread, which it may hold while the sound plays;
// once `superseded` turns true (a newer request, or the thread's end) it stops promptly, so the
// new sound replaces the one playing.
class TNAudioOutput {
public:
    virtual ~TNAudioOutput() = default;
    virtual void Play(int sound, const std::vector<std::uint8_t>& wav,
                      const std::function<bool()>& superseded) = 0;
};

// The desktop's output: the sound server, reached the first time a sound plays.
class DeviceAudioOutput : public TNAudioOutput {
public:
    void Play(int /*sound*/, const std::vector<std::uint8_t>& wav,
              const std::function<bool()>& superseded) override {
        output_.Play(wav, superseded);
    }

private:
    platform::SoundOutput output_;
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

    // A later request before the next tick replaces an earlier one; one made while a sound plays
    // cuts it short.
    void Request(int sound);
    int request() const { return SoundOf(request_.load(std::memory_order_acquire)); }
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
    // The request field holds the requested sound beside a count of the requests made, so a
    // request made while a sound plays is told apart from the one playing even when it asks for
    // the same sound again.
    static constexpr std::uint64_t Pack(std::uint32_t count, int sound) {
        return std::uint64_t{count} << 32 | static_cast<std::uint32_t>(sound);
    }
    static constexpr std::uint32_t CountOf(std::uint64_t request) {
        return static_cast<std::uint32_t>(request >> 32);
    }
    static constexpr int SoundOf(std::uint64_t request) {
        return static_cast<int>(static_cast<std::uint32_t>(request));
    }

    void Run();

    std::filesystem::path folder_;
    TNAudioOutput& output_;
    std::atomic<std::uint64_t> request_{Pack(0, kNoRequest)};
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
