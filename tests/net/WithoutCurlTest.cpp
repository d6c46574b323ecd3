#include "net/CurlLibrary.h"
#include "net/HttpTransfer.h"
#include "net/TNLogin.h"
#include "net/TNSync.h"
#include "tests/net/ClientInstallation.h"
#include "tests/support/LoginOutcome.h"
#include "tests/support/RecordedMessages.h"

#include <gtest/gtest.h>

#include <string>

// A machine without libcurl: the program still starts, and every exchange fails as one that
// found no server, with the usual "not connected" signs. The library is looked for once per
// process, so this program holds only these tests.
namespace {

constexpr const char* kAbsentLibrary = "libdorin-absent-curl.so.4";

class WithoutCurlTest : public LiveServiceTest {
protected:
    static void SetUpTestSuite() {
        net::NameCurlLibraries(kAbsentLibrary, "libssl.so.3");
        LiveServiceTest::SetUpTestSuite();
    }

    RecordedMessages messages;
};

TEST_F(WithoutCurlTest, AnExchangeFailsWithoutAReplyAndSaysWhichLibraryIsMissing) {
    EXPECT_EQ(net::LoadedCurl(), nullptr);
    net::HttpRequest request;
    request.url = service->httpsUrl() + "/api/test.php";
    net::HttpReply reply;
    EXPECT_FALSE(net::Transfer(request, reply));
    EXPECT_EQ(reply.code, 0);
    EXPECT_TRUE(reply.body.empty());
    EXPECT_NE(reply.failure.find(kAbsentLibrary), std::string::npos) << reply.failure;
}

TEST_F(WithoutCurlTest, SignInAndSyncFailAsWithoutTheServiceAndAreTriedAgain) {
    const auto client = Install();
    TNLoginPage page(client->context, {});
    client->port.AnswerText(login::kEmail, demo.email);
    page.EmailChanged();
    client->port.AnswerText(login::kPassword, demo.password);
    page.PasswordChanged();
    EXPECT_EQ(LoginOutcome(page, client->port, page.LoginClicked()),
              TNLoginPage::Result::RetryIn20s);
    EXPECT_EQ(client->g.loggedIn, 0);
    EXPECT_EQ(client->port.EnabledOf(login::kLoginButton), true) << "the page stays usable";
    ExpectNoConnectionShown(*client, messages);

    client->SignedIn(demo.email, demo.password);
    client->g.syncRequested = true;
    EXPECT_FALSE(RunBackgroundSync(client->context));
    EXPECT_EQ(client->g.syncInterval, kRetryIntervalSeconds);
    ExpectNoConnectionShown(*client, messages);
}

} // namespace
