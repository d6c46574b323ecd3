/*
 * Tests TNDownload, the HTTP client: the exact header bytes it sends and how it follows redirects.
 * They also cover how cookies and referer carry over, the limits on redirects and reply size,
 * certificate and scheme refusals, and aborting. Header tests use RawCaptureServer, which plays
 * canned replies in order and records each raw request. The others use the NetTest fixture server,
 * whose paths answer in scripted ways and whose Requests() returns parsed requests with method,
 * path, body, cookie, referer and whether they came over TLS. One TNDownload is often reused
 * across calls, so state left by one request can be checked on the next. net::Configure,
 * AbortTransfers and AllowTransfers act on transfers globally.
 */
#include "net/TNDownload.h"

#include "tests/net/NetTestSupport.h"
#include "tests/net/ScopedVariable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

// Sent byte for byte in every request, as the raw captures below check.
const std::string kUserAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";
const std::string kAccept = "Accept: text/html, application/xhtml+xml, */*\r\n"
                            "Accept-Language: cs-CZ,cs;q=0.9,en;q=0.8\r\n";
// A password-bearing form; later tests count how often this exact body reaches the server and over
// which scheme.
const std::string kPasswordForm = "email=jan%40example.cz&heslo=Tajne-heslo-42";

// Builds a complete 200 reply whose Content-Length follows the body, e.g. Reply("", "ok") gives
// "Content-Length: 2", and Connection: close ends each exchange.
std::string Reply(const std::string& extraHeaders, const std::string& body) {
    return "HTTP/1.1 200 OK\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST(TNDownloadHeaders, GoInTheirOrderWithRefererAndCookiesCarriedOver) {
    // The first reply sets a cookie, the second is plain; replies are served in this order.
    RawCaptureServer raw({Reply("Set-Cookie: sid=42; Path=/\r\n", "first"), Reply("", "next")});
    ASSERT_TRUE(raw.ok());
    const std::string host = "127.0.0.1:" + std::to_string(raw.port());
    TNDownload download;

    ASSERT_TRUE(download.Request("GET", raw.Url("/first?a=1")));
    EXPECT_EQ(download.document().str(), "first");
    // The body is 9 bytes, matching the Content-Length: 9 expected in the second capture.
    ASSERT_TRUE(download.Post(raw.Url("/second"), "a=1&b=%C8"));
    EXPECT_EQ(download.document().str(), "next");

    const auto requests = raw.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // A fresh downloader sends an empty referer and no cookies.
    EXPECT_EQ(requests[0], "GET /first?a=1 HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: " +
                               kUserAgent + "\r\n" + kAccept + "Referer:\r\n\r\n");
    // The next one names the previous host and returns the cookie.
    EXPECT_EQ(requests[1], "POST /second HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: " +
                               kUserAgent + "\r\n" + kAccept + "Referer: " + host +
                               "\r\nCookie: sid=42\r\nContent-Length: 9\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n\r\n"
                               "a=1&b=%C8");
    // Stored cookies are name=value lines each ending in CRLF; on the wire they go as one Cookie
    // header.
    EXPECT_EQ(download.cookies().str(), "sid=42\r\n");
    EXPECT_EQ(download.referer().str(), host);
}

// 512 characters is the longest referer still sent; at 513 the header is dropped altogether.
TEST(TNDownloadHeaders, ALongRefererIsLeftOut) {
    RawCaptureServer raw({Reply("", "ok")});
    ASSERT_TRUE(raw.ok());
    TNDownload download;
    download.SetReferer(std::string(512, 'r'));
    ASSERT_TRUE(download.Request("GET", raw.Url("/a")));
    download.SetReferer(std::string(513, 'r'));
    ASSERT_TRUE(download.Request("GET", raw.Url("/b")));
    const auto requests = raw.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("\r\nReferer: " + std::string(512, 'r') + "\r\n"),
              std::string::npos);
    EXPECT_EQ(requests[1].find("Referer"), std::string::npos);
}

TEST(TNDownloadHeaders, OnlyALocationLineOfThatExactCaseRedirects) {
    // "Content-Location" is not a redirect target; "Location: " at the start of a line is.
    RawCaptureServer raw({"HTTP/1.1 302 Found\r\nContent-Location: /elsewhere\r\n"
                          "Location: /target\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                          Reply("", "arrived")});
    ASSERT_TRUE(raw.ok());
    TNDownload download;
    ASSERT_TRUE(download.Request("GET", raw.Url("/start")));
    EXPECT_EQ(download.document().str(), "arrived");
    const auto requests = raw.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // rfind with position 0 only matches at the start, so this checks the second request line is a
    // GET of /target.
    EXPECT_EQ(requests[1].rfind("GET /target HTTP/1.1\r\n", 0), 0u);
}

class TNDownloadTest : public NetTest {};

// /relative answers with a relative redirect to /echo, which replies with its method and body; the
// second hop must also be secure.
TEST_F(TNDownloadTest, RelativeRedirectAfterHttpsStaysOnHttps) {
    TNDownload download;
    ASSERT_TRUE(download.Post(server->HttpsUrl("/relative"), kPasswordForm));
    EXPECT_EQ(download.resultCode(), 200);
    EXPECT_EQ(download.resultText().str(), "OK");
    EXPECT_EQ(download.document().str(), "echo POST " + kPasswordForm);
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].secure);
    EXPECT_EQ(requests[1].path, "/echo");
    // A secure URL leaves the host, and with it the next referer, as it was.
    EXPECT_EQ(download.host().str(), "");
    EXPECT_EQ(download.referer().str(), "");
}

TEST_F(TNDownloadTest, RelativeRedirectOverHttpKeepsHostAndRepeatsThePost) {
    TNDownload download;
    ASSERT_TRUE(download.Post(server->HttpUrl("/relative"), "a=1"));
    EXPECT_EQ(download.document().str(), "echo POST a=1");
    ASSERT_TRUE(download.Post(server->HttpUrl("/temporary"), "b=2"));
    EXPECT_EQ(download.document().str(), "echo POST b=2");
    EXPECT_EQ(download.host().str(), "127.0.0.1:" + std::to_string(server->httpPort()));
    EXPECT_EQ(download.referer().str(), download.host().str());
}

// After See Other the next hop is a GET with no body, so /echo reports "echo GET " with nothing
// after it.
TEST_F(TNDownloadTest, SeeOtherAfterAPostFetchesTheTargetWithoutTheBody) {
    TNDownload download;
    ASSERT_TRUE(download.Post(server->HttpsUrl("/see-other"), kPasswordForm));
    EXPECT_EQ(download.resultCode(), 200);
    EXPECT_EQ(download.document().str(), "echo GET ");
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "");
}

// Each path gives a final reply whose status, reason text and body are kept as the document, error
// pages included; the lowercase location is not followed, as the /echo count confirms.
TEST_F(TNDownloadTest, UnusualFinalRepliesAreDocuments) {
    struct Case {
        const char* path;
        int code;
        const char* text;
        std::string document;
    };
    const Case cases[] = {
        {"/not-modified", 304, "Not Modified", ""},
        {"/lower-location", 302, "Found", "lower"},
        {"/error", 500, "Internal Server Error", "<html>server failure</html>"},
        {"/missing", 404, "Not Found", "<html>not here [Reason:gone:]</html>"},
        {"/zero", 200, "OK", "abc"},
    };
    TNDownload download;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(download.Request("GET", server->HttpUrl(c.path)));
        EXPECT_EQ(download.resultCode(), c.code);
        EXPECT_EQ(download.resultText().str(), c.text);
        EXPECT_EQ(download.document().str(), c.document);
    }
    EXPECT_EQ(server->Count("/echo"), 0);
    ASSERT_TRUE(download.Request("GET", server->HttpUrl("/lower-location")));
    // responseHeaders keeps the raw header lines, so the unfollowed lowercase location is still
    // visible.
    EXPECT_NE(download.responseHeaders().str().find("\r\nlocation: /echo\r\n"), std::string::npos);
}

// The first request leaves a document behind; /loop is then hit once plus once per followed
// redirect before Request gives up with the last status, 302.
TEST_F(TNDownloadTest, ARedirectLoopFailsAfterTenRedirects) {
    TNDownload download;
    ASSERT_TRUE(download.Request("GET", server->HttpUrl("/echo")));
    EXPECT_FALSE(download.Request("GET", server->HttpUrl("/loop")));
    EXPECT_EQ(server->Count("/loop"), 1 + TNDownload::kMaxRedirects);
    EXPECT_EQ(download.resultCode(), 302);
    // The document of the last completed request stays.
    EXPECT_EQ(download.document().str(), "echo GET ");
}

// Going from https to http, or to a non-http scheme, fails before any hop reaches /echo.
TEST_F(TNDownloadTest, RedirectsToPlainHttpFromHttpsOrToOtherSchemesAreRefused) {
    TNDownload download;
    EXPECT_FALSE(download.Post(server->HttpsUrl("/to-plain"), kPasswordForm));
    EXPECT_FALSE(download.Request("GET", server->HttpUrl("/to-ftp")));
    EXPECT_EQ(server->Count("/echo"), 0);
    // Up from http to https is fine.
    ASSERT_TRUE(download.Request("GET", server->HttpUrl("/to-secure")));
    EXPECT_EQ(download.document().str(), "echo GET ");
    EXPECT_TRUE(server->Requests().back().secure);
}

TEST_F(TNDownloadTest, NoRequestAfterARedirectCarriesThePasswordOverPlainHttp) {
    TNDownload download;
    // Return values are ignored because some of these fail on purpose; only what the server saw
    // matters.
    for (const char* path : {"/relative", "/temporary", "/see-other", "/to-plain", "/loop"})
        download.Post(server->HttpsUrl(path), kPasswordForm);
    int withPassword = 0;
    for (const FixtureRequest& request : server->Requests()) {
        EXPECT_TRUE(request.secure) << request.method << " " << request.path;
        // The comparison adds 1 for each request whose body is exactly the form.
        withPassword += request.body == kPasswordForm;
    }
    // Both hops of /relative and /temporary, the first of /see-other and of /to-plain, and the
    // eleven of the loop: the form went out 17 times, every time over https.
    EXPECT_EQ(withPassword, 17);
}

TEST_F(TNDownloadTest, CookiesSetByTheServerGoBackWithTheNextRequests) {
    TNDownload download;
    // Existing cookies keep their order: a name the server sets again is updated in place and a
    // new name is appended.
    download.SetCookies("old=1\r\nlang=en\r\n");
    ASSERT_TRUE(download.Request("GET", server->HttpUrl("/set-cookie")));
    EXPECT_EQ(download.cookies().str(), "old=1\r\nlang=cs\r\nsession=abc123\r\n");
    ASSERT_TRUE(download.Request("GET", server->HttpsUrl("/echo")));
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].cookie, "old=1; lang=en");
    EXPECT_EQ(requests[1].cookie, "old=1; lang=cs; session=abc123");
    // The https request carries the cookies set over http, and its referer is the host of the
    // earlier http request.
    EXPECT_EQ(requests[1].referer, "127.0.0.1:" + std::to_string(server->httpPort()));
}

// A certificate made in another folder, which the configured CA does not trust.
TEST_F(TNDownloadTest, AnUntrustedCertificateFailsCleanly) {
    TempFolder otherFolder;
    const Certificate other(otherFolder.path());
    ASSERT_TRUE(other.ok);
    FixtureServer stranger(other.pem, other.key);
    ASSERT_TRUE(stranger.ok());

    TNDownload download;
    ASSERT_TRUE(download.Request("GET", server->HttpsUrl("/echo")));
    EXPECT_FALSE(download.Post(stranger.HttpsUrl("/echo"), kPasswordForm));
    // A failed handshake leaves status 0 and keeps the previous document, and the stranger never
    // sees a request.
    EXPECT_EQ(download.resultCode(), 0);
    EXPECT_EQ(download.document().str(), "echo GET ");
    EXPECT_TRUE(stranger.Requests().empty());
    // Without the deployment's CA file the service's own certificate is not trusted either.
    net::Configure({});
    EXPECT_FALSE(download.Request("GET", server->HttpsUrl("/echo")));
}

TEST_F(TNDownloadTest, NoServerMeansFalseAndTheOldDocumentStays) {
    TNDownload download;
    ASSERT_TRUE(download.Request("GET", server->HttpUrl("/echo")));
    // A port with nothing listening, so the connection is refused.
    const int closedPort = FreeLoopbackPort();
    EXPECT_FALSE(
        download.Request("GET", "http://127.0.0.1:" + std::to_string(closedPort) + "/echo"));
    EXPECT_EQ(download.resultCode(), 0);
    EXPECT_EQ(download.document().str(), "echo GET ");
    // The file scheme is refused.
    EXPECT_FALSE(download.Request("GET", "file:///etc/passwd"));
}

TEST_F(TNDownloadTest, TheEnvironmentsProxyIsNotUsedWhenTheSettingsSayNone) {
    const std::string nobody = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    // Both variables point at a dead proxy; the requests succeed only because TNDownload ignores
    // them when the settings give no proxy.
    const ScopedVariable lower("http_proxy", nobody.c_str());
    const ScopedVariable upper("HTTPS_PROXY", nobody.c_str());
    TNDownload download;
    EXPECT_TRUE(download.Request("GET", server->HttpUrl("/echo")));
    EXPECT_TRUE(download.Request("GET", server->HttpsUrl("/echo")));
}

// A body of exactly kMaxReplyBody is accepted whole; one byte more makes the request fail.
TEST_F(TNDownloadTest, ReplyBodiesAreBounded) {
    TNDownload download;
    server->SetLargeSize(net::kMaxReplyBody);
    ASSERT_TRUE(download.Request("GET", server->HttpUrl("/large")));
    EXPECT_EQ(static_cast<std::size_t>(download.document().length()), net::kMaxReplyBody);
    server->SetLargeSize(net::kMaxReplyBody + 1);
    EXPECT_FALSE(download.Request("GET", server->HttpUrl("/large")));
}

TEST_F(TNDownloadTest, AbortEndsARunningTransferAtOnce) {
    TNDownload download;
    // Runs the blocking request on another thread so this one can abort it.
    auto running = std::async(std::launch::async,
                              [&] { return download.Request("GET", server->HttpUrl("/wait")); });
    // The request is under way once the server has seen it.
    for (int i = 0; i < 500 && server->Count("/wait") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server->Count("/wait"), 1);
    net::AbortTransfers();
    // Well before the server would answer (30 s) or a time-out (90 s).
    ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(running.get());
    // Nothing new starts until transfers are allowed again.
    EXPECT_FALSE(download.Request("GET", server->HttpUrl("/echo")));
    EXPECT_EQ(server->Count("/echo"), 0);
    net::AllowTransfers();
    EXPECT_TRUE(download.Request("GET", server->HttpUrl("/echo")));
}

} // namespace
