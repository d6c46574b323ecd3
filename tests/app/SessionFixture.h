#pragma once
// The controller with the real worker thread against a real kalvera-service with two accounts
// (and a third one only ever typed wrong), the window played by the test's thread through a
// recording window port: what the signed-in session tests and the sequence test drive.
#include "app/GlobalObjects.h"
#include "app/TNApplication.h"
#include "app/TNGlobal.h"
#include "app/TNSession.h"
#include "net/HttpTransfer.h"
#include "net/TNContext.h"
#include "net/TNGlobalState.h"
#include "net/TNLogin.h"
#include "net/TNSync.h"
#include "sending/TNOdesilanaZprava.h"
#include "sending/TNSendCommand.h"
#include "storage/TNSetupItem.h"
#include "tests/support/DemoServiceTest.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/LoginOutcome.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct SessionAccount {
    std::string email;
    std::string password;
    std::string smsManagerLogin;
    std::string smsManagerPassword;
};

class SessionFixture : public DemoServiceTest {
protected:
    static void SetUpTestSuite() {
        DemoServiceTest::SetUpTestSuite();
        if (!service->ok() || demo.email.empty())
            return;
        accountA = {demo.email, demo.password, demo.smsManagerUsername, demo.smsManagerPassword};
        accountB = {"bara@kalvera.test", "HesloBara9", "bara", "HesloSmsB7"};
        service->AddAccount({accountB.email, accountB.password, 100000, 120, false, true});
        service->AddSmsManagerAccount(accountB.smsManagerLogin, accountB.smsManagerPassword,
                                      100000);
        service->AddAccount({kWrongAccount, "HesloW123", 1000, 120, false, true});
        service->Run({"--sync-interval", "3600"});
    }

    void SetUp() override {
        ASSERT_TRUE(ServiceReady());
        Deployment deployment;
        deployment.serviceSecureBase = service->httpsUrl();
        deployment.servicePlainBase = service->httpUrl();
        deployment.smsManagerApiBase = service->smsManagerUrl();
        deployment.caFile = service->caCertificate().string();
        Application().Fill(deployment);
        Application().autorun = false;
        net::Configure({deployment.caFile, false});
        net::AllowTransfers();
        objects = std::make_unique<GlobalObjects>(Application(), g, port, 1024, 768,
                                                  InstallationRoots(folder.path()));
        TNGlobal::WindowHooks hooks;
        hooks.showRecipientLink = [this](const TNGlobal::RecipientLink& link) {
            shownLink = link.text;
        };
        hooks.forgetNotices = [this] { ++noticesForgotten; };
        hooks.openDialogCount = [this] { return openDialogs.load(); };
        MoreHooks(hooks);
        controller = std::make_unique<TNGlobal>(*objects, std::move(hooks));
        controller->ShowLoginForm();
        // The start timer's first tick: the worker runs from the start of the program.
        controller->StartTimerTick();
    }

    void TearDown() override {
        controller.reset();
        net::Configure({});
        net::AllowTransfers();
        Application().Fill(Deployment{});
        Application().autorun = false;
    }

    // A test's own window hooks besides the fixture's.
    virtual void MoreHooks(TNGlobal::WindowHooks& /*hooks*/) {}

    TNContext& ctx() { return controller->context(); }
    TNSession& session() { return controller->session(); }
    bool SignedIn() { return session().state() == TNSession::State::Active; }
    bool SignedOut() { return session().state() == TNSession::State::SignedOut; }

    // The window thread's event loop: the worker's window requests and queued work, until the
    // condition holds (false after 30 s).
    bool RunWindowUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            controller->HandleWindowRequests();
            port.RunQueuedTasks();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Nothing on its way: no exchange, no window request, no message in flight.
    bool Settle() {
        return RunWindowUntil([this] {
            return !g.exchangeRunning && g.windowRequest == 0 && !g.emailCheckPending &&
                   !(g.syncRequested && g.loggedIn == 1) && !controller->sending().InFlight() &&
                   session().state() != TNSession::State::Ending;
        });
    }

    TNLoginPage::Result TypeAndSignIn(const std::string& email, const std::string& password) {
        port.AnswerText(login::kEmail, email);
        controller->loginPage().EmailChanged();
        port.AnswerText(login::kPassword, password);
        controller->loginPage().PasswordChanged();
        port.AnswerChecked(login::kAutoLogin, false);
        const TNLoginPage::Result result =
            LoginOutcome(controller->loginPage(), port, controller->LoginClicked());
        EXPECT_TRUE(Settle());
        return result;
    }

    // Signs in and gives the account its SMSmanager login, as the user would in the settings.
    void SignIn(const SessionAccount& account) {
        ASSERT_EQ(TypeAndSignIn(account.email, account.password), TNLoginPage::Result::Accepted);
        ctx().setup.SetText("SMSmanagerLogin", account.smsManagerLogin, TNSetupItem::kText8);
        ctx().setup.SetText("SMSmanagerPass", account.smsManagerPassword, TNSetupItem::kText8);
    }

    void SignOut() {
        ASSERT_TRUE(controller->LogOut());
        ASSERT_TRUE(RunWindowUntil([this] { return SignedOut(); }));
        ASSERT_TRUE(Settle());
    }

    // The service stops taking the account's password (changed on the web): the next background
    // exchange is refused and signs the user out. The password is then set back.
    void ForcedSignOut(const SessionAccount& account) {
        ASSERT_EQ(
            service->Run({"--add-account", account.email, "--password-stdin"}, "ZmenenoJinde9\n")
                .exitCode,
            0);
        g.syncRequested = true;
        controller->sending().WakeWorker();
        const bool ended = RunWindowUntil([this] { return SignedOut(); });
        service->Run({"--add-account", account.email, "--password-stdin"}, account.password + "\n");
        ASSERT_TRUE(ended);
        ASSERT_TRUE(Settle());
    }

    // A file of numbers in the temporary folder, imported as the recipients.
    bool Import(const std::vector<std::string>& numbers) {
        std::string text;
        for (const std::string& number : numbers)
            text += number + "\r\n";
        const std::string name = "cisla-" + std::to_string(++imports) + ".txt";
        folder.Write(name, text);
        return controller->ImportNumbers(folder / name);
    }

    int ArchivedCount() {
        const auto lock = objects->archive.lock();
        return objects->archive.count();
    }

    static std::string ReadFileOrEmpty(const std::filesystem::path& file) {
        return std::filesystem::exists(file) ? TempFolder::ReadFile(file) : std::string();
    }

    static constexpr const char* kWrongAccount = "chybne@kalvera.test";
    static inline SessionAccount accountA;
    static inline SessionAccount accountB;

    TempFolder folder;
    TNGlobalState g;
    RecordingPort port;
    RecordedMessages boxes;
    std::unique_ptr<GlobalObjects> objects;
    std::unique_ptr<TNGlobal> controller;
    std::string shownLink;
    int noticesForgotten = 0;
    int imports = 0;
    // Universal dialogs open on the window: the worker starts no exchange meanwhile.
    std::atomic<int> openDialogs{0};
};
