#include "platform/SoundOutput.h"

#include "platform/SharedLibrary.h"

#include <pulse/simple.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {

namespace {

constexpr std::uint16_t kPcmEncoding = 1;
constexpr std::size_t kChunkHeader = 8;
constexpr std::size_t kFormatBytes = 16;

std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(Le16(bytes, at)) |
           static_cast<std::uint32_t>(Le16(bytes, at + 2)) << 16;
}

bool HasTag(std::span<const std::uint8_t> bytes, std::size_t at, const char (&tag)[5]) {
    return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

// The "fmt " chunk's body: plain integer PCM of a size the output knows, with channels and rate.
std::optional<PcmSound> ReadFormat(std::span<const std::uint8_t> body) {
    PcmSound sound;
    sound.channels = Le16(body, 2);
    sound.sampleRate = Le32(body, 4);
    sound.bitsPerSample = Le16(body, 14);
    const bool knownSize =
        sound.bitsPerSample == 8 || sound.bitsPerSample == 16 || sound.bitsPerSample == 32;
    if (Le16(body, 0) != kPcmEncoding || !knownSize || sound.channels == 0 || sound.sampleRate == 0)
        return std::nullopt;
    return sound;
}

} // namespace

std::optional<PcmSound> ReadWave(std::span<const std::uint8_t> wav) {
    if (!HasTag(wav, 0, "RIFF") || !HasTag(wav, 8, "WAVE"))
        return std::nullopt;
    std::optional<PcmSound> sound;
    for (std::size_t at = 12; at + kChunkHeader <= wav.size();) {
        const std::size_t body = at + kChunkHeader;
        const std::size_t length = Le32(wav, at + 4);
        if (length > wav.size() - body)
            return std::nullopt;
        if (HasTag(wav, at, "fmt ") && length >= kFormatBytes) {
            sound = ReadFormat(wav.subspan(body, kFormatBytes));
            if (!sound)
                return std::nullopt;
        } else if (HasTag(wav, at, "data") && sound) {
            sound->samples = wav.subspan(body, length - length % sound->FrameBytes());
            return sound;
        }
        // Chunks are padded to an even length.
        at = body + length + (length & 1);
    }
    return std::nullopt;
}

namespace {

// How much of a sound is written at a time, and how much the server may hold queued: a newer
// sound or the end of the program waits at most about a slice for the output, and the queue is
// dropped when it takes over.
constexpr std::uint64_t kSliceMs = 40;
constexpr std::uint64_t kQueueMs = 160;

std::size_t BytesFor(const PcmSound& sound, std::uint64_t ms) {
    const std::uint64_t frames = std::max<std::uint64_t>(1, sound.sampleRate * ms / 1000);
    return static_cast<std::size_t>(frames * sound.FrameBytes());
}

pa_sample_format_t SampleFormatOf(int bits) {
    switch (bits) {
    case 8:
        return PA_SAMPLE_U8;
    case 16:
        return PA_SAMPLE_S16LE;
    default:
        return PA_SAMPLE_S32LE;
    }
}

} // namespace

// The entry points of the client library, bound once it is loaded.
struct SoundOutput::Client {
    explicit Client(const std::string& name) : library(name) {}

    SharedLibrary library;
    decltype(&pa_simple_new) open = nullptr;
    decltype(&pa_simple_write) write = nullptr;
    decltype(&pa_simple_drain) drain = nullptr;
    decltype(&pa_simple_flush) flush = nullptr;
    decltype(&pa_simple_free) free = nullptr;

    struct StreamCloser {
        const Client* client;
        void operator()(pa_simple* stream) const { client->free(stream); }
    };
    using Stream = std::unique_ptr<pa_simple, StreamCloser>;

    bool Bound() {
        return library.loaded() && library.Bind("pa_simple_new", open) &&
               library.Bind("pa_simple_write", write) && library.Bind("pa_simple_drain", drain) &&
               library.Bind("pa_simple_flush", flush) && library.Bind("pa_simple_free", free);
    }

    // A playback stream on the default server and device; empty when there is none.
    Stream Open(const PcmSound& sound) const {
        const pa_sample_spec spec{SampleFormatOf(sound.bitsPerSample), sound.sampleRate,
                                  static_cast<std::uint8_t>(sound.channels)};
        constexpr std::uint32_t kServerDefault = std::numeric_limits<std::uint32_t>::max();
        pa_buffer_attr queue{};
        queue.maxlength = kServerDefault;
        queue.tlength = static_cast<std::uint32_t>(BytesFor(sound, kQueueMs));
        queue.prebuf = kServerDefault;
        queue.minreq = kServerDefault;
        queue.fragsize = kServerDefault;
        int error = 0;
        return Stream(open(nullptr, "Dorin", PA_STREAM_PLAYBACK, nullptr, "event", &spec, nullptr,
                           &queue, &error),
                      StreamCloser{this});
    }

    // Writes the samples slice by slice until they are all heard, or drops what is queued once
    // `interrupted` holds. False when the server took nothing.
    bool Feed(pa_simple* stream, const PcmSound& sound,
              const std::function<bool()>& interrupted) const {
        const std::span<const std::uint8_t> samples = sound.samples;
        const std::size_t slice = BytesFor(sound, kSliceMs);
        int error = 0;
        for (std::size_t at = 0; at < samples.size(); at += slice) {
            if (interrupted()) {
                flush(stream, &error);
                return true;
            }
            const std::size_t length = std::min(slice, samples.size() - at);
            if (write(stream, samples.data() + at, length, &error) < 0)
                return at > 0;
        }
        drain(stream, &error);
        return true;
    }
};

SoundOutput::SoundOutput(std::string library) : library_(std::move(library)) {}

SoundOutput::~SoundOutput() = default;

const SoundOutput::Client* SoundOutput::Load() {
    if (!loadTried_) {
        loadTried_ = true;
        auto client = std::make_unique<Client>(library_);
        if (client->Bound())
            client_ = std::move(client);
    }
    return client_.get();
}

bool SoundOutput::Play(std::span<const std::uint8_t> wav,
                       const std::function<bool()>& interrupted) {
    const std::optional<PcmSound> sound = ReadWave(wav);
    // The server refuses more channels or a higher rate than these.
    if (!sound || sound->samples.empty() || sound->channels > static_cast<int>(PA_CHANNELS_MAX) ||
        sound->sampleRate > PA_RATE_MAX)
        return false;
    const Client* client = Load();
    if (client == nullptr)
        return false;
    const Client::Stream stream = client->Open(*sound);
    return stream && client->Feed(stream.get(), *sound, interrupted);
}

} // namespace platform
