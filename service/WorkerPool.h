#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kalvera {

// The workers of one listener: a thread starts when a connection finds none idle, up to a
// bound; connections beyond it wait in order. Stopping runs what waits (each connection then
// ends at once) and joins every thread.
class WorkerPool final : public httplib::TaskQueue {
public:
    explicit WorkerPool(std::size_t maxThreads) : max_(maxThreads) {}
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void enqueue(std::function<void()> job) override;
    void shutdown() override;

private:
    void Work();

    const std::size_t max_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

} // namespace kalvera
