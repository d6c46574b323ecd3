/*
 * Serves one route table on two httplib servers, plain and TLS, each on its own loopback port and
 * listen thread. Every route first appends a FixtureRequest to a log that both servers share, so
 * counts cover either scheme. One mutex guards that log, the check body, the large size and the
 * release flag, and a condition variable wakes handlers blocked in WaitForRelease.
 * RawCaptureServer is a single-threaded socket loop that answers one connection at a time with
 * scripted raw bytes.
 */
#include "tests/support/FixtureServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace {

constexpr auto kWaitLimit = std::chrono::seconds(30);
constexpr auto kTrickleStep = std::chrono::milliseconds(100);
constexpr std::size_t kChunkBytes = 64 * 1024;
const std::string kLoopback = "127.0.0.1";

std::string Base(const char* scheme, int port) {
    return std::string(scheme) + "://" + kLoopback + ":" + std::to_string(port);
}

void Redirect(httplib::Response& response, int status, const std::string& target) {
    response.status = status;
    response.set_header("Location", target);
    response.set_content("moved", "text/plain");
}

} // namespace

FixtureServer::FixtureServer(const std::filesystem::path& certificatePem,
                             const std::filesystem::path& keyPem)
    : http_(std::make_unique<httplib::Server>()),
      https_(std::make_unique<httplib::SSLServer>(certificatePem.c_str(), keyPem.c_str())) {
    // A certificate or key that fails to load leaves both servers unrouted and unstarted, so both
    // ports stay 0 and ok() is false.
    if (!https_->is_valid())
        return;
    Route(*http_, false);
    Route(*https_, true);
    Start(*http_, httpPort_, httpThread_);
    Start(*https_, httpsPort_, httpsThread_);
}

FixtureServer::~FixtureServer() {
    // Releasing first lets handlers blocked in WaitForRelease return now, instead of holding their
    // connections for up to kWaitLimit while the servers stop.
    ReleaseWaiting();
    for (auto* server : {http_.get(), https_.get()})
        server->stop();
    for (auto* thread : {&httpThread_, &httpsThread_}) {
        if (thread->joinable())
            thread->join();
    }
}

void FixtureServer::Start(httplib::Server& server, int& port, std::thread& thread) {
    // bind_to_any_port yields the chosen port, or a non-positive value on failure, in which case
    // no thread starts and the port stays 0.
    const int bound = server.bind_to_any_port(kLoopback);
    if (bound <= 0)
        return;
    port = bound;
    thread = std::thread([&server] { server.listen_after_bind(); });
    // A stop before the loop runs would be lost and leave the loop waiting for ever.
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string FixtureServer::HttpUrl(std::string_view path) const {
    return Base("http", httpPort_) + std::string(path);
}

std::string FixtureServer::HttpsUrl(std::string_view path) const {
    return Base("https", httpsPort_) + std::string(path);
}

std::vector<FixtureRequest> FixtureServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int FixtureServer::Count(std::string_view path) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                          [path](const auto& r) { return r.path == path; }));
}

void FixtureServer::SetCheckBody(std::string body) {
    std::lock_guard lock(mutex_);
    checkBody_ = std::move(body);
}

void FixtureServer::SetLargeSize(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    largeSize_ = bytes;
}

void FixtureServer::ReleaseWaiting() {
    {
        std::lock_guard lock(mutex_);
        releasedFlag_ = true;
    }
    released_.notify_all();
}

void FixtureServer::Route(httplib::Server& server, bool secure) {
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Wraps each handler so the request is logged before it runs, and registers the wrapper for
    // both GET and POST on the same path.
    auto on = [this, &server, secure](const std::string& path, Handler handler) {
        auto logged = [this, secure, handler](const httplib::Request& request,
                                              httplib::Response& response) {
            FixtureRequest seen;
            seen.secure = secure;
            seen.method = request.method;
            seen.path = request.path;
            seen.body = request.body;
            seen.cookie = request.get_header_value("Cookie");
            // hasReferer is kept apart because get_header_value gives an empty string both for a
            // missing header and for an empty one.
            seen.hasReferer = request.has_header("Referer");
            seen.referer = request.get_header_value("Referer");
            {
                std::lock_guard lock(mutex_);
                // The request is logged under the lock before the handler runs, so one held by
                // /wait or /stall is already visible to Requests() and Count().
                requests_.push_back(seen);
            }
            handler(request, response);
        };
        server.Get(path, logged);
        server.Post(path, logged);
    };

    on("/echo", [](const auto& request, auto& response) {
        response.set_content("echo " + request.method + " " + request.body, "text/plain");
    });
    on("/relative", [](const auto&, auto& response) { Redirect(response, 302, "/echo"); });
    on("/see-other", [](const auto&, auto& response) { Redirect(response, 303, "/echo"); });
    on("/temporary", [](const auto&, auto& response) { Redirect(response, 307, "/echo"); });
    on("/loop", [](const auto&, auto& response) { Redirect(response, 302, "/loop"); });
    on("/not-modified", [](const auto&, auto& response) { response.status = 304; });
    on("/lower-location", [](const auto&, auto& response) {
        response.status = 302;
        response.set_header("location", "/echo");
        response.set_content("lower", "text/plain");
    });
    // HttpUrl is evaluated at request time, after Start has set the ports, even though Route runs
    // before Start.
    on("/to-plain",
       [this](const auto&, auto& response) { Redirect(response, 302, HttpUrl("/echo")); });
    on("/to-secure",
       [this](const auto&, auto& response) { Redirect(response, 302, HttpsUrl("/echo")); });
    on("/to-ftp",
       [](const auto&, auto& response) { Redirect(response, 302, "ftp://127.0.0.1/echo"); });
    on("/error", [](const auto&, auto& response) {
        response.status = 500;
        response.set_content("<html>server failure</html>", "text/html");
    });
    on("/missing", [](const auto&, auto& response) {
        response.status = 404;
        response.set_content("<html>not here [Reason:gone:]</html>", "text/html");
    });
    on("/zero", [](const auto&, auto& response) {
        // The length argument keeps the zero byte; the const char* constructor alone would stop at
        // it and send only "abc".
        response.set_content(std::string("abc\0def", 7), "text/plain");
    });
    on("/empty", [](const auto&, auto& response) { response.status = 200; });
    on("/set-cookie", [](const auto&, auto& response) {
        response.set_header("Set-Cookie", "session=abc123; Path=/; HttpOnly");
        response.set_header("Set-Cookie", "lang=cs");
        response.set_content("cookies", "text/plain");
    });
    on("/check", [this](const auto&, auto& response) {
        std::lock_guard lock(mutex_);
        response.set_content(checkBody_, "text/plain");
    });
    on("/records", [](const auto&, auto& response) {
        response.set_content("[NewVersion:410:]\r\n[Note:a:\\]b:]\r\n", "text/plain");
    });
    on("/large", [this](const auto&, auto& response) {
        std::size_t size = 0;
        {
            std::lock_guard lock(mutex_);
            size = largeSize_;
        }
        // The size is copied under the lock and the body is built outside it; set_content sends
        // the body with a declared Content-Length.
        response.set_content(std::string(size, 'x'), "text/plain");
    });
    on("/wait", [this](const auto&, auto& response) {
        WaitForRelease(kWaitLimit);
        response.set_content("late", "text/plain");
    });
    on("/huge", [this](const auto&, auto& response) {
        std::size_t size = 0;
        {
            std::lock_guard lock(mutex_);
            size = largeSize_;
        }
        response.set_chunked_content_provider(
            "text/plain", [size, chunk = std::string(kChunkBytes, 'x')](std::size_t offset,
                                                                        httplib::DataSink& sink) {
                // offset counts the bytes already written. With size 100000 the first call writes
                // 65536, the second 34464, and the third sees offset 100000 and ends the body; a
                // size of 0 ends at once.
                if (offset >= size) {
                    sink.done();
                    return true;
                }
                return sink.write(chunk.data(), std::min(chunk.size(), size - offset));
            });
    });
    on("/stall", [this](const auto&, auto& response) {
        response.set_chunked_content_provider("text/plain",
                                              [this](std::size_t offset, httplib::DataSink& sink) {
                                                  // The first call sends the 7 bytes of "partial". The
                                                  // next call, at offset 7, blocks until a release or
                                                  // until kWaitLimit passes, then ends the body.
                                                  if (offset == 0)
                                                      return sink.write("partial", 7);
                                                  WaitForRelease(kWaitLimit);
                                                  sink.done();
                                                  return true;
                                              });
    });
    on("/trickle", [this](const auto&, auto& response) {
        // The deadline is fixed when the request arrives, so the trickle lasts at most kWaitLimit
        // in all, not per byte.
        const auto end = std::chrono::steady_clock::now() + kWaitLimit;
        response.set_chunked_content_provider(
            "text/plain", [this, end](std::size_t, httplib::DataSink& sink) {
                // Each call waits up to kTrickleStep, so bytes come about every 100 ms. After a
                // release the next wait returns true at once and the body ends.
                if (WaitForRelease(kTrickleStep) || std::chrono::steady_clock::now() > end) {
                    sink.done();
                    return true;
                }
                return sink.write("x", 1);
            });
    });
}

bool FixtureServer::WaitForRelease(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate form covers a release that came before the wait. releasedFlag_ is never
    // cleared, so after ReleaseWaiting every later wait returns true at once.
    return released_.wait_for(lock, limit, [this] { return releasedFlag_; });
}

RawCaptureServer::RawCaptureServer(std::vector<std::string> responses)
    : responses_(responses.begin(), responses.end()) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0)
        return;
    // A zeroed address has port 0, so bind lets the system choose a free port, which getsockname
    // then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

RawCaptureServer::~RawCaptureServer() {
    // Serve checks stop_ between connections, at least every 50 ms while idle. The thread is
    // joined before the listener closes, so it never polls a closed descriptor.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

std::string RawCaptureServer::Url(std::string_view path) const {
    return Base("http", port_) + std::string(path);
}

std::vector<std::string> RawCaptureServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawCaptureServer::SetBeforeAnswer(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    beforeAnswer_ = std::move(action);
}

void RawCaptureServer::Serve() {
    // Connections are answered one at a time, and each is closed after its single exchange, so
    // every reply gets its own connection.
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0)
            continue;
        Answer(connection);
        ::close(connection);
    }
}

void RawCaptureServer::Answer(int connection) {
    std::string request;
    std::size_t expected = std::string::npos;
    char buffer[4096];
    // Reads until the whole request is in: the head up to the blank line plus the Content-Length
    // body. Five seconds of silence, or a close, drops the request unrecorded and unanswered.
    while (expected == std::string::npos || request.size() < expected) {
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, 5000) <= 0)
            return;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(got));
        const auto headEnd = request.find("\r\n\r\n");
        if (expected == std::string::npos && headEnd != std::string::npos) {
            std::string head = request.substr(0, headEnd);
            // The head copy is lowercased so the field is found in any case, and the leading CRLF
            // keeps the match off the request line. The pattern is 17 characters long, and stoul
            // skips the spaces after it. A head ending at 100 with length 5 gives expected 109.
            std::transform(head.begin(), head.end(), head.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            const auto field = head.find("\r\ncontent-length:");
            const std::size_t bodyLength =
                field == std::string::npos ? 0 : std::stoul(head.substr(field + 17));
            expected = headEnd + 4 + bodyLength;
        }
    }
    std::string response;
    std::function<void()> beforeAnswer;
    {
        std::lock_guard lock(mutex_);
        // The action is copied out and run after the lock is released, so it can call Requests()
        // or SetBeforeAnswer without deadlocking on the same mutex.
        beforeAnswer = beforeAnswer_;
        requests_.push_back(request);
        // With no scripted response the request is still recorded, and Serve closes the connection
        // without any reply.
        if (responses_.empty())
            return;
        response = responses_.front();
        // The last response is never popped, so it answers every request after the script runs
        // out.
        if (responses_.size() > 1)
            responses_.pop_front();
    }
    // MSG_NOSIGNAL on the send keeps a client that already closed from raising SIGPIPE in the test
    // process.
    if (beforeAnswer)
        beforeAnswer();
    ::send(connection, response.data(), response.size(), MSG_NOSIGNAL);
}

int FreeLoopbackPort() {
    // Binds to port 0 and reads back the port the system gave. The socket is closed before
    // returning, so the port may be taken again; any failure yields 0.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}
