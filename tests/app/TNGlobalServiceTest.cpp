// The controller with the real worker thread against a real kalvera-service, the window played by
// the test's thread through a recording window port. Part of the ThreadSanitizer run.
#include "tests/app/SessionFixture.h"

#include "core/Win1250.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

class ControllerWithWorker : public SessionFixture {
protected:
    // The window's own parts of the controller's work must run on the window thread.
    void MoreHooks(TNGlobal::WindowHooks& hooks) override {
        hooks.showRecipientLink = [this](const TNGlobal::RecipientLink& link) {
            if (std::this_thread::get_id() != windowThread)
                ++offWindowThread;
            shownLink = link.text;
        };
        hooks.enableContactActions = [this](bool) {
            if (std::this_thread::get_id() != windowThread)
                ++offWindowThread;
        };
    }

    void SignIn() { SessionFixture::SignIn(accountA); }

    const std::thread::id windowThread = std::this_thread::get_id();
    std::atomic<int> offWindowThread{0};
};

// Each after-send choice alone: the message goes through the real worker, and what the worker
// has the window do afterwards happens on the window thread.
TEST_F(ControllerWithWorker, EachAfterSendChoiceRunsItsPartOnTheWindowThread) {
    SignIn();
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
        ASSERT_TRUE(RunWindowUntil([&] { return !g.restartResend; })) << chosen;
        ASSERT_TRUE(RunWindowUntil([&] { return !g.syncRequested && g.windowRequest == 0; }));
        port.RunQueuedTasks();

        EXPECT_EQ(ArchivedCount(), archived + (chosen == 0 ? 1 : 0)) << chosen;
        EXPECT_EQ(port.Text(TNOdesilanaZprava::kTextBox), chosen == 1 ? "" : text) << chosen;
        EXPECT_EQ(port.Text(TNOdesilanaZprava::kRecipientBox), chosen == 2 ? "" : "608111222")
            << chosen;
        if (chosen == 2) {
            EXPECT_EQ(shownLink, Cz("[Nový kontakt]").str());
        }
    }
    EXPECT_EQ(offWindowThread, 0);
    EXPECT_TRUE(boxes.messages.empty());
}

} // namespace
