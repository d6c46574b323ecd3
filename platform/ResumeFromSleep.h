#pragma once

#include <functional>
#include <memory>

// The computer's resume from sleep, as systemd-logind announces it on the system bus
// (PrepareForSleep with false). While an object of this class lives, every resume calls
// `onResume` in the event loop of the thread that created it. Without a system bus or without
// logind nothing is called, and nothing else changes.
namespace platform {

class ResumeFromSleep {
public:
    explicit ResumeFromSleep(std::function<void()> onResume);
    ~ResumeFromSleep();
    ResumeFromSleep(const ResumeFromSleep&) = delete;
    ResumeFromSleep& operator=(const ResumeFromSleep&) = delete;

    // False when no system bus answered.
    bool listening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
