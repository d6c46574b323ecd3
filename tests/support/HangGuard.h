#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Keeps a test that would hang from hanging for good: unless Stop comes first, after a generous
// time another thread runs the release (which lets the hanging call go on) and notes that it had
// to. A test asserts that Stop reports no such step; the time itself is never what is tested.
class HangGuard {
public:
    explicit HangGuard(std::function<void()> release,
                       std::chrono::seconds patience = std::chrono::seconds(60))
        : release_(std::move(release)), thread_([this, patience] { Watch(patience); }) {}
    ~HangGuard() { Stop(); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

    // True when the guard had to step in.
    bool Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return stepped_;
    }

private:
    void Watch(std::chrono::seconds patience) {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, patience, [this] { return stopped_; }))
            return;
        stepped_ = true;
        lock.unlock();
        release_();
    }

    std::function<void()> release_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    bool stepped_ = false;
    std::thread thread_; // last: starts after every member above exists
};
