/*
 * Opens a bare TCP connection to the service on the loopback address, with TLS when asked, so
 * tests can send incomplete or malformed bytes that an HTTP client library would not. The
 * constructor connects and, for TLS, completes the handshake; on any failure it closes the socket
 * and leaves fd_ negative, which Send, ReadUntilClosed and ClosedByPeer then treat as a closed
 * connection.
 */
#include "tests/service/RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll waits forever on a negative timeout; past the deadline poll now
// returns at once.
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

RawConnection::RawConnection(int port, bool tls) {
    // Writing to a connection that the service has closed is an answer here, not a reason to
    // end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return;
    }
    // The handshake of the connections that need it is bounded like every other wait.
    timeval limit{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (!tls) {
        return;
    }
    ctx_.reset(SSL_CTX_new(TLS_client_method()));
    ssl_.reset(ctx_ ? SSL_new(ctx_.get()) : nullptr);
    if (!ssl_ || SSL_set_fd(ssl_.get(), fd_) != 1 || SSL_connect(ssl_.get()) != 1) {
        Close();
    }
}

RawConnection::~RawConnection() {
    Close();
}

void RawConnection::Close() {
    // The SSL object is released before the socket it uses; fd_ = -1 keeps the destructor's second
    // Close harmless.
    ssl_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool RawConnection::Send(const std::string& bytes) {
    if (fd_ < 0) {
        return false;
    }
    if (ssl_) {
        return SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size())) ==
               static_cast<int>(bytes.size());
    }
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

std::string RawConnection::ReadUntilClosed(std::chrono::milliseconds limit) {
    std::string received;
    const auto deadline = Clock::now() + limit;
    char buffer[4096];
    while (fd_ >= 0) {
        // Bytes that OpenSSL has already decrypted are invisible to poll, so polling then could
        // wait for nothing.
        if (!(ssl_ && SSL_pending(ssl_.get()) > 0)) {
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, RemainingMs(deadline)) <= 0) {
                break;
            }
        }
        const int n = ssl_ ? SSL_read(ssl_.get(), buffer, sizeof buffer)
                           : static_cast<int>(::recv(fd_, buffer, sizeof buffer, 0));
        if (n <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

bool RawConnection::ClosedByPeer(std::chrono::milliseconds limit) {
    if (fd_ < 0) {
        return true;
    }
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(limit.count())) <= 0) {
        return false;
    }
    char byte = 0;
    // MSG_PEEK leaves data unread; 0 means an orderly close, below 0 an error such as a reset,
    // both counted as closed.
    return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

int StatusOf(const std::string& response) {
    // "HTTP/1.1 200 OK" gives 200 from offsets 9 to 11; an empty or non-HTTP response gives 0.
    if (response.rfind("HTTP/1.", 0) != 0 || response.size() < 12) {
        return 0;
    }
    return std::atoi(response.substr(9, 3).c_str());
}
