/*
 * Checks that the download, web-send and connection-check code go through an authenticating local
 * proxy, with settings read for each request, and that each check outcome maps to one message box.
 * ProxyTest starts the proxy in a temporary folder with one user and password. Each test gives the
 * code under test a settings source or a settings value, then judges the route by the reply, the
 * proxy's log and the server's request count. ConnectionCheckTest uses the plain test server with
 * empty settings. The report test needs no network and catches message boxes with
 * RecordedMessages.
 */
#include "net/ProxySettings.h"
#include "net/TNDownload.h"
#include "net/TNWeb.h"

#include "core/Win1250.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/ScopedVariable.h"
#include "tests/support/RecordedMessages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Values pairs kUser with whatever password a test passes, so any password other than kPassword
// gives wrong proxy credentials.
const std::string kUser = "alice";
const std::string kPassword = "Proxy-heslo-7";

class ProxyTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // Every test of this fixture expects the proxy to answer; stopping here keeps a proxy that
        // never started from showing up as refused or bypassed requests.
        ASSERT_TRUE(proxy.ok()) << "tinyproxy did not start";
    }
    // Settings that use the local proxy on its port with authentication on; tests copy the result
    // and switch single fields such as authenticate, use or port.
    ProxySettings Values(const std::string& password) const {
        return {true, "127.0.0.1", std::to_string(proxy.port()), true, kUser, password};
    }
    // The proxy logs the address of every request it forwards or tunnels.
    bool ProxyCarried(const std::string& what) const {
        return proxy.Log().find(what) != std::string::npos;
    }

    // Declared before proxy so it is built first: proxy's initializer reads proxyFolder.path(),
    // and members are built in declaration order.
    TempFolder proxyFolder;
    TinyProxy proxy{proxyFolder.path(), kUser, kPassword};
};

TEST_F(ProxyTest, DownloaderPassesWithTheRightCredentialsOverHttpAndHttps) {
    TNDownload download([this] { return Values(kPassword); });
    ASSERT_TRUE(download.Post(server->HttpUrl("/echo"), "a=1"));
    EXPECT_EQ(download.document().str(), "echo POST a=1");
    // The reply is the echo's and /echo is counted twice below, so the https request to /relative
    // ends at /echo on the server.
    ASSERT_TRUE(download.Post(server->HttpsUrl("/relative"), "b=2"));
    EXPECT_EQ(download.document().str(), "echo POST b=2");
    EXPECT_TRUE(ProxyCarried("/echo"));
    // A tunnelled https request shows in the proxy's log only by host and port, because its path
    // travels inside the encrypted tunnel, so the port is what is looked for.
    EXPECT_TRUE(ProxyCarried(std::to_string(server->httpsPort())));
    EXPECT_EQ(server->Count("/echo"), 2);
}

// tinyproxy answers missing credentials with 407, which only a proxy sends, and wrong ones with
// its own "401 Unauthorized" page. For a plain request that page cannot be told from a server's
// reply: the request completes, the server is never reached and the caller finds none of its
// tags. A tunnel (https) refused for any reason is a failed request.
TEST_F(ProxyTest, WrongCredentialsNeverReachTheServer) {
    TNDownload download([this] { return Values("wrong"); });
    EXPECT_FALSE(download.Request("GET", server->HttpsUrl("/echo")));
    EXPECT_TRUE(download.Request("GET", server->HttpUrl("/echo")));
    EXPECT_EQ(download.resultCode(), 401);
    EXPECT_NE(download.document().str(), "echo GET ");

    // Authentication unticked: no credentials at all.
    ProxySettings noAuthentication = Values(kPassword);
    noAuthentication.authenticate = false;
    TNDownload plain([&] { return noAuthentication; });
    // Without credentials the proxy answers 407, which the downloader reports as a failed request
    // while still keeping the code.
    EXPECT_FALSE(plain.Request("GET", server->HttpUrl("/echo")));
    EXPECT_EQ(plain.resultCode(), 407);
    EXPECT_FALSE(plain.Request("GET", server->HttpsUrl("/echo")));
    // This covers all four requests of the test, so neither the wrong nor the missing credentials
    // let anything through.
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(ProxyTest, SettingsAreReadAfreshForEachRequest) {
    ProxySettings stored = Values("wrong");
    // The lambda captures stored by reference and returns a copy on each call, so the changes
    // below reach a request only if the downloader asks for the settings again each time.
    TNDownload download([&stored] { return stored; });
    EXPECT_FALSE(download.Request("GET", server->HttpsUrl("/echo")));
    stored.password = kPassword;
    EXPECT_TRUE(download.Request("GET", server->HttpsUrl("/echo")));
    stored.use = false; // straight to the server
    // The port now leads nowhere: had the proxy fields still been used the request would fail, so
    // its success shows the direct path.
    stored.port = std::to_string(FreeLoopbackPort());
    EXPECT_TRUE(download.Request("GET", server->HttpsUrl("/echo")));
    // Two, not three: the first attempt was refused by the proxy before it reached the server.
    EXPECT_EQ(server->Count("/echo"), 2);
}

TEST_F(ProxyTest, TheEnvironmentsNoProxyListDoesNotBypassTheSettings) {
    // Both spellings are set, since programs read one or the other.
    const ScopedVariable lower("no_proxy", "127.0.0.1,localhost");
    const ScopedVariable upper("NO_PROXY", "127.0.0.1,localhost");
    TNDownload download([this] { return Values("wrong"); });
    // With wrong credentials only a request that goes through the proxy fails; a bypass would have
    // reached the server and succeeded, so a failure plus a zero count shows the proxy was used.
    EXPECT_FALSE(download.Request("GET", server->HttpsUrl("/echo")));
    EXPECT_EQ(server->Count("/echo"), 0);
}

TEST_F(ProxyTest, WebSenderGoesThroughTheProxyUnlessBypassed) {
    const ProxySource right = [this] { return Values(kPassword); };
    const ProxySource wrong = [this] { return Values("wrong"); };
    TNWebData items;
    // Passing items collects one entry from the check reply.
    EXPECT_EQ(HttpSend(right, server->HttpUrl("/check"), &items, true).str(), "[ServerCheck:1:]");
    EXPECT_EQ(items.count(), 1);
    EXPECT_EQ(HttpSend(right, server->HttpsUrl("/check"), nullptr, false).str(),
              "[ServerCheck:1:]");
    EXPECT_EQ(HttpSend(wrong, server->HttpsUrl("/check"), nullptr, false).str(), "");
    // Over plain http the proxy's refusal page comes back as an ordinary reply, so the text only
    // differs from the check string.
    EXPECT_NE(HttpSend(wrong, server->HttpUrl("/check"), nullptr, false).str(), "[ServerCheck:1:]");
    // Only the two sends with the right credentials reached the server.
    EXPECT_EQ(server->Count("/check"), 2);

    // After this configuration the same wrong-credential send over http gets the server's check
    // text, so it no longer depends on the proxy fields.
    net::Configure({certificate.pem.string(), true});
    EXPECT_EQ(HttpSend(wrong, server->HttpUrl("/check"), nullptr, false).str(), "[ServerCheck:1:]");
}

TEST_F(ProxyTest, ConnectionCheckUsesThePagesValues) {
    RecordedMessages recorded;
    // CheckConnection takes a settings value, the page's current fields, rather than a source.
    EXPECT_EQ(CheckConnection(Values(kPassword), server->HttpUrl("/check")),
              ConnectionCheck::Confirmed);
    // Wrong credentials over http get the proxy's own page: a completed reply without the check
    // text, hence Mismatch and not NoReply.
    EXPECT_EQ(CheckConnection(Values("wrong"), server->HttpUrl("/check")),
              ConnectionCheck::Mismatch);
    ProxySettings noAuthentication = Values(kPassword);
    noAuthentication.authenticate = false;
    // Missing credentials get 407, which counts as no reply.
    EXPECT_EQ(CheckConnection(noAuthentication, server->HttpUrl("/check")),
              ConnectionCheck::NoReply);
    // Proxy unticked: straight to the server, whatever the proxy fields hold.
    ProxySettings unticked = Values("wrong");
    unticked.use = false;
    unticked.port = std::to_string(FreeLoopbackPort());
    EXPECT_EQ(CheckConnection(unticked, server->HttpUrl("/check")), ConnectionCheck::Confirmed);
    // Only the right-credential check and the unticked check reached the server.
    EXPECT_EQ(server->Count("/check"), 2);
    // Checking shows no message box; ReportConnectionCheck does that separately.
    EXPECT_TRUE(recorded.messages.empty());
}

class ConnectionCheckTest : public NetTest {};

TEST_F(ConnectionCheckTest, OnlyTheExactCheckTextConfirms) {
    // Empty settings mean no proxy. The default check body confirms, and each body below differs
    // from it only slightly (trailing line end, leading space, another digit, empty) and must give
    // Mismatch.
    EXPECT_EQ(CheckConnection({}, server->HttpUrl("/check")), ConnectionCheck::Confirmed);
    for (const char* body : {"[ServerCheck:1:]\r\n", " [ServerCheck:1:]", "[ServerCheck:0:]", ""}) {
        server->SetCheckBody(body);
        EXPECT_EQ(CheckConnection({}, server->HttpUrl("/check")), ConnectionCheck::Mismatch)
            << body;
    }
    // A free loopback port with no listener: nothing answers, so the result is NoReply rather than
    // Mismatch.
    const std::string nobody = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    EXPECT_EQ(CheckConnection({}, nobody + "/api/test.php"), ConnectionCheck::NoReply);
}

TEST(ConnectionCheckReport, ShowsTheMessageOfEachOutcome) {
    const std::string noConnection =
        "Spojení se serverem se nepodařilo navázat.\nOvěřte, zda je počítač skutečně připojen "
        "k internetu, případně změňte nastavení proxy serveru.";
    struct Case {
        ConnectionCheck outcome;
        const char* title;
        std::string text;
    };
    // NoReply and Exception share the same text; only their titles differ.
    const Case cases[] = {
        {ConnectionCheck::Confirmed, "Úspěšné spojení",
         "Spojení proběhlo úspěšně.\nUložte nastavení proxy serveru a pokračujte v práci."},
        {ConnectionCheck::Mismatch, "Chyba",
         "Spojení bylo navázáno, ale kontrolní řetězec nesouhlasí.\nNastavení proxy serveru je "
         "ale pravděpodobně správné.\nV případě potíží kontaktujte výrobce programu."},
        {ConnectionCheck::NoReply, "Chyba", noConnection},
        {ConnectionCheck::Exception, "Výjimka", noConnection},
    };
    for (const Case& c : cases) {
        RecordedMessages recorded;
        ReportConnectionCheck(c.outcome);
        ASSERT_EQ(recorded.messages.size(), 1u);
        // Titles and texts are compared after ToWin1250, the form in which the recorded message
        // boxes hold them.
        EXPECT_EQ(recorded.messages[0].title, ToWin1250(c.title));
        EXPECT_EQ(recorded.messages[0].text, ToWin1250(c.text));
        EXPECT_EQ(recorded.messages[0].buttons, platform::MessageButtons::Ok);
    }
}

} // namespace
