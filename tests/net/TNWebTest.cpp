/*
 * Checks HttpSend and TNWeb against local test servers. The reply body comes back as text, and the
 * records in it go into the caller's TNWebData, which is replaced only when parsing is asked for.
 * A failed connection gives empty text and leaves the items as they were. A raw capture server
 * checks the exact HTTP/1.0 request that TNWeb sends.
 */
#include "net/TNWeb.h"

#include "tests/net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class HttpSendTest : public NetTest {
protected:
    // A caller's collection that already holds something.
    void SetUp() override {
        NetTest::SetUp();
        // Filled in advance so each test can tell whether HttpSend replaced the items or left
        // them.
        items.Parse("[Stale:1:]");
    }
    TNWebData items;
};

TEST_F(HttpSendTest, ReturnsTheWholeBodyZeroBytesIncluded) {
    const TNString text = HttpSend({}, server->HttpUrl("/zero"), &items, true);
    // Built with an explicit length of 7, because a char pointer alone would stop at the zero
    // byte.
    EXPECT_EQ(text.str(), std::string("abc\0def", 7));
    EXPECT_EQ(items.count(), 0);
}

TEST_F(HttpSendTest, AnEmptyReplyReadsOkWithNoRecords) {
    EXPECT_EQ(HttpSend({}, server->HttpsUrl("/empty"), &items, true).str(), "OK");
    EXPECT_EQ(items.count(), 0);
}

TEST_F(HttpSendTest, RecordsOfTheReplyReachTheCaller) {
    const TNString text = HttpSend({}, server->HttpsUrl("/records"), &items, true);
    EXPECT_EQ(text.str(), "[NewVersion:410:]\r\n[Note:a:\\]b:]\r\n");
    ASSERT_EQ(items.count(), 2);
    EXPECT_EQ(items.item(items.Find("NewVersion")).number, 410);
    EXPECT_EQ(items.item(items.Find("Note")).value.str(), "a:]b");

    // Without parse the caller's items stay as they are.
    TNWebData untouched;
    untouched.Parse("[Keep:1:]");
    HttpSend({}, server->HttpsUrl("/records"), &untouched, false);
    EXPECT_EQ(untouched.count(), 1);
}

TEST_F(HttpSendTest, AnErrorPageIsTheTextAndGivesTheRecordsItHolds) {
    const TNString text = HttpSend({}, server->HttpUrl("/missing"), &items, true);
    EXPECT_EQ(text.str(), "<html>not here [Reason:gone:]</html>");
    ASSERT_EQ(items.count(), 1);
    EXPECT_EQ(items.item(0).value.str(), "gone");
}

TEST_F(HttpSendTest, RedirectsAreNotFollowed) {
    // A null items pointer is allowed when parse is false; the redirect's own body is the result,
    // and /echo is never asked for.
    EXPECT_EQ(HttpSend({}, server->HttpUrl("/relative"), nullptr, false).str(), "moved");
    EXPECT_EQ(server->Count("/echo"), 0);
}

TEST_F(HttpSendTest, NoConnectionGivesEmptyTextAndLeavesTheItems) {
    // Nothing is expected to listen on this loopback port, so the connection fails.
    const std::string url = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/x";
    EXPECT_EQ(HttpSend({}, url, &items, true).str(), "");
    ASSERT_EQ(items.count(), 1);
    EXPECT_EQ(items.item(0).name.str(), "Stale");

    TNWeb web;
    // WebSend reports the failure as -1 and keeps neither a body nor parsed items.
    EXPECT_EQ(web.WebSend("GET", url, true), -1);
    EXPECT_EQ(web.body().str(), "");
    EXPECT_EQ(web.parsed(), nullptr);
}

TEST(TNWebRequest, IsHttp10WithItsUserAgentAndNothingElse) {
    RawCaptureServer raw({"HTTP/1.0 200 OK\r\nSet-Cookie: sid=1\r\n\r\nbody"});
    ASSERT_TRUE(raw.ok());
    TNWeb web;
    ASSERT_EQ(web.WebSend("GET", raw.Url("/update?v=409"), false), 1);
    // A second request on the same object shows that the Set-Cookie of the first reply is not sent
    // back.
    ASSERT_EQ(web.WebSend("GET", raw.Url("/again"), false), 1);
    EXPECT_EQ(web.body().str(), "body");
    const auto requests = raw.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string host = "127.0.0.1:" + std::to_string(raw.port());
    // The request must match byte for byte: the request line, Host with its port, User-Agent, then
    // the empty line.
    EXPECT_EQ(requests[0], "GET /update?v=409 HTTP/1.0\r\nHost: " + host +
                               "\r\nUser-Agent: " + TNWeb::kUserAgent + "\r\n\r\n");
    // No cookie and no referer on the next request either.
    EXPECT_EQ(requests[1], "GET /again HTTP/1.0\r\nHost: " + host +
                               "\r\nUser-Agent: " + TNWeb::kUserAgent + "\r\n\r\n");
}

} // namespace
