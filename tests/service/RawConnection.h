#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <memory>
#include <string>

// A hand-driven connection to a loopback port, for requests that no well-behaved HTTP client
// sends: bodies without a length, bytes one at a time, connections that say nothing. Every wait
// is bounded, so a service that never answers fails the test instead of hanging it.
class RawConnection {
public:
    // Connects to 127.0.0.1:port; with `tls`, also completes a TLS handshake (certificate not
    // checked: the tests that use it are about the connection, not the peer).
    RawConnection(int port, bool tls);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool ok() const { return fd_ >= 0; }
    bool Send(const std::string& bytes);
    // Everything the peer sends until it closes the connection or `limit` passes.
    std::string ReadUntilClosed(std::chrono::milliseconds limit);
    // True when the peer has closed the connection (or reset it) within `limit`.
    bool ClosedByPeer(std::chrono::milliseconds limit);
    void Close();

private:
    int fd_ = -1;
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_{nullptr, SSL_CTX_free};
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl_{nullptr, SSL_free};
};

// The status code of an HTTP response text, or 0 when it has no status line.
int StatusOf(const std::string& response);
