#pragma once

#include "app/TZvuk.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// An audio output that keeps what it was asked to play, in order, instead of playing it.
class RecordingAudio : public TNAudioOutput {
public:
    struct Played {
        int sound;
        std::vector<std::uint8_t> wav;
    };

    void Play(int sound, const std::vector<std::uint8_t>& wav,
              const std::function<bool()>& /*superseded*/) override {
        std::lock_guard lock(mutex_);
        played_.push_back({sound, wav});
    }

    std::vector<int> Sounds() const {
        std::lock_guard lock(mutex_);
        std::vector<int> sounds;
        for (const Played& p : played_)
            sounds.push_back(p.sound);
        return sounds;
    }
    std::vector<Played> Taken() const {
        std::lock_guard lock(mutex_);
        return played_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        played_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Played> played_;
};

// Waits (without handling any window events) until `done` holds; false after `limitMs`.
template <typename Condition> bool WaitWithoutEvents(Condition done, int limitMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
