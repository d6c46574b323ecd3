/*
 * Admits and tracks the connections of one listener, and adapts each accepted socket, plain or
 * TLS, to the HTTP library's stream interface with bounded waits. ClientRegistry keeps a count of
 * open connections per client address and the set of open socket numbers under one mutex, so that
 * StopAll can shut every connection down from another thread. ConnectionStream expects Handshake
 * first on a TLS connection, then for each request WaitForRequest and BeginRequest before the
 * library reads and writes through it. BeginRequest must come first because it sets the byte
 * budget and the read deadline that read and is_readable depend on. A read that runs out of time
 * or bytes sets the exhausted flag, which tells the owner to drop the connection.
 */
#include "service/Connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace kalvera {

bool ClientRegistry::Enter(int fd, const std::string& address) {
    std::lock_guard lock(mutex_);
    // operator[] creates a zero count for an address seen for the first time, so a refused first
    // attempt has to erase that entry again or refused addresses would pile up in the map.
    int& count = perAddress_[address];
    // With perClient 32, an address holding 31 connections gets the 32nd, and the 33rd is refused
    // while all 32 stay open.
    if (stopping_ || count >= perClient_) {
        if (count == 0) {
            perAddress_.erase(address);
        }
        return false;
    }
    ++count;
    open_.insert(fd);
    return true;
}

// Must be called exactly once for each successful Enter, with the same address; the entry is
// dropped when its count reaches zero.
void ClientRegistry::Leave(int fd, const std::string& address) {
    std::lock_guard lock(mutex_);
    open_.erase(fd);
    if (--perAddress_[address] <= 0) {
        perAddress_.erase(address);
    }
}

bool ClientRegistry::stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
}

// shutdown rather than close wakes any worker blocked in poll on these sockets, and stopping_
// makes every later Enter fail.
void ClientRegistry::StopAll() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // A socket leaves the registry before it is closed, so every number here is still ours.
    for (int fd : open_) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

// The socket is non-blocking, so SSL_accept returns early whenever it needs I/O; each retry waits
// on the socket, and one deadline covers the whole handshake.
bool ConnectionStream::Handshake() {
    const auto deadline = Clock::now() + limits_.handshake;
    for (;;) {
        // SSL_get_error reads the thread's OpenSSL error queue, and stale entries left by an
        // earlier call could make a failed call look like a different error.
        ERR_clear_error();
        const int result = SSL_accept(ssl_);
        if (result == 1) {
            return true;
        }
        const short events = TlsWaitFor(result);
        if (events == 0 || !Wait(events, deadline)) {
            return false;
        }
    }
}

bool ConnectionStream::WaitForRequest() {
    // Bytes already buffered, such as a pipelined request or TLS data OpenSSL has already
    // decrypted, do not show up in poll, so they count as ready before any wait.
    return HasBufferedData() || Wait(POLLIN, Clock::now() + limits_.keepAlive);
}

void ConnectionStream::BeginRequest() {
    readDeadline_ = Clock::now() + limits_.request;
    writeDeadline_.reset();
    readBudget_ = limits_.requestBytes;
}

bool ConnectionStream::HasBufferedData() const {
    // SSL_pending covers records that OpenSSL has read from the socket and decrypted but not yet
    // handed out.
    return begin_ < end_ || (ssl_ != nullptr && SSL_pending(ssl_) > 0);
}

bool ConnectionStream::is_readable() const {
    return HasBufferedData() || Wait(POLLIN, readDeadline_);
}

bool ConnectionStream::is_writable() const {
    // Before the first write of a reply there is no deadline yet, so the check uses a fresh reply
    // bound.
    return Wait(POLLOUT, writeDeadline_.value_or(Clock::now() + limits_.reply));
}

// The time left is recomputed on every pass, so a retry after EINTR never extends the deadline;
// poll takes an int timeout, hence the clamp to INT_MAX milliseconds.
bool ConnectionStream::Wait(short events, Clock::time_point deadline) const {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Truncation to milliseconds means 0.9 ms left already counts as expired.
        if (left <= 0) {
            return false;
        }
        pollfd waiting{fd_, events, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready > 0) {
            return true;
        }
        // A result of 0 is a timeout. Any error other than an interrupted call fails the wait.
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

short ConnectionStream::TlsWaitFor(int result) const {
    switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
        return POLLIN;
    case SSL_ERROR_WANT_WRITE:
        return POLLOUT;
    default:
        return 0;
    }
}

// Returns the byte count, 0 at an orderly end (close_notify or a zero-length recv), or -1; only a
// timeout also sets exhausted_.
ssize_t ConnectionStream::Receive(char* ptr, std::size_t size) {
    for (;;) {
        short events = POLLIN;
        if (ssl_ != nullptr) {
            ERR_clear_error();
            const int got =
                SSL_read(ssl_, ptr, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
            if (got > 0) {
                return got;
            }
            if (SSL_get_error(ssl_, got) == SSL_ERROR_ZERO_RETURN) {
                return 0;
            }
            events = TlsWaitFor(got);
        } else {
            const ssize_t got = ::recv(fd_, ptr, size, 0);
            if (got >= 0) {
                return got;
            }
            if (errno == EINTR) {
                continue;
            }
            // On the non-blocking socket EAGAIN means "wait for input"; any other errno is fatal.
            events = errno == EAGAIN || errno == EWOULDBLOCK ? POLLIN : 0;
        }
        if (events == 0) {
            return -1;
        }
        if (!Wait(events, readDeadline_)) {
            exhausted_ = true;
            return -1;
        }
    }
}

// Serves the library from a 4096-byte buffer and refills it with at most the remaining budget. For
// example, with 100 bytes of budget left a refill asks for at most 100, and once the budget is 0
// the next refill fails and marks the connection exhausted. The budget counts bytes received, not
// bytes consumed.
ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (begin_ == end_) {
        if (readBudget_ == 0) {
            exhausted_ = true;
            return -1;
        }
        // The HTTP library reads a request's header one byte at a time.
        const ssize_t got = Receive(buffer_.data(), std::min(buffer_.size(), readBudget_));
        // End of stream (0) or error (-1) passes straight through, and the buffer stays empty.
        if (got <= 0) {
            return got;
        }
        readBudget_ -= static_cast<std::size_t>(got);
        begin_ = 0;
        end_ = static_cast<std::size_t>(got);
    }
    // Returns only what is buffered, which may be less than size.
    const std::size_t count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
}

// The deadline is set by the first write of a reply and kept until BeginRequest clears it, so all
// partial writes of one reply share a single bound.
ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (!writeDeadline_) {
        writeDeadline_ = Clock::now() + limits_.reply;
    }
    for (;;) {
        short events = POLLOUT;
        if (ssl_ != nullptr) {
            ERR_clear_error();
            const int put =
                SSL_write(ssl_, ptr, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
            if (put > 0) {
                return put;
            }
            events = TlsWaitFor(put);
        } else {
            // MSG_NOSIGNAL turns a send to a peer that has closed into EPIPE instead of a SIGPIPE
            // that would end the process.
            const ssize_t put = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (put >= 0) {
                return put;
            }
            if (errno == EINTR) {
                continue;
            }
            events = errno == EAGAIN || errno == EWOULDBLOCK ? POLLOUT : 0;
        }
        // Unlike a read timeout, a write timeout does not set exhausted_.
        if (events == 0 || !Wait(events, *writeDeadline_)) {
            return -1;
        }
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    SocketAddress(fd_, true, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    SocketAddress(fd_, false, ip, port);
}

// On a failed lookup or an address family other than IPv4 or IPv6, ip stays empty and port stays
// 0, because text starts zeroed.
void SocketAddress(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    ip.clear();
    port = 0;
    if ((peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0) {
        return;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

} // namespace kalvera
