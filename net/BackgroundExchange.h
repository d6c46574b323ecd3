#pragma once

#include "net/HttpTransfer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// One piece of network work on a thread of its own, for a window thread that must not wait for
// the network. The work runs on the new thread and returns what the window thread is to do with
// its result; that is handed to `post` (the window port's queued path), which runs it on the
// window thread. Abandoning ends the work's transfers at once and drops its result. The thread
// is joined by Join or by the destructor, which abandons first.
// Start, UnderWay and Abandon belong to the window thread; Join may come from another.
class BackgroundExchange {
public:
    using Task = std::function<void()>;
    using Post = std::function<void(Task)>;

    explicit BackgroundExchange(Post post);
    ~BackgroundExchange();
    BackgroundExchange(const BackgroundExchange&) = delete;
    BackgroundExchange& operator=(const BackgroundExchange&) = delete;

    // False (nothing started) while another one is under way.
    bool Start(std::function<Task()> work);
    // Started, and its result has neither been applied nor dropped.
    bool UnderWay() const;
    void Abandon();
    void Join();

private:
    struct Shared {
        net::TransferCancel cancel;
        std::atomic<bool> abandoned{false};
        std::atomic<bool> underWay{false};
    };

    Post post_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
