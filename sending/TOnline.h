#pragma once

#include "sending/TNPlacenaSMS.h"
#include "sending/TNSMSmanager.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct TNContext;
class TNSendCommand;

// The worker thread: all network work of the signed-in user, one turn at a time. Each turn runs
// the account check of the login page, the background synchronisation when it is due, the
// dispatch of the message in flight and the idle check for a downloaded update; then it waits
// 100 ms, or less when Wake is called.
//
// The thread starts in the constructor and is stopped and joined by Stop or the destructor. An
// exception that escapes a turn ends the thread and raises workerCrashed; the owner's clock tick
// then puts a new worker in its place.
class TOnline {
public:
    struct Hooks {
        // How many universal dialogs are open; no background synchronisation while any is.
        std::function<int()> openDialogs;
        // The idle check for a downloaded update (may close the program to install it).
        std::function<void()> idleUpdateCheck;
    };

    TOnline(TNContext& ctx, TNSendCommand& sending, Hooks hooks);
    ~TOnline();
    TOnline(const TOnline&) = delete;
    TOnline& operator=(const TOnline&) = delete;

    // Ends the wait of the current turn at once (a message handed over, a synchronisation asked
    // for).
    void Wake();
    // Raises workerStop, aborts a running transfer, wakes the thread and joins it. Transfers stay
    // refused afterwards (net::AllowTransfers lets them run again): the program is closing.
    void Stop();
    // Joins a thread that has ended by itself (after a crash); waits for a running one.
    void Join();
    // The thread has left its loop (stopped or crashed).
    bool finished() const { return finished_.load(); }

private:
    void Run();
    void Turn();
    void WaitForNextTurn();
    void Dispatch();

    TNContext& ctx_;
    TNSendCommand& sending_;
    Hooks hooks_;
    // The gate clients live as long as the worker.
    TNPlacenaSMS paid_;
    TNSMSmanager smsManager_;

    std::mutex wakeMutex_;
    std::condition_variable wakeUp_;
    bool woken_ = false;
    std::atomic<bool> finished_{false};
    std::thread thread_; // last: starts after every member above exists
};
