#include "net/BackgroundExchange.h"

#include <utility>

BackgroundExchange::BackgroundExchange(Post post) : post_(std::move(post)) {}

BackgroundExchange::~BackgroundExchange() {
    Abandon();
    Join();
}

bool BackgroundExchange::Start(std::function<Task()> work) {
    if (UnderWay())
        return false;
    // The previous thread has handed over its result or was abandoned: it ends at once.
    Join();
    shared_ = std::make_shared<Shared>();
    shared_->underWay = true;
    thread_ = std::thread([shared = shared_, work = std::move(work), post = post_] {
        Task apply;
        {
            const net::ScopedTransferCancel scope(shared->cancel);
            apply = work();
        }
        if (shared->abandoned)
            return;
        post([shared, apply = std::move(apply)] {
            // Abandoned after the result was posted: the window has moved on.
            if (shared->abandoned.exchange(true))
                return;
            shared->underWay = false;
            if (apply)
                apply();
        });
    });
    return true;
}

bool BackgroundExchange::UnderWay() const {
    return shared_ && shared_->underWay;
}

void BackgroundExchange::Abandon() {
    if (!shared_)
        return;
    shared_->abandoned = true;
    shared_->underWay = false;
    shared_->cancel.Cancel();
}

void BackgroundExchange::Join() {
    if (thread_.joinable())
        thread_.join();
}
