#include "net/HttpTransfer.h"
#include "net/TNLogin.h"
#include "net/TNSync.h"
#include "service/Tls.h"
#include "tests/net/ClientInstallation.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/LoginOutcome.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

// The sign-in and the background synchronisation against servers that misbehave on purpose:
// each exchange fails as "no connection" and the password never travels in clear.
namespace {

const std::string kEmail = "jan@example.cz";
const std::string kPassword = "TajneHeslo42";
constexpr std::size_t kTwentyMegabytes = 20 * 1024 * 1024;
// Short bounds, so that a stalled or endless reply fails within seconds instead of minutes.
constexpr long kTestStallSeconds = 1;
constexpr long kTestExchangeSeconds = 3;

constexpr long kDay = 24 * 3600;

struct HostileCase {
    const char* name;
    const char* path; // on the server below, over https
    // The server's own certificate, when it is not the trusted one.
    std::optional<kalvera::CertificateTraits> certificate;
    bool certificateInCaFile = false;
    std::size_t largeSize = 1024;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

kalvera::CertificateTraits OtherHost() {
    kalvera::CertificateTraits traits;
    traits.commonName = "sms.example.net";
    traits.altNames = "DNS:sms.example.net";
    return traits;
}

kalvera::CertificateTraits Expired() {
    kalvera::CertificateTraits traits;
    traits.validFromSeconds = -30 * kDay;
    traits.validToSeconds = -kDay;
    return traits;
}

const HostileCase kCases[] = {
    {"StalledReply", "/stall", std::nullopt},
    {"EndlessTrickle", "/trickle", std::nullopt},
    {"TwentyMegabytesDeclared", "/large", std::nullopt, false, kTwentyMegabytes},
    {"TwentyMegabytesChunked", "/huge", std::nullopt, false, kTwentyMegabytes},
    {"RedirectLoop", "/loop", std::nullopt},
    {"RedirectFromHttpsToHttp", "/to-plain", std::nullopt},
    {"CertificateForAnotherHost", "/echo", OtherHost(), true},
    {"ExpiredCertificate", "/echo", Expired(), true},
    {"SelfSignedNotInCaFile", "/echo", kalvera::CertificateTraits(), false},
};

class HostileNetworkTest : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        const HostileCase& c = GetParam();
        const auto trustedPem = folder / "trusted.pem";
        const auto trustedKey = folder / "trusted.key";
        ASSERT_TRUE(kalvera::EnsureCertificate(trustedPem, trustedKey));
        std::string authorities = TempFolder::ReadFile(trustedPem);
        auto serverPem = trustedPem;
        auto serverKey = trustedKey;
        if (c.certificate) {
            serverPem = folder / "server.pem";
            serverKey = folder / "server.key";
            ASSERT_TRUE(kalvera::WriteCertificate(serverPem, serverKey, *c.certificate));
            if (c.certificateInCaFile)
                authorities += TempFolder::ReadFile(serverPem);
        }
        folder.Write("ca.pem", authorities);
        net::NetConfig config;
        config.caFile = (folder / "ca.pem").string();
        config.stallSeconds = kTestStallSeconds;
        config.exchangeSeconds = kTestExchangeSeconds;
        net::Configure(config);
        net::AllowTransfers();

        server = std::make_unique<FixtureServer>(serverPem, serverKey);
        ASSERT_TRUE(server->ok());
        server->SetLargeSize(c.largeSize);
        client = std::make_unique<ClientInstallation>(folder / "client", server->HttpsUrl(""),
                                                      server->HttpUrl(""));
        client->context.service.apiUrlSecure = server->HttpsUrl(c.path);
    }

    void TearDown() override {
        // Lets the stalled and trickling replies end before the server stops.
        if (server)
            server->ReleaseWaiting();
        net::Configure({});
    }

    TempFolder folder;
    RecordedMessages messages;
    std::unique_ptr<FixtureServer> server;
    std::unique_ptr<ClientInstallation> client;
};

TEST_P(HostileNetworkTest, SignInAndSyncFailAsNoConnectionAndThePasswordStaysSecret) {
    TNLoginPage page(client->context, {});
    client->port.AnswerText(login::kEmail, kEmail);
    page.EmailChanged();
    client->port.AnswerText(login::kPassword, kPassword);
    page.PasswordChanged();
    EXPECT_EQ(LoginOutcome(page, client->port, page.LoginClicked()),
              TNLoginPage::Result::RetryIn20s);
    EXPECT_EQ(client->g.loggedIn, 0);
    ExpectNoConnectionShown(*client, messages);

    client->SignedIn(kEmail, kPassword);
    client->g.syncRequested = true;
    EXPECT_FALSE(RunBackgroundSync(client->context));
    EXPECT_EQ(client->g.syncInterval, kRetryIntervalSeconds);
    ExpectNoConnectionShown(*client, messages);

    const auto requests = server->Requests();
    const bool certificateRefused = GetParam().certificate.has_value();
    if (certificateRefused)
        EXPECT_TRUE(requests.empty()) << "nothing is sent before the certificate is trusted";
    else
        EXPECT_FALSE(requests.empty()) << "the server answered the client";
    for (const FixtureRequest& request : requests) {
        // Nothing at all reaches the plain listener.
        EXPECT_TRUE(request.secure) << request.method << " " << request.path;
        EXPECT_EQ(request.body.find(kPassword) != std::string::npos, request.method == "POST")
            << request.path;
    }
}

INSTANTIATE_TEST_SUITE_P(Refused, HostileNetworkTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The transfer under the exchanges. Each of these replies would end by itself after 30 s or
// complete as a whole: the bounds end them first, as failures.
TEST(HostileTransfer, EndsAtTheBoundsAsAFailure) {
    TempFolder folder;
    ASSERT_TRUE(kalvera::EnsureCertificate(folder / "cert.pem", folder / "key.pem"));
    net::NetConfig config;
    config.caFile = (folder / "cert.pem").string();
    config.stallSeconds = kTestStallSeconds;
    config.exchangeSeconds = kTestExchangeSeconds;
    net::Configure(config);
    net::AllowTransfers();
    FixtureServer server(folder / "cert.pem", folder / "key.pem");
    ASSERT_TRUE(server.ok());
    server.SetLargeSize(kTwentyMegabytes);

    const struct {
        const char* path;
        std::size_t leastKept; // of the body, when it failed
        std::size_t mostKept;
    } cases[] = {
        {"/stall", 7, 7},
        {"/trickle", 1, 10 * kTestExchangeSeconds},
        // Read up to the bound, never past it.
        {"/huge", net::kMaxReplyBody / 2, net::kMaxReplyBody},
        // A declared length over the bound: not a byte of the body is read.
        {"/large", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        net::HttpRequest request;
        request.url = server.HttpsUrl(c.path);
        net::HttpReply reply;
        EXPECT_FALSE(net::Transfer(request, reply));
        EXPECT_FALSE(reply.failure.empty());
        EXPECT_GE(reply.body.size(), c.leastKept);
        EXPECT_LE(reply.body.size(), c.mostKept);
    }
    server.ReleaseWaiting();
    net::Configure({});
}

} // namespace
