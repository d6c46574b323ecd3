// The controller with the real worker thread against a real kalvera-service, the window played by
// the test's thread through a recording window port. Part of the ThreadSanitizer run.
#include "app/GlobalObjects.h"
#include "app/TNApplication.h"
#include "app/TNGlobal.h"
#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "net/TNGlobalState.h"
#include "net/TNLogin.h"
#include "sending/TNSendCommand.h"
#include "tests/support/DemoServiceTest.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/LoginOutcome.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// The fixture points the application at the demo service's HTTPS and HTTP bases and its CA file,
// allows network transfers, and builds a controller whose two window hooks count every call made
// off the thread that built the fixture.
class ControllerWithWorker : public DemoServiceTest {
protected:
    void SetUp() override {
        // Without a ready service there is nothing to test; a failed ASSERT in SetUp ends the test
        // before its body runs.
        ASSERT_TRUE(ServiceReady());
        Deployment deployment;
        deployment.serviceSecureBase = service->httpsUrl();
        deployment.servicePlainBase = service->httpUrl();
        deployment.caFile = service->caCertificate().string();
        Application().Fill(deployment);
        // The service's CA file is handed to the network layer so the secure base can be reached;
        // TearDown puts an empty configuration back.
        net::Configure({deployment.caFile, false});
        net::AllowTransfers();
        objects = std::make_unique<GlobalObjects>(Application(), g, port, 1024, 768,
                                                  InstallationRoots(folder.path()));
        TNGlobal::WindowHooks hooks;
        // The window's own parts of the controller's work must run on the window thread.
        hooks.showRecipientLink = [this](const TNGlobal::RecipientLink& link) {
            if (std::this_thread::get_id() != windowThread)
                ++offWindowThread;
            shownLink = link.text;
        };
        hooks.enableContactActions = [this](bool) {
            if (std::this_thread::get_id() != windowThread)
                ++offWindowThread;
        };
        controller = std::make_unique<TNGlobal>(*objects, std::move(hooks));
    }
    // The controller is released before the network configuration and the application's deployment
    // are reset, so it is gone before the settings it was built on change.
    void TearDown() override {
        controller.reset();
        net::Configure({});
        Application().Fill(Deployment{});
    }

    // The window thread's event loop: the worker's window requests and queued work, until the
    // condition holds.
    bool RunWindowUntil(const std::function<bool()>& condition) {
        // Each wait is bounded by 30 seconds; a false result fails the caller's ASSERT instead of
        // hanging the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // One pass serves the worker's window requests and then the port's queued tasks, both
            // on this thread, and sleeps 5 ms so the loop does not spin.
            controller->HandleWindowRequests();
            port.RunQueuedTasks();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // The email and password are typed through the port and the login page is told of each change;
    // auto-login is unticked. Once the login is accepted, the window loop runs until no sync is
    // pending and no window request is left.
    void SignIn() {
        controller->ShowLoginForm();
        port.AnswerText(login::kEmail, demo.email);
        controller->loginPage().EmailChanged();
        port.AnswerText(login::kPassword, demo.password);
        controller->loginPage().PasswordChanged();
        port.AnswerChecked(login::kAutoLogin, false);
        ASSERT_EQ(LoginOutcome(controller->loginPage(), port, controller->LoginClicked()),
                  TNLoginPage::Result::Accepted);
        ASSERT_TRUE(RunWindowUntil([&] { return !g.syncRequested && g.windowRequest == 0; }));
    }

    int ArchivedCount() {
        // The count is taken while holding the archive's lock, because the worker thread also
        // writes to the archive.
        const auto lock = objects->archive.lock();
        return objects->archive.count();
    }

    TempFolder folder;
    TNGlobalState g;
    RecordingPort port;
    RecordedMessages boxes;
    std::unique_ptr<GlobalObjects> objects;
    std::unique_ptr<TNGlobal> controller;
    const std::thread::id windowThread = std::this_thread::get_id();
    // Atomic because the hooks can run on either thread; the test expects it to stay 0.
    std::atomic<int> offWindowThread{0};
    std::string shownLink;
};

// Each after-send choice alone: the message goes through the real worker, and what the worker
// has the window do afterwards happens on the window thread.
TEST_F(ControllerWithWorker, EachAfterSendChoiceRunsItsPartOnTheWindowThread) {
    SignIn();
    // Index 0 archives the sent message, 1 clears the text and 2 clears the number; each pass
    // ticks only the chosen box.
    const char* const boxNames[] = {TNOdesilanaZprava::kArchiveBox,
                                    TNOdesilanaZprava::kClearTextBox,
                                    TNOdesilanaZprava::kClearNumberBox};
    for (int chosen = 0; chosen < 3; ++chosen) {
        const std::string text = "Volba " + std::to_string(chosen);
        port.AnswerText(TNOdesilanaZprava::kRecipientBox, "608111222");
        port.AnswerSelection(TNOdesilanaZprava::kGateBox,
                             objects->gates.PositionOf(TNGates::kServiceGate));
        port.AnswerText(TNOdesilanaZprava::kTextBox, text);
        for (int i = 0; i < 3; ++i)
            port.AnswerChecked(boxNames[i], i == chosen);
        const int archived = ArchivedCount();
        shownLink.clear();
        // Cleared by the post-send handling as its last step.
        g.restartResend = true;

        ASSERT_TRUE(controller->Send()) << chosen;
        // First wait until the post-send handling ends, then until the worker has synced and left
        // no window request, then drain any tasks queued last.
        ASSERT_TRUE(RunWindowUntil([&] { return !g.restartResend; })) << chosen;
        ASSERT_TRUE(RunWindowUntil([&] { return !g.syncRequested && g.windowRequest == 0; }));
        port.RunQueuedTasks();

        // Worked out: pass 0 adds one archived message, pass 1 leaves the text box empty, and pass
        // 2 leaves the recipient empty, after which the recipient link offers a new contact.
        EXPECT_EQ(ArchivedCount(), archived + (chosen == 0 ? 1 : 0)) << chosen;
        EXPECT_EQ(port.Text(TNOdesilanaZprava::kTextBox), chosen == 1 ? "" : text) << chosen;
        EXPECT_EQ(port.Text(TNOdesilanaZprava::kRecipientBox), chosen == 2 ? "" : "608111222")
            << chosen;
        if (chosen == 2) {
            EXPECT_EQ(shownLink, Cz("[Nový kontakt]").str());
        }
    }
    // Every hook call during the three sends came from the window thread, and no message box was
    // shown.
    EXPECT_EQ(offWindowThread, 0);
    EXPECT_TRUE(boxes.messages.empty());
}

} // namespace
