#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// One request as a fixture server saw it.
struct FixtureRequest {
    bool secure = false;
    std::string method;
    std::string path;
    std::string body;
    std::string cookie;  // the Cookie line's value, empty when none came
    std::string referer; // the Referer line's value
    bool hasReferer = false;
};

// A loopback web server for the unusual replies a real service rarely gives. The same routes are
// served over HTTP and over HTTPS (with the given certificate) on free ports:
//   /echo            200 "echo <METHOD> <body>"
//   /relative        302 to "/echo"            /see-other   303 to "/echo"
//   /temporary       307 to "/echo"            /loop        302 to "/loop"
//   /not-modified    304 without Location      /lower-location  302 with "location: /echo"
//   /to-plain        302 to http://.../echo    /to-secure   302 to https://.../echo
//   /to-ftp          302 to an ftp:// URL      /error       500 with a page
//   /missing         404 with a page holding a record
//   /zero            "abc", a zero byte, "def" /empty       200 with no body
//   /set-cookie      two Set-Cookie lines      /check       the check body (see SetCheckBody)
//   /records         a body of bracketed records
//   /large           a body of largeSize() bytes with its length declared
//   /huge            a chunked body of largeSize() bytes, its length told nowhere
//   /wait            answers "late" only when released (or after 30 s)
//   /stall           a chunked body: "partial", then silence until released (or 30 s)
//   /trickle         a chunked body of one byte every 100 ms until released (or 30 s)
class FixtureServer {
public:
    FixtureServer(const std::filesystem::path& certificatePem, const std::filesystem::path& keyPem);
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    bool ok() const { return httpPort_ > 0 && httpsPort_ > 0; }
    int httpPort() const { return httpPort_; }
    int httpsPort() const { return httpsPort_; }
    std::string HttpUrl(std::string_view path) const;
    std::string HttpsUrl(std::string_view path) const;

    std::vector<FixtureRequest> Requests() const;
    // How many requests for the path arrived (over either scheme).
    int Count(std::string_view path) const;

    void SetCheckBody(std::string body);
    void SetLargeSize(std::size_t bytes);
    // Lets every waiting /wait request answer.
    void ReleaseWaiting();

private:
    void Route(httplib::Server& server, bool secure);
    void Start(httplib::Server& server, int& port, std::thread& thread);
    // True once released, false when the limit passed first.
    bool WaitForRelease(std::chrono::milliseconds limit);

    std::unique_ptr<httplib::Server> http_;
    std::unique_ptr<httplib::Server> https_;
    std::thread httpThread_;
    std::thread httpsThread_;
    int httpPort_ = 0;
    int httpsPort_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool releasedFlag_ = false;
    std::vector<FixtureRequest> requests_;
    std::string checkBody_ = "[ServerCheck:1:]";
    std::size_t largeSize_ = 1024;
};

// A plain HTTP listener that keeps every request's exact bytes (request line, header lines in
// their order, body) and answers each with the next scripted raw response, or the last one again.
class RawCaptureServer {
public:
    explicit RawCaptureServer(std::vector<std::string> responses);
    ~RawCaptureServer();
    RawCaptureServer(const RawCaptureServer&) = delete;
    RawCaptureServer& operator=(const RawCaptureServer&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    std::string Url(std::string_view path) const;
    std::vector<std::string> Requests() const;
    // Runs on the server's thread once a request has arrived and before it is answered: what the
    // user does while the client waits for the reply.
    void SetBeforeAnswer(std::function<void()> action);

private:
    void Serve();
    void Answer(int connection);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::deque<std::string> responses_;
    std::vector<std::string> requests_;
    std::function<void()> beforeAnswer_;
};

// A free loopback TCP port at the moment of the call.
int FreeLoopbackPort();
