// The controller with the real worker while a background exchange waits for a loopback server
// that holds its answer: the storage-mode switch and the sign-out neither wait on the window
// thread nor lose anything of the user. Part of the ThreadSanitizer run.
#include "app/GlobalObjects.h"
#include "app/PortableSwitch.h"
#include "app/TNApplication.h"
#include "app/TNGlobal.h"
#include "app/TNSession.h"
#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "net/TNContext.h"
#include "net/TNGlobalState.h"
#include "net/TNLogin.h"
#include "net/TNSync.h"
#include "sending/TNSendCommand.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNSetupItem.h"
#include "storage/TNUsers.h"
#include "tests/support/HangGuard.h"
#include "tests/support/HoldingServer.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/LoginOutcome.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr const char* kAccepted = "<resno>1</resno>";
constexpr const char* kEmail = "jana@kalvera.test";

class HeldExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(answering.ok() && held.ok());
        answering.Release();
        Deployment deployment;
        deployment.serviceSecureBase = answering.Url();
        deployment.servicePlainBase = answering.Url();
        Application().Fill(deployment);
        Application().autorun = false;
        net::Configure({});
        net::AllowTransfers();
        TNFolderRoots roots = InstallationRoots(folder.path());
        roots.mountRoot = folder.path() / "disk";
        std::filesystem::create_directories(roots.mountRoot);
        objects = std::make_unique<GlobalObjects>(Application(), g, port, 1024, 768, roots);
        controller = std::make_unique<TNGlobal>(*objects, TNGlobal::WindowHooks{});
        controller->ShowLoginForm();
        controller->StartTimerTick();
    }

    void TearDown() override {
        held.Release();
        controller.reset();
        net::AllowTransfers();
        Application().Fill(Deployment{});
    }

    TNContext& ctx() { return controller->context(); }
    TNSession::State state() { return controller->session().state(); }

    // The window thread's event loop until the condition holds (false after 30 s).
    bool RunWindowUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            controller->HandleWindowRequests();
            port.RunQueuedTasks();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    bool Idle() {
        return RunWindowUntil(
            [this] { return !g.exchangeRunning && g.windowRequest == 0 && !g.syncRequested; });
    }

    TNLoginPage::Result SignIn() {
        port.AnswerText(login::kEmail, kEmail);
        controller->loginPage().EmailChanged();
        port.AnswerText(login::kPassword, "Heslo123");
        controller->loginPage().PasswordChanged();
        port.AnswerChecked(login::kAutoLogin, false);
        return LoginOutcome(controller->loginPage(), port, controller->LoginClicked());
    }

    // Signed in, the first exchange over, then a background exchange that waits for the held
    // server. The worker reads the service's address only in an exchange, and none runs when it
    // changes.
    void SignInAndHoldAnExchange() {
        ASSERT_EQ(SignIn(), TNLoginPage::Result::Accepted);
        ASSERT_TRUE(Idle());
        ctx().service.apiUrlSecure = held.Url("/api/");
        g.syncRequested = true;
        controller->sending().WakeWorker();
        ASSERT_TRUE(held.WaitForRequests(1, 30s));
        ASSERT_TRUE(g.exchangeRunning);
    }

    static std::string StoredText(const std::filesystem::path& settingsFile, const char* key) {
        TNSetup stored(Application().setupMagic, 1, 1);
        return stored.Load(settingsFile) ? stored.GetText(key) : "(no settings file)";
    }

    std::filesystem::path PortableUserFolder() {
        return folder.path() / "disk/Kalvera/Users" / kEmail;
    }

    static char FlagByte(const std::filesystem::path& flagFile) {
        std::ifstream in(flagFile, std::ios::binary);
        char byte = 0;
        in.get(byte);
        return byte;
    }

    HoldingServer answering{kAccepted};
    HoldingServer held{kAccepted};
    TempFolder folder;
    TNGlobalState g;
    RecordingPort port;
    RecordedMessages boxes;
    std::unique_ptr<GlobalObjects> objects;
    std::unique_ptr<TNGlobal> controller;
};

// The user confirms the switch while an exchange waits for the network: the window is not held,
// the exchange is ended (its client leaves the server), and the switch is done on a later tick,
// with everything of the user written where the data now lives.
TEST_F(HeldExchangeTest, ThePortableSwitchEndsAHeldExchangeAndMovesTheUsersData) {
    SignInAndHoldAnExchange();
    ctx().setup.SetText("Podpis_Text", "Jana z disku", TNSetupItem::kText16);
    boxes.answer = platform::MessageAnswer::Yes;
    {
        // Were the switch to wait for the exchange, the held answer would let it go on.
        HangGuard guard([this] { held.Release(); }, 30s);
        EXPECT_TRUE(controller->SwitchPortableMode());
        EXPECT_FALSE(guard.Stop()) << "the switch waited for the exchange on the window thread";
    }
    // A second switch while this one waits is not started.
    const std::size_t asked = boxes.messages.size();
    if (!ctx().dirs.portableMode()) {
        EXPECT_FALSE(controller->SwitchPortableMode());
        EXPECT_EQ(boxes.messages.size(), asked);
    }
    ASSERT_TRUE(RunWindowUntil([this] { return ctx().dirs.portableMode(); }));
    EXPECT_TRUE(held.WaitForAbandoned(1, 30s)) << "the exchange was not ended";
    EXPECT_FALSE(g.exchangeRunning);

    EXPECT_EQ(FlagByte(ctx().dirs.programFolder() / "portable.dat"), 1);
    EXPECT_EQ(ctx().dirs.settingsFile(), PortableUserFolder() / "setup-dorin.dat");
    EXPECT_EQ(StoredText(PortableUserFolder() / "setup-dorin.dat", "Podpis_Text"), "Jana z disku");
    EXPECT_TRUE(std::filesystem::exists(ctx().dirs.contactsFile()));
    TNUsers users;
    users.Load(ctx().dirs.UsersFilePath());
    EXPECT_GE(users.FindByKey(kEmail), 0) << "the users file of the portable folder";
    ASSERT_EQ(boxes.messages.size(), 2u);
    EXPECT_EQ(boxes.messages[0].title, Cz("Podpora režimu Portable").str());
    EXPECT_EQ(boxes.messages[1].title, Cz("Hotovo").str());
    const auto ticked = port.CallsOf("SetChecked");
    ASSERT_FALSE(ticked.empty());
    EXPECT_EQ(ticked.back().control, portable_mode::kMenuItem);
    EXPECT_EQ(ticked.back().first, 1);

    // Transfers run again: the next exchange reaches the service.
    ctx().service.apiUrlSecure = answering.Url("/api/");
    g.syncRequested = true;
    controller->sending().WakeWorker();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(g.windowRequest, 0);
    EXPECT_FALSE(net::TransfersAborted());
}

// Signing out while a confirmed switch waits: the switch goes first, so the session's last
// values are stored in the folders the data moved to, not left behind in the old ones.
TEST_F(HeldExchangeTest, ASignOutWhileTheSwitchWaitsStoresTheSessionWhereTheDataMoved) {
    SignInAndHoldAnExchange();
    const std::filesystem::path localSettings = ctx().dirs.settingsFile();
    boxes.answer = platform::MessageAnswer::Yes;
    ASSERT_TRUE(controller->SwitchPortableMode());
    ctx().setup.SetText("Podpis_Text", "Naposledy", TNSetupItem::kText16);
    ASSERT_TRUE(controller->LogOut());
    ASSERT_TRUE(RunWindowUntil([this] { return state() == TNSession::State::SignedOut; }));

    EXPECT_TRUE(ctx().dirs.portableMode());
    EXPECT_EQ(StoredText(PortableUserFolder() / "setup-dorin.dat", "Podpis_Text"), "Naposledy");
    EXPECT_NE(StoredText(localSettings, "Podpis_Text"), "Naposledy");
    TNUsers users;
    users.Load(ctx().dirs.UsersFilePath());
    EXPECT_GE(users.FindByKey(kEmail), 0);
}

// Closing the program while a confirmed switch waits does the switch, without its report.
TEST_F(HeldExchangeTest, ClosingWhileTheSwitchWaitsDoesTheSwitch) {
    SignInAndHoldAnExchange();
    boxes.answer = platform::MessageAnswer::Yes;
    ASSERT_TRUE(controller->SwitchPortableMode());
    ctx().setup.SetText("Podpis_Text", "Na konec", TNSetupItem::kText16);
    {
        HangGuard guard([this] { held.Release(); }, 30s);
        EXPECT_TRUE(controller->StoreAll(true));
        EXPECT_FALSE(guard.Stop()) << "closing waited for the exchange";
    }
    EXPECT_TRUE(ctx().dirs.portableMode());
    EXPECT_EQ(StoredText(PortableUserFolder() / "setup-dorin.dat", "Podpis_Text"), "Na konec");
}

// F9 at once after the sign-in's reply was applied, and again while the first background
// exchange waits for the network: the session ends either way, without holding the window.
TEST_F(HeldExchangeTest, SignOutRightAfterTheSignInEndsTheSession) {
    ASSERT_EQ(SignIn(), TNLoginPage::Result::Accepted);
    ASSERT_EQ(state(), TNSession::State::Active);
    EXPECT_TRUE(controller->LogOut()) << "refused right after the sign-in";
    ASSERT_TRUE(RunWindowUntil([this] { return state() == TNSession::State::SignedOut; }));
    EXPECT_GE(port.Count("ShowLoginShape"), 2);

    SignInAndHoldAnExchange();
    {
        HangGuard guard([this] { held.Release(); }, 30s);
        EXPECT_TRUE(controller->LogOut()) << "refused while the first exchange runs";
        EXPECT_FALSE(guard.Stop());
    }
    ASSERT_TRUE(RunWindowUntil([this] { return state() == TNSession::State::SignedOut; }));
    EXPECT_TRUE(held.WaitForAbandoned(1, 30s));
}

} // namespace
