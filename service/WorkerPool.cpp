/*
 * A thread pool for the HTTP server that grows on demand up to max_ threads and shares one queue
 * under one mutex. Shutdown lets the workers drain the queue before they exit and joins them.
 */
#include "service/WorkerPool.h"

namespace kalvera {

WorkerPool::~WorkerPool() {
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // A thread starts only when the queued jobs outnumber the idle workers and the bound
        // allows it.
        if (idle_ < jobs_.size() && threads_.size() < max_) {
            threads_.emplace_back(&WorkerPool::Work, this);
        }
    }
    wake_.notify_one();
}

void WorkerPool::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& thread : threads) {
        thread.join();
    }
}

void WorkerPool::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            // Once stopping, a worker still takes any queued job and exits only when the queue is
            // empty.
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

} // namespace kalvera
