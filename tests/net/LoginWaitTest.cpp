// The login's exchange against a service that holds its answer: the window thread is not kept
// waiting, a second login is not started, and the reply is applied in the page's order once it
// comes; a login given up ends its transfer at once and applies nothing.
#include "core/Win1250.h"
#include "net/TNGlobalState.h"
#include "net/TNLogin.h"
#include "tests/net/ClientInstallation.h"
#include "tests/support/HoldingServer.h"
#include "tests/support/LoginOutcome.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;

class LoginWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        client = std::make_unique<ClientInstallation>(folder.path(), server.Url(), server.Url());
        page = std::make_unique<TNLoginPage>(client->context, TNLoginPage::Hooks{});
        client->port.AnswerText(login::kEmail, "jana@example.cz");
        page->EmailChanged();
        client->port.AnswerText(login::kPassword, "heslo123");
        page->PasswordChanged();
        // The account check of the typed address is the worker's, not the login's.
        client->g.emailCheckPending = false;
    }

    // The login has started and its request waits at the server.
    void StartAndHold() {
        ASSERT_EQ(page->LoginClicked(), TNLoginPage::Result::Started);
        ASSERT_TRUE(server.WaitForRequests(1, 10s));
        EXPECT_TRUE(page->LoginUnderWay());
    }

    TempFolder folder;
    HoldingServer server{"<resno>-5</resno><result>Neplatne heslo</result>"};
    RecordedMessages messages;
    std::unique_ptr<ClientInstallation> client;
    std::unique_ptr<TNLoginPage> page;
};

TEST_F(LoginWaitTest, TheWindowThreadGoesOnWhileTheServiceHoldsItsAnswer) {
    StartAndHold();
    // The page shows the login under way, and the window thread is back at its events.
    EXPECT_EQ(client->port.TextOf(login::kLoginButton), Cz("Přihlašování...").str());
    EXPECT_EQ(client->port.EnabledOf(login::kPassword), false);
    EXPECT_EQ(client->port.RunQueuedTasks(), 0) << "nothing is applied before the reply";
    // A second login (Enter, the retry timer) starts nothing while the first waits.
    EXPECT_EQ(page->LoginClicked(), TNLoginPage::Result::Ignored);
    EXPECT_EQ(page->AutomaticLogin(false), TNLoginPage::Result::Ignored);
    EXPECT_EQ(server.Requests(), 1);

    // Once released, the refusal is applied on the window thread: controls back, then the
    // service's text told, then the focus on the e-mail field.
    client->port.ClearCalls();
    server.Release();
    EXPECT_EQ(LoginOutcome(*page, client->port, TNLoginPage::Result::Started),
              TNLoginPage::Result::Refused);
    EXPECT_EQ(client->port.TextOf(login::kLoginButton), Cz("Přihlásit").str());
    EXPECT_EQ(client->port.EnabledOf(login::kPassword), true);
    EXPECT_EQ(client->g.loggedIn, 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Neplatne heslo");
    const std::vector<std::string> operations = client->port.Operations();
    const auto at = [&operations](const std::string& name) {
        return std::find(operations.begin(), operations.end(), name) - operations.begin();
    };
    ASSERT_LT(at("SetFocus"), static_cast<long>(operations.size()));
    EXPECT_LT(at("SetText"), at("ShowApplication"));
    EXPECT_LT(at("ShowApplication"), at("SetFocus"));
}

TEST_F(LoginWaitTest, ALoginGivenUpEndsItsTransferAtOnceAndAppliesNothing) {
    StartAndHold();
    client->port.ClearCalls();
    page->AbandonLogin();
    EXPECT_FALSE(page->LoginUnderWay());
    // The client leaves the server's held request well before any time-out of its own.
    EXPECT_TRUE(server.WaitForAbandoned(1, 5s));
    page->EndLogin();
    client->port.RunQueuedTasks();
    EXPECT_EQ(page->lastOutcome(), TNLoginPage::Result::Ignored);
    EXPECT_EQ(client->port.TextOf(login::kLoginButton), Cz("Přihlašování...").str())
        << "the page was not given back: the window is closing";
    EXPECT_EQ(client->g.loggedIn, 0);
}

} // namespace
