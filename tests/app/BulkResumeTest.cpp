// A bulk run that the program left unfinished, taken up by the next instance: after the watchdog's
// restart in the middle of a run, and when the user declines to go on. The controller with its
// real worker; the SMSmanager API is a loopback server that records every request, so no number
// may appear in its log twice.
#include "tests/app/SessionFixture.h"
#include "tests/sending/SendingTestSupport.h"

#include "addressbook/TNGates.h"
#include "core/Win1250.h"
#include "sending/BulkJournal.h"
#include "sending/TNSMSmanager.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Mark = BulkJournal::Mark;

const std::vector<std::string> kNumbers{"777400001", "777400002", "777400003", "777400004",
                                        "777400005"};

class BulkResume : public SessionFixture {
protected:
    // The program as the next start finds it: its windows and worker anew over the same folders,
    // with the SMSmanager API at the recording server.
    void StartNextInstance(bool restarted) {
        controller.reset();
        objects.reset();
        g.workerStop = false;
        g.exitRequested = false;
        g.loggedIn = 0;
        g.session = 0;
        SessionFixture::SetUp();
        // What the start with the argument "restart" sets.
        g.restartResend = restarted;
        ctx().service.smsManagerApiBase = smsManager.Url("");
    }

    fs::path UnsentFile() { return TNSMSmanager::UnsentFilePath(ctx().dirs); }
    fs::path Journal() { return BulkJournal::PathBeside(UnsentFile()); }

    // How many requests each number got.
    std::map<std::string, int> Requested() const {
        std::map<std::string, int> requested;
        for (const SeenRequest& request : smsManager.Requests()) {
            const std::size_t at = request.target.find("&number=420");
            if (at != std::string::npos)
                ++requested[request.target.substr(at + 11, 9)];
        }
        return requested;
    }

    std::vector<std::string> BoxesTitled(const std::string& title) const {
        std::vector<std::string> texts;
        for (const platform::MessageRequest& box : boxes.messages)
            if (ToUtf8(box.title) == title)
                texts.push_back(ToUtf8(box.text));
        return texts;
    }

    HeldReplyServer smsManager{{"OK|1|1"}};
};

TEST_F(BulkResume, TheWatchdogsRestartOffersTheRunAgainAndNoNumberGetsItTwice) {
    ASSERT_TRUE(smsManager.ok());
    ASSERT_NO_FATAL_FAILURE(SignIn(accountA));
    ctx().service.smsManagerApiBase = smsManager.Url("");
    const std::size_t outboxBefore = service->ListOutbox().size();
    ASSERT_TRUE(Import(kNumbers));
    port.AnswerText(TNOdesilanaZprava::kTextBox, "Hromadna zprava");
    port.AnswerSelection(TNOdesilanaZprava::kGateBox,
                         objects->gates.PositionOf(TNGates::kSmsManagerCheap));
    // The third request waits for its reply, which never comes.
    smsManager.HoldFrom(3);
    ASSERT_TRUE(controller->Send());
    ASSERT_TRUE(smsManager.WaitForRequests(3));

    // The worker has been quiet for long: the watchdog restarts the program, which ends this
    // instance (its transfers cut off, its worker joined).
    ctx().setup.SetInt("PovolitAutomatickyRestart3", 1, TNSetupItem::kBool);
    objects->message.stallSeconds = 1000;
    controller->sending().ClockTick();
    ASSERT_EQ(port.CallsOf("RestartProgram").size(), 1u);
    EXPECT_EQ(port.CallsOf("RestartProgram")[0].text, "restart");
    controller->StopWorker();
    smsManager.Release();

    // The run is on record unfinished: two sent, the third uncertain, two never tried.
    const std::optional<BulkJournal::Run> cut = BulkJournal::Read(Journal());
    ASSERT_TRUE(cut.has_value());
    EXPECT_FALSE(cut->finished);
    EXPECT_EQ(cut->marks, (std::vector<Mark>{Mark::Sent, Mark::Sent, Mark::Uncertain, Mark::Untried,
                                             Mark::Untried}));

    // The new instance signs in, offers the run and goes on with it.
    StartNextInstance(true);
    boxes.messages.clear();
    boxes.answer = platform::MessageAnswer::Yes;
    ASSERT_EQ(TypeAndSignIn(accountA.email, accountA.password), TNLoginPage::Result::Accepted);
    ASSERT_TRUE(RunWindowUntil([&] {
        const std::optional<BulkJournal::Run> now = BulkJournal::Read(Journal());
        return now && now->finished && !controller->sending().InFlight();
    }));
    ASSERT_TRUE(Settle());

    const std::vector<std::string> offers = BoxesTitled("Hromadné odeslání");
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0], "Hromadné odeslání bylo přerušeno: odesláno 2 z 5, neodesláno 0, nejisté "
                         "1. Pokračovat?");
    // Only the uncertain number is left, and the summary says so rather than naming no numbers.
    const fs::path uncertainFile = TNSMSmanager::UncertainFilePath(UnsentFile());
    EXPECT_EQ(offers[1], "Odesláno 4 z 5. Nejistá čísla (1), u kterých není známo, zda zpráva "
                         "odešla, nebyla odeslána znovu; jsou uložena v souboru " +
                             uncertainFile.string() + ".");
    EXPECT_EQ(ReadFileOrEmpty(uncertainFile), "777400003\r\n");
    EXPECT_EQ(ReadFileOrEmpty(UnsentFile()), "");

    // Every number was asked for once: the uncertain one too, never again.
    const std::map<std::string, int> requested = Requested();
    for (const std::string& number : kNumbers) {
        const auto found = requested.find(number);
        EXPECT_EQ(found == requested.end() ? 0 : found->second, 1) << number;
    }
    EXPECT_EQ(smsManager.Requests().size(), kNumbers.size());
    // The restart's own resend of the compose page's message did not come on top of the run.
    EXPECT_FALSE(g.restartResend);
    EXPECT_EQ(service->ListOutbox().size(), outboxBefore);
}

TEST_F(BulkResume, ADeclinedRunFilesTheNumbersItDidNotReachAndSaysWhere) {
    ASSERT_TRUE(smsManager.ok());
    ASSERT_NO_FATAL_FAILURE(SignIn(accountA));
    // A run cut short: the first went, the second was refused, the third's reply never came.
    BulkJournal::Run run;
    run.user = ctx().dirs.userKey();
    run.gateId = TNGates::kSmsManagerCheap;
    run.text = TNString("Prerusena zprava");
    for (const std::string& number : kNumbers)
        run.numbers.emplace_back(number);
    BulkJournal journal;
    ASSERT_TRUE(journal.Begin(Journal(), run));
    journal.Trying(0);
    journal.Sent(0);
    journal.Trying(1);
    journal.Failed(1);
    journal.Trying(2);

    StartNextInstance(false);
    boxes.messages.clear();
    boxes.answer = platform::MessageAnswer::No;
    ASSERT_EQ(TypeAndSignIn(accountA.email, accountA.password), TNLoginPage::Result::Accepted);

    const std::vector<std::string> told = BoxesTitled("Hromadné odeslání");
    ASSERT_EQ(told.size(), 2u);
    const fs::path uncertainFile = TNSMSmanager::UncertainFilePath(UnsentFile());
    EXPECT_EQ(told[1], "Odesláno 1 z 5. Neodeslaná čísla (3) jsou uložena v souboru " +
                           UnsentFile().string() +
                           "\nNejistá čísla (1), u kterých není známo, zda zpráva odešla, nebyla "
                           "odeslána znovu; jsou uložena v souboru " +
                           uncertainFile.string() + ".");
    // The refused number and the two never tried, in the list's order; the uncertain one apart,
    // so that importing the file again cannot send to it a second time.
    EXPECT_EQ(ReadFileOrEmpty(UnsentFile()), "777400002\r\n777400004\r\n777400005\r\n");
    EXPECT_EQ(ReadFileOrEmpty(uncertainFile), "777400003\r\n");
    const std::optional<BulkJournal::Run> closed = BulkJournal::Read(Journal());
    ASSERT_TRUE(closed.has_value());
    EXPECT_TRUE(closed->finished);
    EXPECT_TRUE(smsManager.Requests().empty());
}

} // namespace
