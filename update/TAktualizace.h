#pragma once

#include <atomic>
#include <thread>

class TNUpdate;

// The update thread: runs one CheckForUpdate of the update and ends. It starts in the
// constructor; Stop (or the destructor) ends a download at its next step, aborts a running
// transfer and joins. Transfers stay refused afterwards: the program is closing.
class TAktualizace {
public:
    explicit TAktualizace(TNUpdate& update);
    ~TAktualizace();
    TAktualizace(const TAktualizace&) = delete;
    TAktualizace& operator=(const TAktualizace&) = delete;

    void Stop();
    // Waits for the check to end by itself.
    void Join();
    bool finished() const { return finished_; }

private:
    TNUpdate& update_;
    std::atomic<bool> finished_ = false;
    std::thread thread_; // last: starts after every member above exists
};
