/*
 * Tests the send command. The checks that Send makes before handing a message over can stop it,
 * and the hand-over then plays a sound, stops the countdown timer and opens the progress page. The
 * worker thread dispatches a message for a gate without a client to the failure path. A clock-tick
 * watchdog counts the quiet seconds of a pending message and then restarts the program or shows a
 * notice, depending on the automatic-restart setting. SendCommandWorld supplies a recording port,
 * a controllable clock and the sending object, and RecordedMessages captures the message boxes.
 */
#include "tests/sending/SendCommandTestSupport.h"

#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "platform/Messages.h"
#include "tests/support/RecordedMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SendCommand : public ::testing::Test {
protected:
    // A message handed over whose last progress line came now.
    void HandOverQuietMessage() {
        s.w.zprava.SetPending(true);
        // The fresh progress line starts the quiet-second count from the current clock value.
        s.w.zprava.AddProgressLine(s.w.ctx, Cz("Odesílám SMS..."));
    }
    void AutomaticRestart(bool allowed) {
        s.w.setup.SetInt("PovolitAutomatickyRestart3", allowed ? 1 : 0, TNSetupItem::kBool);
    }
    // One clock tick per second of the controllable clock.
    void TickSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            // The clock moves before each tick, so every tick sees one more second since the last
            // progress line.
            ++s.now;
            s.sending->ClockTick();
        }
    }

    RecordedMessages boxes;
    SendCommandWorld s;
};

TEST_F(SendCommand, ChecksBeforeTheBuildStopTheCommand) {
    struct Case {
        const char* name;
        const char* text;
        std::int32_t credit;
        std::int32_t unlimited;
        bool sent;
        bool creditPage;
        bool emptyTextBox;
    };
    const std::string text200(200, 'a'); // two messages at 120 each: 240
    // 239 is one short of 2 x 120, so the credit page opens, and 240 passes exactly. Unlimited
    // messages skip the credit check. An empty text fails even with the invalid number "12", so
    // the text check comes before the number check.
    const Case cases[] = {
        {"empty text, even with a wrong number", "", 50000, 0, false, false, true},
        {"credit short of two messages", text200.c_str(), 239, 0, false, true, false},
        {"credit for exactly two messages", text200.c_str(), 240, 0, true, false, false},
        {"unlimited messages need no credit", text200.c_str(), 0, 1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world per row keeps pending state and recorded port calls apart, while the
        // shared message boxes are cleared by hand.
        SendCommandWorld world;
        world.w.g.messagePrice = 120;
        world.w.g.credit = c.credit;
        world.w.g.unlimitedMessages = c.unlimited;
        world.Compose(c.emptyTextBox ? "12" : "777123456", c.text);
        boxes.messages.clear();

        EXPECT_EQ(world.sending->Send(), c.sent);
        EXPECT_EQ(world.w.zprava.IsPending(), c.sent);
        EXPECT_EQ(world.w.port.Count("OpenDialogPage"), c.creditPage ? 1 : 0);
        EXPECT_EQ(world.w.port.Count("ClearProgressLines"), c.sent ? 1 : 0);
        if (c.emptyTextBox) {
            ASSERT_EQ(boxes.messages.size(), 1u);
            EXPECT_EQ(ToUtf8(boxes.messages[0].text),
                      "Zprávu nelze odeslat, protože není zadán text zprávy!");
            EXPECT_EQ(boxes.messages[0].icon, platform::MessageIcon::Error);
        } else {
            EXPECT_TRUE(boxes.messages.empty());
        }
        world.w.zprava.SetPending(false);
    }
}

TEST_F(SendCommand, HandsOverWithSoundAndProgressPageAndStoppedCountdown) {
    s.w.g.credit = 50000;
    // The number is typed with spaces, and the recipient box must hold it without them.
    s.Compose("777 123 456", "Ahoj");
    ASSERT_TRUE(s.sending->Send());

    EXPECT_TRUE(s.w.zprava.IsPending());
    // Sound 3 marks a successful hand-over, and the refused dispatch below plays sound 2.
    EXPECT_EQ(s.Sounds(), std::vector<long long>{3});
    ASSERT_EQ(s.w.port.CallsOf("StopTimer").size(), 1u);
    EXPECT_EQ(s.w.port.CallsOf("StopTimer")[0].control, "timerOdeslano");
    EXPECT_EQ(s.w.port.TextOf(TNOdesilanaZprava::kRecipientBox), "777123456");
    // The page comes last: the worker may take the message from then on.
    const std::vector<std::string> operations = s.w.port.Operations();
    ASSERT_FALSE(operations.empty());
    EXPECT_EQ(operations.back(), "SelectPage");
}

TEST_F(SendCommand, GateWithoutClientIsRefusedByTheDispatchFourLines) {
    // Only the worker dispatches; a message for gate 1 gets the four lines and the failure path.
    s.w.g.credit = 50000;
    s.w.zprava.gateId = 1;
    s.w.zprava.number.Assign("777123456");
    s.w.zprava.text.Assign("Ahoj");
    net::AllowTransfers();
    s.sending->StartWorker();
    s.w.zprava.SetPending(true);
    // Pending is set before the wake, so the worker finds the message; WaitForPostSend blocks
    // until the worker has handled it.
    s.sending->WakeWorker();
    ASSERT_TRUE(s.WaitForPostSend());
    s.sending->StopWorker();

    EXPECT_EQ(s.w.ProgressLines(),
              (std::vector<std::string>{
                  "SMS nelze odeslat!",
                  "Zvolenou kombinaci mezinárodní předvolby a operátora neumí program zpracovat.",
                  "Zvolte jiné nastavení příjemce.",
                  "Pokud jste si svou volbou příjemce jisti, kontaktujte nás."}));
    EXPECT_EQ(s.Sounds(), std::vector<long long>{2});
    EXPECT_FALSE(s.w.zprava.IsPending());
}

TEST_F(SendCommand, StalledSendRestartsTheProgramAfter120QuietTicks) {
    AutomaticRestart(true);
    HandOverQuietMessage();

    // The first three seconds after a line do not count.
    TickSeconds(3);
    EXPECT_EQ(s.w.zprava.stallSeconds, 0);
    // After 3 grace ticks, 119 counted ticks bring the count to 119, one short of the limit.
    TickSeconds(119);
    EXPECT_EQ(s.w.zprava.stallSeconds, 119);
    EXPECT_EQ(s.w.port.Count("RestartProgram"), 0);
    EXPECT_FALSE(s.w.g.workerStop);

    TickSeconds(1);
    ASSERT_EQ(s.w.port.CallsOf("RestartProgram").size(), 1u);
    EXPECT_EQ(s.w.port.CallsOf("RestartProgram")[0].text, "restart");
    EXPECT_TRUE(s.w.g.workerStop);
    // The restart also stops the worker and asks the program to exit, with no message box shown.
    EXPECT_TRUE(s.w.g.exitRequested);
    EXPECT_TRUE(boxes.messages.empty());
}

TEST_F(SendCommand, StalledSendShowsTheNoticeAndCountsAgainAfterIt) {
    AutomaticRestart(false);
    HandOverQuietMessage();

    // 3 grace ticks and 120 counted ones show the notice instead of a restart, and then the count
    // and the notice flag are reset.
    TickSeconds(3 + 120);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(ToUtf8(boxes.messages[0].title), "Pravděpodobné selhání aplikace!");
    EXPECT_EQ(ToUtf8(boxes.messages[0].text).rfind("Vážený uživateli!\nProces odesílání", 0), 0u);
    EXPECT_EQ(s.w.zprava.stallSeconds, 0);
    EXPECT_FALSE(s.w.zprava.stallNoticeShown);
    EXPECT_EQ(s.w.port.Count("RestartProgram"), 0);
    EXPECT_FALSE(s.w.g.workerStop);

    // Another 120 quiet ticks bring it back; a progress line on the way starts the count anew.
    TickSeconds(60);
    // A line after 60 counted ticks resets the count; 3 grace ticks and 119 more are still one
    // short, and the next tick shows the second notice.
    s.w.zprava.AddProgressLine(s.w.ctx, Cz("Zpráva byla úspěšně odeslána."));
    TickSeconds(3 + 119);
    EXPECT_EQ(boxes.messages.size(), 1u);
    TickSeconds(1);
    EXPECT_EQ(boxes.messages.size(), 2u);
}

TEST_F(SendCommand, NothingCountsWhileNoMessageIsPending) {
    AutomaticRestart(true);
    HandOverQuietMessage();
    // Cancel clears the pending message and adds the cancel line, so 300 ticks count nothing.
    s.sending->Cancel();
    TickSeconds(300);
    EXPECT_EQ(s.w.zprava.stallSeconds, 0);
    EXPECT_EQ(s.w.port.Count("RestartProgram"), 0);
    EXPECT_EQ(s.w.ProgressLines().back(), "Zadávám příkaz pro ukončení odesílání...");
}

} // namespace
