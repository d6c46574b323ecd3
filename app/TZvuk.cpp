/*
 * Plays event sounds on a thread of its own. Request packs the sound number with a rising count
 * into one 64-bit atomic; Tick reads it, plays the sound if it is loaded, enabled and allowed, and
 * then clears the request only if no newer one has arrived. Run calls Load before its first Tick,
 * so `sounds_` is filled before the loop reads it. The destructor sets `stop_`, wakes the loop and
 * joins it.
 */
#include "app/TZvuk.h"

#include <fstream>
#include <iterator>

namespace {

// Nothing the program ships comes near this; a larger file is not a sound of ours.
constexpr std::uintmax_t kMaxSoundBytes = 16u * 1024u * 1024u;

// The size is checked before anything is read; an empty file gives an empty vector, while a read
// cut short returns nullopt.
std::optional<std::vector<std::uint8_t>> ReadWhole(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxSoundBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (in.gcount() != static_cast<std::streamsize>(size))
        return std::nullopt;
    return bytes;
}

} // namespace

// Only numbers 0..4 have files; 5..9 (of `kSoundCount` 10) get an empty path, which Load skips, so
// those sounds stay absent.
std::filesystem::path TZvuk::SoundFile(int sound) {
    static constexpr const char* kFiles[] = {"info.wav", "vseodeslano.wav", "chyba.wav",
                                             "fronta.wav", "odeslano.wav"};
    if (sound < 0 || sound >= static_cast<int>(std::size(kFiles)))
        return {};
    return std::filesystem::path(kSoundsFolder) / kFiles[sound];
}

TZvuk::TZvuk(std::filesystem::path dataFolder, TNAudioOutput& output, bool run)
    : folder_(std::move(dataFolder)), output_(output) {
    // Every sound starts allowed.
    for (std::atomic<bool>& allowed : allowed_)
        allowed = true;
    if (run)
        thread_ = std::thread([this] { Run(); });
}

TZvuk::~TZvuk() {
    {
        // `stop_` is set under `wakeMutex_`, so the loop cannot check its wait condition and then
        // sleep through the notify.
        std::lock_guard lock(wakeMutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // After the join the sound is cleared but the count is kept.
    request_ = Pack(CountOf(request_), kNoRequest);
}

void TZvuk::Request(int sound) {
    std::uint64_t current = request_.load(std::memory_order_relaxed);
    // On failure `current` is reloaded and the loop retries. The count always rises, so two
    // requests for `kSent` in a row still differ, for example count 4 becomes 5.
    while (!request_.compare_exchange_weak(current, Pack(CountOf(current) + 1, sound),
                                           std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
}

void TZvuk::SetAllowed(int sound, bool allowed) {
    // Numbers out of range are ignored.
    if (sound >= 0 && sound < kSoundCount)
        allowed_[static_cast<std::size_t>(sound)] = allowed;
}

bool TZvuk::Loaded(int sound) const {
    // The acquire load pairs with the release store in Load, so a true `loaded_` makes the filled
    // `sounds_` visible.
    return loaded_.load(std::memory_order_acquire) && sound >= 0 && sound < kSoundCount &&
           sounds_[static_cast<std::size_t>(sound)].has_value();
}

void TZvuk::Load() {
    for (int sound = 0; sound < kSoundCount; ++sound) {
        const std::filesystem::path file = SoundFile(sound);
        if (!file.empty())
            sounds_[static_cast<std::size_t>(sound)] = ReadWhole(folder_ / file);
    }
    loaded_.store(true, std::memory_order_release);
}

void TZvuk::Tick() {
    const std::uint64_t taken = request_.load(std::memory_order_acquire);
    const int sound = SoundOf(taken);
    // `kNoRequest` is stored as 0xFFFFFFFF in the low half and reads back as -1, so an empty
    // request returns here.
    if (sound < 0 || sound >= kSoundCount)
        return;
    const auto index = static_cast<std::size_t>(sound);
    if (sounds_[index] && enabled_ && allowed_[index])
        output_.Play(sound, *sounds_[index], [this, taken] {
            // A newer request changes the count even when it asks for the same sound, so the sound
            // playing stops for it.
            return stop_.load() || request_.load(std::memory_order_acquire) != taken;
        });
    // Only the request that was played is consumed; one made meanwhile waits for its tick.
    std::uint64_t expected = taken;
    // If a request arrived meanwhile, the compare fails and that request stays for the next tick.
    request_.compare_exchange_strong(expected, Pack(CountOf(taken), kNoRequest),
                                     std::memory_order_acq_rel);
}

void TZvuk::Run() {
    Load();
    std::unique_lock lock(wakeMutex_);
    while (!stop_) {
        // Wakes after 100 ms or at stop; the lock is dropped during Tick so the destructor can
        // take it.
        wake_.wait_for(lock, kTick, [this] { return stop_.load(); });
        if (stop_)
            break;
        lock.unlock();
        Tick();
        lock.lock();
    }
}
