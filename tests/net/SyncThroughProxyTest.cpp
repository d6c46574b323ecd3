/*
 * Runs the client's login and background sync against the live service through a local tinyproxy
 * that demands Basic authentication. The fixture starts the proxy in a temporary folder and
 * installs a client. It then writes the proxy's loopback address, port, user and password into the
 * client's settings. Last, it builds a login page whose sign-in hook passes the accepted account
 * to the client. LogIn fills the form through the client's port and judges the click with
 * LoginOutcome, and Tunnelled searches the proxy's log for a connection to the service's https
 * port.
 */
#include "net/ProxySettings.h"
#include "net/TNLogin.h"
#include "net/TNSync.h"

#include "tests/net/ClientInstallation.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/LoginOutcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const std::string kProxyUser = "sms";
const std::string kProxyPassword = "Proxy-heslo-9";

// A client whose settings send everything through a real tinyproxy with Basic authentication.
class SyncThroughProxyTest : public LiveServiceTest {
protected:
    void SetUp() override {
        LiveServiceTest::SetUp();
        // A fatal failure here keeps the test body from running, so no login is tried without a
        // proxy.
        ASSERT_TRUE(proxy.ok()) << "tinyproxy did not start";
        client = Install();
        // UseProxy writes into client->setup, so it must come after Install.
        UseProxy(kProxyPassword);
        page = std::make_unique<TNLoginPage>(
            client->context, TNLoginPage::Hooks{[] {},
                                                [this](const TNSignIn& account) {
                                                    client->SignedIn(account.email,
                                                                     account.password);
                                                },
                                                {}});
    }

    // Host, port and user always match the running proxy; only the password varies, so a test can
    // offer a wrong one.
    void UseProxy(const std::string& password) {
        UlozNastaveniProxy(
            {true, "127.0.0.1", std::to_string(proxy.port()), true, kProxyUser, password},
            client->setup);
    }

    // Each answer is placed on the port before the page is told its field changed, so the page
    // reads the new value when LoginClicked runs.
    TNLoginPage::Result LogIn() {
        client->port.AnswerText(login::kEmail, demo.email);
        page->EmailChanged();
        client->port.AnswerText(login::kPassword, demo.password);
        page->PasswordChanged();
        client->port.AnswerChecked(login::kAutoLogin, false);
        return LoginOutcome(*page, client->port, page->LoginClicked());
    }

    // Every exchange with the service is a tunnel to its secure port.
    bool Tunnelled() const {
        return proxy.Log().find("127.0.0.1:" + std::to_string(service->httpsPort())) !=
               std::string::npos;
    }

    // Declared before proxy so the folder exists when tinyproxy starts and outlives it on
    // teardown, since members are built in declaration order.
    TempFolder proxyFolder;
    TinyProxy proxy{proxyFolder.path(), kProxyUser, kProxyPassword};
    std::unique_ptr<ClientInstallation> client;
    std::unique_ptr<TNLoginPage> page;
};

TEST_F(SyncThroughProxyTest, LoginAndBackgroundSyncWithContactsPassThroughTheProxy) {
    ASSERT_EQ(LogIn(), TNLoginPage::Result::Accepted);
    EXPECT_TRUE(Tunnelled());
    EXPECT_EQ(client->g.credit, demo.credit);

    const int j = client->contacts.Add(TNString("Přes Proxy"));
    client->contacts[j].phone().Assign("777000999");
    client->contacts[j].itemInfo[TNKontakt::kPhoneItem] = 4;
    // At most 10 turns, ending early once no sync is requested and the contact is no longer
    // modified; each turn must succeed.
    for (int turns = 0; turns < 10 && (client->g.syncRequested || client->contacts[j].modified);
         ++turns)
        ASSERT_TRUE(RunBackgroundSync(client->context));
    EXPECT_FALSE(client->contacts[j].modified) << "the service took the new contact";
    EXPECT_NE(client->contacts[j].serverId, 0u);
    EXPECT_GT(client->contacts.count(), 1) << "the demo contacts came back through the proxy";
}

TEST_F(SyncThroughProxyTest, AProxyRefusingTheCredentialsLeavesTheLoginToRetry) {
    UseProxy("wrong");
    // With the proxy refusing the credentials, login is not accepted, the client stays logged out
    // and sync falls back to the retry interval.
    EXPECT_EQ(LogIn(), TNLoginPage::Result::RetryIn20s);
    EXPECT_EQ(client->g.loggedIn, 0);
    EXPECT_EQ(client->g.syncInterval, kRetryIntervalSeconds);

    UseProxy(kProxyPassword);
    EXPECT_EQ(LogIn(), TNLoginPage::Result::Accepted) << "the next try reads the settings afresh";
}

} // namespace
