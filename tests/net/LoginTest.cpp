#include "net/TNLogin.h"

#include "core/Win1250.h"
#include "net/TNSync.h"
#include "tests/net/ClientInstallation.h"
#include "tests/support/LoginOutcome.h"
#include "tests/support/RecordedMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kGreyHint = Cz("Pokud ještě nemáte Uživatelský účet, klikněte dole\nna "
                                 "tlačítko \"Nemám účet - Vytvořit nový\"")
                                  .str();
const std::string kAccountExists =
    Cz("V pořádku. K tomuto e-mailu existuje platný uživatelský účet.").str();
const std::string kNoAccount = Cz("Tento uživatelský účet na serveru neexistuje! Klikněte dole\nna "
                                  "tlačítko \"Nemám účet - Vytvořit nový\" nebo zadejte jiný "
                                  "e-mail.")
                                   .str();

// The users file as the next start of the program reads it.
TNUsers ReadUsers(const ClientInstallation& client) {
    TNUsers users;
    users.Load(client.dirs.UsersFilePath());
    return users;
}

class LoginTest : public LiveServiceTest {
protected:
    void SetUp() override {
        LiveServiceTest::SetUp();
        client = Install();
        // The session the controller begins is played here by its visible mark.
        page = std::make_unique<TNLoginPage>(client->context,
                                             TNLoginPage::Hooks{[this] { ++finished; },
                                                                [this](const TNSignIn& account) {
                                                                    signedIn.push_back(account);
                                                                    client->g.loggedIn = 1;
                                                                },
                                                                {}});
    }

    // The user types into the page's fields.
    static void TypeInto(ClientInstallation& installation, TNLoginPage& loginPage,
                         const std::string& email, const std::string& password) {
        installation.port.AnswerText(login::kEmail, email);
        loginPage.EmailChanged();
        installation.port.AnswerText(login::kPassword, password);
        loginPage.PasswordChanged();
        installation.port.AnswerChecked(login::kAutoLogin, true);
    }

    // A users file from an earlier run that remembers the account.
    void Remember(const std::string& email, const std::string& password) {
        client->users.currentIndex = client->users.SetUser(email, email, true, password);
        ASSERT_TRUE(client->users.Save(client->dirs.UsersFilePath()));
    }

    RecordedMessages messages;
    std::unique_ptr<ClientInstallation> client;
    std::unique_ptr<TNLoginPage> page;
    int finished = 0;
    std::vector<TNSignIn> signedIn;
};

// What the session makes of the accepted account (users file, paths, settings, stores) is the
// controller's; the page hands it over with the typed values and the check box.
TEST_F(LoginTest, AnAcceptedLoginHandsTheAccountToTheSession) {
    EXPECT_FALSE(page->PrepareLoginForm()) << "nobody remembered: no automatic login";
    EXPECT_EQ(client->port.TextOf(login::kEmail), "@");
    EXPECT_EQ(client->port.TextOf(login::kHint), kGreyHint);
    EXPECT_EQ(client->port.EnabledOf(login::kLoginButton), false);

    TypeInto(*client, *page, demo.email, demo.password);
    EXPECT_EQ(client->port.EnabledOf(login::kLoginButton), true);
    EXPECT_EQ(LoginOutcome(*page, client->port, page->LoginClicked()),
              TNLoginPage::Result::Accepted);

    TNGlobalState& g = client->g;
    ASSERT_EQ(signedIn.size(), 1u);
    EXPECT_EQ(signedIn[0].email, demo.email);
    EXPECT_EQ(signedIn[0].password, demo.password);
    EXPECT_TRUE(signedIn[0].autoLogin);
    EXPECT_FALSE(page->firstStart());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(g.syncRequested) << "the first background exchange starts at once";
    EXPECT_EQ(g.windowRequest, kSyncAccepted);
    EXPECT_EQ(g.credit, demo.credit);
    EXPECT_EQ(g.messagePrice, demo.price);
    // The page went busy for the exchange and came back.
    EXPECT_EQ(client->port.TextOf(login::kLoginButton), Cz("Přihlásit").str());
    EXPECT_EQ(client->port.EnabledOf(login::kEmail), true);
    const auto cursor = client->port.CallsOf("SetBusyCursor");
    ASSERT_EQ(cursor.size(), 2u);
    EXPECT_EQ(cursor[0].first, 1);
    EXPECT_EQ(cursor[1].first, 0);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(LoginTest, ARememberedAccountSignsInAutomaticallyOnlyAtTheFirstShowing) {
    Remember(demo.email, demo.password);
    EXPECT_TRUE(page->PrepareLoginForm());
    EXPECT_EQ(client->port.TextOf(login::kPassword), demo.password);
    EXPECT_TRUE(page->filledFromRememberedAccount());
    EXPECT_TRUE(page->emailValid());
    EXPECT_FALSE(client->g.emailCheckPending) << "a remembered address is not checked";

    page->PrepareAutomaticLogin();
    EXPECT_EQ(client->port.TextOf(login::kLoginButton), Cz("Přihlašování...").str());
    EXPECT_EQ(client->port.EnabledOf(login::kEmail), false);
    EXPECT_EQ(LoginOutcome(*page, client->port, page->LoginClicked()),
              TNLoginPage::Result::Accepted);

    // Signed out again (the session's ending forgets the remembered password).
    client->g.syncRequested = false;
    client->g.loggedIn = 0;
    Remember(demo.email, demo.password);
    EXPECT_FALSE(page->PrepareLoginForm()) << "automatic login only before the first login";
}

TEST_F(LoginTest, ARefusedLoginShowsTheServicesTextAndForgetsTheRefusedPassword) {
    Remember(demo.email, "Spatne123");
    ASSERT_TRUE(page->PrepareLoginForm());
    EXPECT_EQ(LoginOutcome(*page, client->port, page->LoginClicked()),
              TNLoginPage::Result::Refused);

    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, Cz("Chyba přihlašování").str());
    EXPECT_EQ(messages.messages[0].text, Cz("Nesprávné heslo k uživatelskému účtu.").str());
    EXPECT_EQ(messages.messages[0].icon, platform::MessageIcon::Error);
    const auto operations = client->port.Operations();
    EXPECT_NE(std::find(operations.begin(), operations.end(), "ShowApplication"), operations.end());
    ASSERT_EQ(client->port.CallsOf("SetFocus").size(), 1u);
    EXPECT_EQ(client->port.CallsOf("SetFocus")[0].control, login::kEmail);
    EXPECT_EQ(client->g.loggedIn, 0);
    EXPECT_EQ(finished, 0);
    ASSERT_EQ(client->g.windowRequest, kSyncRefused);

    // The refused password is remembered no more; the address stays for the user to correct.
    const TNUsers users = ReadUsers(*client);
    ASSERT_EQ(users.count(), 1);
    EXPECT_EQ(users[0].savedPassword.length(), 0);
    EXPECT_FALSE(users[0].autoLogin);
    EXPECT_EQ(client->port.TextOf(login::kPassword), "");
    EXPECT_EQ(client->port.TextOf(login::kEmail), demo.email);
    EXPECT_FALSE(page->passwordValid());

    // The window's timer takes the refusal's code: it ends a session only where one is active
    // (the controller's part), and leaves the page as it is.
    client->port.ClearCalls();
    WindowRequestHooks hooks;
    int ended = 0;
    hooks.endSession = [&] { ++ended; };
    EXPECT_EQ(HandleWindowRequest(client->context, hooks), kSyncRefused);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(client->port.TextOf(login::kEmail), demo.email);
}

TEST_F(LoginTest, WithoutTheServiceTheLoginIsTriedAgainLaterWithoutAMessage) {
    ClientInstallation offline(folder / "offline", UnreachableUrl(), UnreachableUrl());
    TNLoginPage offlinePage(offline.context, {});
    TypeInto(offline, offlinePage, demo.email, demo.password);

    EXPECT_EQ(LoginOutcome(offlinePage, offline.port, offlinePage.LoginClicked()),
              TNLoginPage::Result::RetryIn20s);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(offline.g.loggedIn, 0);
    EXPECT_EQ(offline.g.windowRequest, kSyncNoReply);
    EXPECT_EQ(offline.port.EnabledOf(login::kLoginButton), true) << "the page stays usable";
    EXPECT_EQ(offline.port.TextOf(login::kLoginButton), Cz("Přihlásit").str());
}

// A server's error page instead of the service's reply is no verdict on the account: the login
// is tried again later and the remembered password and automatic login stay.
TEST_F(LoginTest, AnErrorPageKeepsTheRememberedPasswordAndTheLoginIsTriedAgain) {
    const std::string page = "<html><body><h1>500 Internal Server Error</h1></body></html>";
    RawCaptureServer server({"HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\n"
                             "Content-Length: " +
                             std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page});
    ASSERT_TRUE(server.ok());
    ClientInstallation broken(folder / "broken", server.Url(""), server.Url(""));
    TNLoginPage brokenPage(broken.context, {});
    broken.users.currentIndex = broken.users.SetUser(demo.email, demo.email, true, demo.password);
    ASSERT_TRUE(broken.users.Save(broken.dirs.UsersFilePath()));
    ASSERT_TRUE(brokenPage.PrepareLoginForm());

    EXPECT_EQ(LoginOutcome(brokenPage, broken.port, brokenPage.AutomaticLogin(true)),
              TNLoginPage::Result::RetryIn20s);
    EXPECT_EQ(broken.g.windowRequest, kSyncNoReply);
    EXPECT_EQ(HandleWindowRequest(broken.context, {}), kSyncNoReply);

    EXPECT_TRUE(messages.messages.empty());
    const TNUsers users = ReadUsers(broken);
    ASSERT_EQ(users.count(), 1);
    EXPECT_EQ(users[0].savedPassword.str(), demo.password);
    EXPECT_TRUE(users[0].autoLogin);
    EXPECT_EQ(broken.port.TextOf(login::kPassword), demo.password);
    EXPECT_EQ(broken.port.EnabledOf(login::kLoginButton), true);
    EXPECT_TRUE(brokenPage.RetryAllowed());
}

// The retry runs only on the shown login page while nobody is signed in, and however it ends,
// the page's controls are usable again.
TEST_F(LoginTest, TheRetryRunsOnlyOnTheLoginPageAndAlwaysGivesTheControlsBack) {
    EXPECT_FALSE(page->RetryAllowed()) << "the page was never shown";
    page->PrepareLoginForm();
    EXPECT_TRUE(page->RetryAllowed());

    // The fields are no longer valid when the retry comes (the user emptied the password).
    for (const bool first : {true, false}) {
        TypeInto(*client, *page, demo.email, "");
        EXPECT_EQ(LoginOutcome(*page, client->port, page->AutomaticLogin(first)),
                  TNLoginPage::Result::Ignored)
            << first;
        for (const char* control : {login::kEmail, login::kPassword, login::kAutoLogin,
                                    login::kHelp, login::kNewAccount, login::kProxy})
            EXPECT_EQ(client->port.EnabledOf(control), true) << control << " " << first;
        EXPECT_EQ(client->port.TextOf(login::kLoginButton), Cz("Přihlásit").str()) << first;
        EXPECT_EQ(client->port.EnabledOf(login::kLoginButton), false) << first;
        const auto cursor = client->port.CallsOf("SetBusyCursor");
        ASSERT_FALSE(cursor.empty());
        EXPECT_EQ(cursor.back().first, 0) << "the hourglass goes with the attempt";
    }

    // Signed in by hand: the retry that comes later does nothing.
    TypeInto(*client, *page, demo.email, demo.password);
    ASSERT_EQ(LoginOutcome(*page, client->port, page->LoginClicked()),
              TNLoginPage::Result::Accepted);
    EXPECT_FALSE(page->RetryAllowed());
    client->port.ClearCalls();
    EXPECT_EQ(LoginOutcome(*page, client->port, page->AutomaticLogin(false)),
              TNLoginPage::Result::Ignored);
    EXPECT_EQ(LoginOutcome(*page, client->port, page->LoginClicked()),
              TNLoginPage::Result::Ignored);
    EXPECT_TRUE(client->port.Calls().empty());
    EXPECT_EQ(finished, 1) << "one sign-in";
}

TEST_F(LoginTest, FieldsAreCheckedAsTheyAreTypedAndAWellFormedAddressIsCheckedOnce) {
    const struct {
        std::string email;
        std::string hint; // empty: the black request for a well-formed address
        unsigned colour;
        bool valid;
    } cases[] = {
        {"", kGreyHint, login::kGrey, false},
        {"@", kGreyHint, login::kGrey, false},
        {"jan@", "", login::kBlack, false},
        {"jan@example", "", login::kBlack, false},
        {"jan@example.cz", Cz("E-mail vyplněn správně.").str(), login::kBlue, true},
    };
    for (const auto& c : cases) {
        client->port.AnswerText(login::kEmail, c.email);
        page->EmailChanged();
        if (!c.hint.empty()) {
            EXPECT_EQ(client->port.TextOf(login::kHint), c.hint) << c.email;
        }
        EXPECT_EQ(client->port.ColourOf(login::kHint), c.colour) << c.email;
        EXPECT_EQ(page->emailValid(), c.valid) << c.email;
    }
    EXPECT_TRUE(client->g.emailCheckPending);
    EXPECT_EQ(client->g.emailToCheck.Get().str(), "jan@example.cz");
    // While the check is pending, a further address waits.
    client->port.AnswerText(login::kEmail, demo.email);
    page->EmailChanged();
    EXPECT_EQ(client->g.emailToCheck.Get().str(), "jan@example.cz");

    const std::vector<std::pair<std::string, bool>> passwords = {
        {"ab", false}, {"abc", true}, {"a b c", false}};
    for (const auto& [password, valid] : passwords) {
        client->port.AnswerText(login::kPassword, password);
        page->PasswordChanged();
        EXPECT_EQ(page->passwordValid(), valid) << password;
        EXPECT_EQ(client->port.EnabledOf(login::kLoginButton), valid) << password;
    }

    EXPECT_EQ(RunPendingAccountCheck(client->context), 2);
    EXPECT_FALSE(client->g.emailCheckPending);
    EXPECT_EQ(client->port.TextOf(login::kHint), kNoAccount);
    EXPECT_EQ(client->port.ColourOf(login::kHint), login::kRed);
    EXPECT_EQ(RunPendingAccountCheck(client->context), -1) << "nothing pending";

    page->EmailChanged();
    EXPECT_EQ(RunPendingAccountCheck(client->context), 1);
    EXPECT_EQ(client->port.TextOf(login::kHint), kAccountExists);
    EXPECT_EQ(client->port.ColourOf(login::kHint), login::kGreen);
}

TEST_F(LoginTest, AFailedAccountCheckTurnsTheIndicatorRedAndLeavesTheHint) {
    ClientInstallation offline(folder / "offline", UnreachableUrl(), UnreachableUrl());
    TNLoginPage offlinePage(offline.context, {});
    TypeInto(offline, offlinePage, demo.email, "");
    ASSERT_TRUE(offline.g.emailCheckPending);

    EXPECT_EQ(RunPendingAccountCheck(offline.context), 0);
    EXPECT_FALSE(offline.g.emailCheckPending);
    EXPECT_EQ(offline.port.TextOf(login::kHint), Cz("E-mail vyplněn správně.").str());
    const auto indicator = offline.port.CallsOf("SetConnectionIndicator");
    ASSERT_EQ(indicator.size(), 1u);
    EXPECT_EQ(indicator[0].first, 0xFF0000);
}

} // namespace
