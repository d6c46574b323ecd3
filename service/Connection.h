#pragma once

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace kalvera {

using Clock = std::chrono::steady_clock;

// What one connection may take of the service. A slow or silent client loses its connection
// when a bound passes, so that it cannot hold a worker for longer.
struct ConnectionLimits {
    std::chrono::milliseconds handshake{std::chrono::seconds(5)}; // TLS handshake
    std::chrono::milliseconds request{std::chrono::seconds(10)};  // a request's header and body
    std::chrono::milliseconds keepAlive{std::chrono::seconds(5)}; // idle between two requests
    std::chrono::milliseconds reply{std::chrono::seconds(10)};    // writing one reply
    std::size_t requestsPerConnection = 100;
    // Bytes of one request, header and body together.
    std::size_t requestBytes = 1024 * 1024 + 64 * 1024;
    // Connections one client address may have open on one listener at a time.
    int perClient = 32;
    // Workers of one listener; connections beyond wait for a free one.
    std::size_t workers = 64;
};

// The open connections of one listener by client address. It refuses an address beyond its
// limit, and on stopping shuts every connection down so that no worker waits on a client.
class ClientRegistry {
public:
    explicit ClientRegistry(int perClient) : perClient_(perClient) {}

    // False when the address has all its places or the listener stops.
    bool Enter(int fd, const std::string& address);
    void Leave(int fd, const std::string& address);
    bool stopping();
    void StopAll();

private:
    std::mutex mutex_;
    const int perClient_;
    std::map<std::string, int> perAddress_;
    std::set<int> open_;
    bool stopping_ = false;
};

// One accepted connection, plain or TLS, on a non-blocking socket. Every wait is bounded by the
// deadline of the phase it belongs to: reading a request, or writing its reply.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int fd, SSL* ssl, const ConnectionLimits& limits)
        : fd_(fd), ssl_(ssl), limits_(limits) {}

    // Completes the TLS handshake within its bound.
    bool Handshake();
    // Waits up to the keep-alive bound for the next request.
    bool WaitForRequest();
    // Starts the bounds of the next request.
    void BeginRequest();
    // True once a request ran out of time or bytes: the connection is done.
    bool exhausted() const { return exhausted_; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

private:
    ssize_t Receive(char* ptr, std::size_t size);
    bool Wait(short events, Clock::time_point deadline) const;
    bool HasBufferedData() const;
    // After a TLS call that did not complete: the socket event it waits for, or 0 for an error.
    short TlsWaitFor(int result) const;

    int fd_;
    SSL* ssl_;
    const ConnectionLimits& limits_;
    std::array<char, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    Clock::time_point readDeadline_ = Clock::now();
    std::optional<Clock::time_point> writeDeadline_;
    std::size_t readBudget_ = 0;
    bool exhausted_ = false;
};

// "127.0.0.1" and the port of either end of a socket.
void SocketAddress(int fd, bool peer, std::string& ip, int& port);

} // namespace kalvera
