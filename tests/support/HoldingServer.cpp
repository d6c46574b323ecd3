/*
 * Runs one acceptor thread that polls the listener and starts a thread per connection. Each
 * connection thread reads one request, counts it, then waits in Hold until a release, the end of
 * its delay, its client closing, or the server stopping. One mutex guards the flags and counters,
 * and one condition variable wakes both held requests and the WaitFor calls. The destructor joins
 * the acceptor before the connection threads, so no thread is added while they are joined.
 */
#include "tests/support/HoldingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Reads the request's header and as much of its body as it declares; false when the client
// left first.
bool ReadRequest(int connection) {
    std::string received;
    char buffer[4096];
    std::size_t wanted = std::string::npos;
    while (wanted == std::string::npos || received.size() < wanted) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        received.append(buffer, static_cast<std::size_t>(got));
        const std::size_t headerEnd = received.find("\r\n\r\n");
        // Once the head is in, Content-Length is read only once, and later rounds only gather the
        // body. The name matches only in this exact case and only inside the head; strtoul skips
        // the space after the colon.
        if (headerEnd == std::string::npos || wanted != std::string::npos)
            continue;
        std::size_t length = 0;
        const std::size_t field = received.find("Content-Length:");
        if (field != std::string::npos && field < headerEnd)
            length = std::strtoul(received.c_str() + field + 15, nullptr, 10);
        wanted = headerEnd + 4 + length;
    }
    return true;
}

// True when the client closed its side (or the connection broke).
bool ClientLeft(int connection) {
    pollfd watched{connection, POLLIN, 0};
    // A zero timeout makes this a check, not a wait. A peek returning 0 (closed) or less (error)
    // means the client left, and a peek leaves any bytes that were sent unread.
    if (::poll(&watched, 1, 0) <= 0)
        return false;
    char byte = 0;
    return ::recv(connection, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

} // namespace

HoldingServer::HoldingServer(std::string body, std::optional<std::chrono::milliseconds> delay)
    : body_(std::move(body)), delay_(delay), listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (!listener_.valid())
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 16) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

HoldingServer::~HoldingServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // connections_ is read without the lock only after the acceptor, its sole writer, has ended.
    if (acceptor_.joinable())
        acceptor_.join();
    for (std::thread& connection : connections_)
        connection.join();
}

std::string HoldingServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HoldingServer::Release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

int HoldingServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int HoldingServer::Abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

bool HoldingServer::WaitForRequests(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_ >= count; });
}

bool HoldingServer::WaitForAbandoned(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return abandoned_ >= count; });
}

void HoldingServer::Accept() {
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        pollfd watched{listener_.get(), POLLIN, 0};
        // The 20 ms poll lets the loop see stopping_ soon after the destructor sets it.
        if (::poll(&watched, 1, static_cast<int>(kPollInterval.count())) <= 0)
            continue;
        platform::Descriptor connection(::accept(listener_.get(), nullptr, nullptr));
        if (!connection.valid())
            continue;
        std::lock_guard lock(mutex_);
        // The lambda is mutable so the descriptor can be moved out of it into Serve.
        connections_.emplace_back(
            [this, c = std::move(connection)]() mutable { Serve(std::move(c)); });
    }
}

void HoldingServer::Serve(platform::Descriptor connection) {
    // A client that closes before its full request arrives is neither counted nor answered.
    if (!ReadRequest(connection.get()))
        return;
    const Clock::time_point arrived = Clock::now();
    {
        std::lock_guard lock(mutex_);
        ++requests_;
    }
    changed_.notify_all();
    if (!Hold(connection.get(), arrived))
        return;
    // Connection: close and the write shutdown after the body tell the client that the reply is
    // over.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" +
                               body_;
    ::send(connection.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(connection.get(), SHUT_WR);
}

bool HoldingServer::Hold(int connection, Clock::time_point arrived) {
    std::unique_lock lock(mutex_);
    while (true) {
        // stopping_ is checked first, so a server that is ending holds back even a released
        // request.
        if (stopping_)
            return false;
        if (released_ || (delay_ && Clock::now() >= arrived + *delay_))
            return true;
        // A closing socket never signals the condition variable, so the client is checked on each
        // wakeup, at least every kPollInterval. With a 100 ms delay the answer goes out at the
        // first check at or after 100 ms.
        if (ClientLeft(connection)) {
            ++abandoned_;
            changed_.notify_all();
            return false;
        }
        changed_.wait_for(lock, kPollInterval);
    }
}
