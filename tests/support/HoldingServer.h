#pragma once

#include "platform/Descriptor.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A loopback HTTP listener that takes a request on any path and holds its answer: until the test
// releases it, for a fixed delay, or for as long as the server lives (a dropped route, a hung
// proxy). It notices a client that gives up and closes its connection while it waits.
class HoldingServer {
public:
    using Clock = std::chrono::steady_clock;

    // `body` answers every request once it is let go (200, closed after the body); with a delay
    // each request is let go that long after it arrived, without one only by Release().
    explicit HoldingServer(std::string body = "late",
                           std::optional<std::chrono::milliseconds> delay = std::nullopt);
    ~HoldingServer();
    HoldingServer(const HoldingServer&) = delete;
    HoldingServer& operator=(const HoldingServer&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    std::string Url(std::string_view path = "") const;

    // Every request held now or arriving later answers.
    void Release();
    // Requests whose header has arrived.
    int Requests() const;
    // Requests whose client closed the connection before the answer.
    int Abandoned() const;
    // Waits until `count` requests have arrived (true) or the limit passed (false).
    bool WaitForRequests(int count, std::chrono::milliseconds limit) const;
    // Waits until `count` clients have given up (true) or the limit passed (false).
    bool WaitForAbandoned(int count, std::chrono::milliseconds limit) const;

private:
    void Accept();
    void Serve(platform::Descriptor connection);
    // Holds the request until it may answer (true) or its client left or the server ends.
    bool Hold(int connection, Clock::time_point arrived);

    std::string body_;
    std::optional<std::chrono::milliseconds> delay_;
    platform::Descriptor listener_;
    int port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool released_ = false;
    bool stopping_ = false;
    int requests_ = 0;
    int abandoned_ = 0;
    std::vector<std::thread> connections_;
};
