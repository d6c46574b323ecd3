#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

// Short event sounds played through the desktop's sound server.
namespace platform {

// The format and samples of a RIFF WAVE image with integer PCM data.
struct PcmSound {
    int channels = 0;
    std::uint32_t sampleRate = 0;
    int bitsPerSample = 0; // 8 (unsigned), 16 or 32 (signed, little-endian)
    // Inside the image that was read, cut to whole frames.
    std::span<const std::uint8_t> samples;

    std::size_t FrameBytes() const {
        return static_cast<std::size_t>(channels) * static_cast<std::size_t>(bitsPerSample / 8);
    }
};

// The PCM sound of a WAV image; nothing for anything else (another encoding, another sample
// size, no channels or rate, a chunk that runs past the end of the image).
std::optional<PcmSound> ReadWave(std::span<const std::uint8_t> wav);

// Plays WAV images through PulseAudio's simple API, on the calling thread, which it holds until
// the sound has been heard. The client library is loaded the first time a sound is played, so a
// program that never plays one never loads it. Without the library, without a reachable server,
// or for an image that is not plain PCM, nothing is played and nothing is said.
class SoundOutput {
public:
    static constexpr const char* kPulseLibrary = "libpulse-simple.so.0";

    // `library` is the client library's name; tests name one that does not exist.
    explicit SoundOutput(std::string library = kPulseLibrary);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Plays the image to its end, or until `interrupted` turns true (asked between slices of
    // a few tens of milliseconds); what is still queued then is dropped. False when nothing was
    // played.
    bool Play(std::span<const std::uint8_t> wav, const std::function<bool()>& interrupted);

private:
    struct Client;
    const Client* Load();

    std::string library_;
    bool loadTried_ = false;
    std::unique_ptr<Client> client_;
};

} // namespace platform
