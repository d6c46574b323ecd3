// The signed-in session across sign-ins, sign-outs, a second account, imported numbers and a
// send: the controller with the real worker against kalvera-service. Part of the
// ThreadSanitizer run.
#include "tests/app/SessionFixture.h"
#include "tests/support/HangGuard.h"

#include "addressbook/TNKontakty.h"
#include "app/ArchiveController.h"
#include "core/Win1250.h"
#include "net/ProxySettings.h"
#include "storage/TNSetup.h"
#include "storage/TNUsers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr const char* kRecipientBox = TNOdesilanaZprava::kRecipientBox;
constexpr const char* kTextBox = TNOdesilanaZprava::kTextBox;
constexpr const char* kGateBox = TNOdesilanaZprava::kGateBox;

class SessionTest : public SessionFixture {
protected:
    std::int32_t SelectedGate() { return objects->gates.GateIdAt(port.Selection(kGateBox)); }

    std::vector<OutboxEntry> OutboxOf(const std::string& account) {
        std::vector<OutboxEntry> found;
        for (const OutboxEntry& entry : service->ListOutbox())
            if (entry.account == account)
                found.push_back(entry);
        return found;
    }
};

TEST_F(SessionTest, SignInSetsTheUserUpAndSignOutStoresThenForgetsEverything) {
    SignIn(accountA);
    EXPECT_EQ(g.loggedIn, 1);
    EXPECT_NE(session().number(), 0u);
    EXPECT_EQ(ctx().setup.GetText("SmsUcet_Username"), accountA.email);
    const std::filesystem::path settingsFile = ctx().dirs.settingsFile();
    const std::filesystem::path contactsFile = ctx().dirs.contactsFile();
    EXPECT_EQ(ctx().dirs.userFolder().filename(), accountA.email);
    EXPECT_EQ(objects->contacts.files().current, contactsFile);
    EXPECT_EQ(objects->archive.files().current, ctx().dirs.archiveFile());
    EXPECT_GT(objects->contacts.count(), 0) << "the demo contacts came with the first exchange";
    ctx().setup.SetText("Podpis_Text", "Jana z A", TNSetupItem::kText16);
    int told = 0;
    const int subscription = session().Subscribe([&] {
        ++told;
        EXPECT_EQ(session().state(), TNSession::State::Ending);
        EXPECT_EQ(g.session, 0u) << "no work of the session applies any more";
    });

    SignOut();
    session().Unsubscribe(subscription);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(g.loggedIn, 0);
    EXPECT_EQ(session().number(), 0u);
    EXPECT_EQ(g.password.Get().length(), 0);
    // Stored before the paths ended, into A's files.
    TNSetup stored(Application().setupMagic, 1, 1);
    ASSERT_TRUE(stored.Load(settingsFile));
    EXPECT_EQ(stored.GetText("Podpis_Text"), "Jana z A");
    EXPECT_TRUE(std::filesystem::exists(contactsFile));
    TNUsers users;
    users.Load(ctx().dirs.UsersFilePath());
    ASSERT_GE(users.count(), 1);
    EXPECT_EQ(users[users.FindByKey(accountA.email)].savedPassword.length(), 0);
    // Nothing of A is left to write with.
    EXPECT_TRUE(ctx().dirs.settingsFile().empty());
    EXPECT_TRUE(ctx().dirs.contactsFile().empty());
    EXPECT_TRUE(objects->contacts.files().current.empty());
    EXPECT_EQ(objects->contacts.count(), 0);
    EXPECT_EQ(ArchivedCount(), 0);
    EXPECT_EQ(port.ItemsOf(TNGlobal::kContactList), std::vector<std::string>{});
    EXPECT_EQ(ctx().setup.GetText("Podpis_Text"), "");
}

// Fault 1: the proxy page saved on the sign-in page after a sign-out.
TEST_F(SessionTest, AProxySavedSignedOutWritesNobodysFilesAndGoesWithTheNextSignIn) {
    SignIn(accountA);
    ctx().setup.SetText("Podpis_Text", "Podpis A", TNSetupItem::kText16);
    const std::filesystem::path settingsOfA = ctx().dirs.settingsFile();
    SignOut();
    const std::string storedA = ReadFileOrEmpty(settingsOfA);
    ASSERT_FALSE(storedA.empty());

    // "[Nastavení proxy serveru]" on the sign-in page, then "Uložit": the page's values go into
    // the settings in memory, and the dialog stores the settings as it does on every page.
    const ProxySettings proxy{true, "127.0.0.1", "3128", false, "", ""};
    UlozNastaveniProxy(proxy, ctx().setup);
    ctx().setup.Save(ctx().dirs.settingsFile());
    controller->StoreDialogSettings();
    EXPECT_EQ(ReadFileOrEmpty(settingsOfA), storedA) << "A's settings were written over";
    // The sign-in's exchange goes through the proxy set there.
    EXPECT_TRUE(ProxyFromSetup(ctx().setup).use);

    // The proxy would refuse the sign-in here (nothing listens on it): it is taken off by hand
    // before B signs in, which is a second save of the page while nobody is signed in.
    const ProxySettings direct{false, "127.0.0.1", "3128", false, "", ""};
    UlozNastaveniProxy(direct, ctx().setup);
    controller->StoreDialogSettings();
    SignIn(accountB);
    const ProxySettings ofB = NactiNastaveniProxy(ctx().setup);
    EXPECT_EQ(ofB.host, "127.0.0.1");
    EXPECT_EQ(ofB.port, "3128");
    TNSetup storedB(Application().setupMagic, 1, 1);
    ASSERT_TRUE(storedB.Load(ctx().dirs.settingsFile()));
    EXPECT_EQ(NactiNastaveniProxy(storedB).host, "127.0.0.1") << "stored for the account";
    EXPECT_EQ(ReadFileOrEmpty(settingsOfA), storedA);
}

// Fault 2: choosing one contact while numbers are imported sends to that contact only.
TEST_F(SessionTest, ChoosingOneRecipientLeavesImportMode) {
    SignIn(accountA);
    const auto importAndCheck = [&] {
        ASSERT_TRUE(Import({"777100001", "777100002", "777100003"}));
        ASSERT_TRUE(controller->ImportMode());
        ASSERT_EQ(SelectedGate(), TNGates::kSmsManagerCheap);
    };
    const auto expectOneRecipient = [&](const char* how) {
        EXPECT_FALSE(controller->ImportMode()) << how;
        EXPECT_EQ(objects->import.count(), 0) << how;
        EXPECT_EQ(port.EnabledOf(kRecipientBox), true) << how;
        EXPECT_EQ(SelectedGate(), TNGates::kServiceGate) << how;
    };

    // The sidebar: a click or Enter.
    importAndCheck();
    port.AnswerSelection(TNGlobal::kContactList, 0);
    controller->SetSelectedAsRecipient();
    expectOneRecipient("sidebar");
    EXPECT_FALSE(port.Text(kRecipientBox).empty());

    // "Nastavit jako příjemce SMS" of the address book page.
    importAndCheck();
    controller->SetRecipientFromContact(1);
    expectOneRecipient("address book");

    // "Použít jako novou SMS" of the archive page with the number box ticked.
    {
        const auto lock = objects->archive.lock();
        objects->archive.Add(0, TNString("777200200"), true, TNString("Z archivu"), TNString("Eva"),
                             TNGates::kServiceGate);
    }
    ctx().setup.SetInt("DoNoveZpravyPouzitCisloPrijemce", 1, TNSetupItem::kBool);
    importAndCheck();
    archive_control::ReuseArchivedMessage(*controller, 0);
    expectOneRecipient("archive");
    EXPECT_EQ(port.Text(kRecipientBox), "777200200");

    // What "Odeslat" sends is the one number shown.
    const std::size_t before = OutboxOf(accountA.email).size();
    port.AnswerText(kTextBox, "Jen jednomu");
    ASSERT_TRUE(controller->Send());
    ASSERT_TRUE(Settle());
    const std::vector<OutboxEntry> sent = OutboxOf(accountA.email);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().recipient.substr(sent.back().recipient.size() - 9), "777200200");
    EXPECT_EQ(service->ListOutbox().size() - OutboxOf(accountB.email).size(), sent.size());
}

// Faults 3 and 4: nothing of A survives the sign-out.
TEST_F(SessionTest, NothingOfTheUserSurvivesTheSignOut) {
    ASSERT_EQ(service
                  ->Run({"--set-notice", "7", "--title", "Akce", "--text", "Kredit zdarma!",
                         "--link", service->httpUrl() + "/cs/akce"})
                  .exitCode,
              0);
    SignIn(accountA);
    service->Run({"--clear-notice"});
    ASSERT_GT(g.popupLink.Get().length(), 0u);
    ASSERT_GT(g.webLoginHash.Get().length(), 0u);
    ASSERT_GT(g.credit, 0);
    ASSERT_TRUE(Import({"777100001", "777100002"}));
    port.AnswerText(kTextBox, "Koncept A");
    controller->TextChanged();

    SignOut();
    EXPECT_EQ(objects->import.count(), 0);
    EXPECT_FALSE(controller->ImportMode());
    EXPECT_EQ(port.EnabledOf(kRecipientBox), true);
    EXPECT_EQ(port.Text(kRecipientBox), "");
    EXPECT_EQ(port.Text(kTextBox), "");
    EXPECT_EQ(g.popupLink.Get().length(), 0u);
    EXPECT_EQ(g.popupText.Get().length(), 0u);
    EXPECT_EQ(g.webLoginHash.Get().length(), 0u);
    EXPECT_EQ(g.credit, 0);
    EXPECT_EQ(port.ItemsOf(TNGlobal::kSenderBox), std::vector<std::string>{});
    EXPECT_EQ(port.ItemsOf(TNGlobal::kContactList), std::vector<std::string>{});
    EXPECT_GE(noticesForgotten, 1);
    // The notice does not come up on the sign-in page.
    port.ClearCalls();
    controller->ClockTick();
    EXPECT_EQ(port.Count("ShowApplication"), 0);

    // B starts with the page of one recipient and the service's gate.
    SignIn(accountB);
    EXPECT_FALSE(controller->ImportMode());
    EXPECT_EQ(port.EnabledOf(kRecipientBox), true);
    EXPECT_EQ(SelectedGate(), TNGates::kServiceGate);
    EXPECT_EQ(port.Text(kTextBox), "");
}

// Fault 5: a send's after-effects land only in the session that started it, and the user cannot
// sign out while it runs.
TEST_F(SessionTest, ASendsAfterEffectsStayInItsSession) {
    SignIn(accountA);
    TNOdesilanaZprava& message = controller->sending().message();
    message.SetPending(true);
    EXPECT_FALSE(controller->LogOut()) << "no sign-out while a message is being sent";
    EXPECT_TRUE(SignedIn());
    message.SetPending(false);

    // A sends; the same message finishing once more after A has gone and B has signed in is a
    // send that outlived its session.
    port.AnswerText(kRecipientBox, "777300300");
    port.AnswerText(kTextBox, "Zprava od A");
    port.AnswerChecked(TNOdesilanaZprava::kArchiveBox, true);
    port.AnswerChecked(TNOdesilanaZprava::kClearTextBox, true);
    port.AnswerChecked(TNOdesilanaZprava::kClearNumberBox, true);
    const int archivedA = ArchivedCount();
    ASSERT_TRUE(controller->Send());
    ASSERT_TRUE(Settle());
    ASSERT_EQ(ArchivedCount(), archivedA + 1) << "archived in its own session";
    SignOut();
    SignIn(accountB);
    port.AnswerText(kRecipientBox, "777400400");
    port.AnswerText(kTextBox, "Koncept B");
    const int archivedB = ArchivedCount();
    port.ClearCalls();

    controller->sending().PostSend(SendResult::kSent);
    port.RunQueuedTasks();
    EXPECT_EQ(ArchivedCount(), archivedB) << "A's message in B's archive";
    EXPECT_EQ(port.Text(kTextBox), "Koncept B");
    EXPECT_EQ(port.Text(kRecipientBox), "777400400");
    EXPECT_EQ(port.Count("StartTimer"), 0) << "no confirmation countdown";
}

// A deleted contact requests an exchange, which waits while a dialog is open: neither the
// sign-out nor closing the program waits for it (it runs with the next sign-in, or never).
TEST_F(SessionTest, NeitherSignOutNorClosingWaitsForARequestedExchange) {
    SignIn(accountA);
    const std::filesystem::path contactsFile = ctx().dirs.contactsFile();
    openDialogs = 1;
    port.AnswerSelection(TNGlobal::kContactList, 0);
    boxes.answer = platform::MessageAnswer::Yes;
    controller->DeleteSelectedContact();
    ASSERT_TRUE(g.syncRequested);
    ASSERT_FALSE(g.exchangeRunning);

    {
        // Were the sign-out to wait for the exchange, closing the dialog would let it go on.
        HangGuard guard([this] { openDialogs = 0; }, std::chrono::seconds(30));
        ASSERT_TRUE(controller->LogOut());
        EXPECT_FALSE(guard.Stop()) << "the sign-out waited for the exchange";
    }
    EXPECT_TRUE(SignedOut()) << "the sign-out ended at once, without a tick of the window";
    // Stored with the deletion still to report.
    TNKontakty stored(objects->common);
    stored.SetFiles(TNKontakty::Files{contactsFile, {}, {}});
    bool needsUpload = false;
    stored.Load(needsUpload);
    ASSERT_GT(stored.count(), 0);
    int deletions = 0;
    for (int i = 0; i < stored.count(); ++i)
        deletions += stored[i].deletePending ? 1 : 0;
    EXPECT_EQ(deletions, 1);

    openDialogs = 0;
    SignIn(accountA);
    openDialogs = 1;
    g.syncRequested = true;
    controller->sending().WakeWorker();
    // A dialog is still open: the exchange stays requested; closing stores at once.
    {
        HangGuard guard([this] { openDialogs = 0; }, std::chrono::seconds(30));
        EXPECT_TRUE(controller->StoreAll(true));
        EXPECT_FALSE(guard.Stop()) << "closing waited for the exchange";
    }
    EXPECT_TRUE(std::filesystem::exists(ctx().dirs.settingsFile()));
    openDialogs = 0;
}

// Fault 6: a refused sign-in hides nothing and leaves the page as the user typed it.
TEST_F(SessionTest, ARefusedSignInNeitherHidesTheWindowNorResetsThePage) {
    EXPECT_EQ(TypeAndSignIn(kWrongAccount, "Spatne999"), TNLoginPage::Result::Refused);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Application().autorun) << "the next activation would hide the window";
    EXPECT_EQ(port.Text(login::kEmail), kWrongAccount);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].title, Cz("Chyba přihlašování").str());

    SignIn(accountA);
    EXPECT_FALSE(Application().autorun);
    // A forced sign-out does not hide the window either.
    ForcedSignOut(accountA);
    EXPECT_FALSE(Application().autorun);
    EXPECT_TRUE(SignedOut());
}

// Faults 7 and 8: the user's own choice decides about the update, and an announced version that
// is not ready to install leaves the close box alone.
TEST_F(SessionTest, TheSignedInUsersChoiceDecidesAboutTheAnnouncedUpdate) {
    std::atomic<int> started{0};
    const auto countStarts = [&] {
        ctx().updates.startUpdateThread = [&] {
            ++started;
            return false;
        };
    };
    countStarts();
    SignIn(accountA);
    ctx().setup.SetInt("PovolitAutomatickouAktualizaci", 0, TNSetupItem::kBool);
    SignOut();

    ASSERT_EQ(service->Run({"--newest-version", "455"}).exitCode, 0);
    // A new run of the program: no version seen yet.
    g.newestVersionSeen = 0;
    SignIn(accountA);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(g.newestVersionSeen, 455);
    EXPECT_EQ(started, 0) << "the download started against the user's choice";
    EXPECT_FALSE(g.exitRequested) << "nothing is ready to install";
    SignOut();

    g.newestVersionSeen = 0;
    SignIn(accountB); // the default: automatic updates allowed
    ASSERT_TRUE(Settle());
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(g.exitRequested);
    service->Run({"--newest-version", "0"});
}

} // namespace
