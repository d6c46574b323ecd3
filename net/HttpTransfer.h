#pragma once

#include "net/ProxySettings.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// One HTTP exchange on libcurl, shared by the downloader, the web sender and the connection test.
// Each exchange opens its own connection and follows no redirects; TLS is always verified.
namespace net {

// Each connect and each stretch without a byte may take this long.
constexpr long kSocketTimeoutSeconds = 90;
// A whole exchange may take this long: a server that trickles its reply a few bytes at a time
// would otherwise hold the thread that waits for it for ever.
constexpr long kExchangeTimeoutSeconds = 600;

// Process-wide values of every transfer, set at start-up from the deployment values.
struct NetConfig {
    std::string caFile;       // extra CA certificates (PEM) trusted besides the system store
    bool proxyBypass = false; // the web sender ignores the proxy settings
    long stallSeconds = kSocketTimeoutSeconds;      // without a byte this long, the exchange fails
    long exchangeSeconds = kExchangeTimeoutSeconds; // the bound of one whole exchange
};
void Configure(const NetConfig& config);
NetConfig CurrentConfig();

// A closing program ends every running transfer at once and lets no new one start, so the
// threads that wait on the network can be joined without waiting for a time-out.
void AbortTransfers();
// Lets transfers run again.
void AllowTransfers();
bool TransfersAborted();

// Ends the transfers of one piece of work without touching the others: while a
// ScopedTransferCancel binds it to a thread, every transfer that thread runs ends as soon as the
// cancel is raised (from any thread), and none starts after.
class TransferCancel {
public:
    // Also wakes the transfers' sockets, so that a transfer waiting for a silent server ends at
    // once rather than at its next progress report (up to a second later).
    void Cancel();
    bool Cancelled() const { return cancelled_.load(); }

    // The sockets of the transfers it ends, kept from their opening to their closing.
    void Track(std::intptr_t socket);
    void Forget(std::intptr_t socket);

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::vector<std::intptr_t> sockets_;
};

class ScopedTransferCancel {
public:
    explicit ScopedTransferCancel(TransferCancel& cancel);
    ~ScopedTransferCancel();
    ScopedTransferCancel(const ScopedTransferCancel&) = delete;
    ScopedTransferCancel& operator=(const ScopedTransferCancel&) = delete;

private:
    TransferCancel* previous_;
};

// A reply body larger than this is not a reply of ours: the exchange fails.
constexpr std::size_t kMaxReplyBody = 16 * 1024 * 1024;
struct HttpRequest {
    std::string method = "GET";
    std::string url; // absolute, http or https
    // Extra request lines in order, "Name: value"; a line with an empty value is sent as it is,
    // a line holding a line break is left out. No Accept line is sent unless one is given here.
    std::vector<std::string> headerLines;
    bool hasBody = false;
    std::string body; // sent as application/x-www-form-urlencoded
    bool http10 = false;
    std::string userAgent; // no User-Agent line when empty
    ProxySettings proxy;   // used as given: a host means a proxy, a user means Basic auth
};

struct HttpReply {
    int code = 0;
    std::string statusText;
    // The final response's header lines without the status line and without line ends.
    std::vector<std::string> headerLines;
    std::string body;    // every byte, transfer coding removed
    std::string failure; // why no response was obtained (plain English, never a secret)
};

// A connection kept open for a series of exchanges on one thread (the numbers of a bulk run): each
// exchange through it uses the same libcurl handle, so the server's connection and TLS session are
// used again while the server keeps them. An exchange that fails drops them, and the next one
// connects anew. Requests, replies, cancel and time bounds are those of a single exchange.
class KeptConnection {
public:
    KeptConnection();
    ~KeptConnection();
    KeptConnection(const KeptConnection&) = delete;
    KeptConnection& operator=(const KeptConnection&) = delete;

private:
    friend bool Transfer(const HttpRequest&, HttpReply&, KeptConnection*);
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// True when a response arrived, whatever its status. False when none did: no connection, refused,
// time-out (a stalled or endless reply), TLS failure, the proxy refused us (its 407 is not the
// server's answer), an invalid proxy port, a body over the bound, or an aborted transfer. The reply
// then keeps what was read.
bool Transfer(const HttpRequest& request, HttpReply& reply);
// The same through a kept connection (null: a connection of its own).
bool Transfer(const HttpRequest& request, HttpReply& reply, KeptConnection* connection);

// Schemes and header names are compared without regard to letter case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

} // namespace net
