/*
 * Exercises the send command from Send through the worker to the post-send handling. Each fixture
 * builds a SendCommandWorld and points its secure API address at either a real service account or
 * a loopback server that can hold replies. It starts the worker, composes a message and calls
 * Send, then waits for the post-send handling. The tests then check the progress lines, the
 * service outbox, the archive, the sounds and the calls made on the UI port. The worker must be
 * started before Send for anything to go out, and each TearDown stops it.
 */
#include "tests/sending/SendCommandTestSupport.h"
#include "tests/sending/ServiceAccountTest.h"
#include "tests/support/ServiceFixture.h"

#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Progress lines every send shows before its outcome is known; each test appends the outcome lines
// with Then.
const Lines kUnderWay{"Diakritika z textu odstraněna.", "Zahajuji odesílání zprávy...",
                      "Odesílám SMS..."};
// Lines a refusal adds before the service's own explanation, which follows as the next line.
const Lines kRefusal{"Neodesláno! Při odesílání zprávy došlo k chybě",
                     "Zkontrolujte, že máte dostatečný kredit a správné telefonní číslo příjemce.",
                     "Výpis chyby:"};

// Takes the first list by value, so a shared constant such as kUnderWay is never changed;
// Then(kUnderWay, {x}) gives four lines.
Lines Then(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// The failure path of the post-send handling: the cancel button off, the bar with "Zpět na psaní
// SMS" shown and focused, nothing archived and the compose page as it was.
void ExpectFailurePath(const SendCommandWorld& s) {
    // Sound order on failure; the success test expects {3, 1}, so only the second sound tells the
    // two paths apart.
    EXPECT_EQ(s.Sounds(), (std::vector<long long>{3, 2}));
    EXPECT_EQ(s.w.port.EnabledOf("btn1ZrusitOdesilaniSMS"), false);
    EXPECT_EQ(s.w.port.VisibleOf("p1Tlacitka"), true);
    // Asserted before indexing, so an empty call list stops the helper instead of reading element
    // 0.
    ASSERT_EQ(s.w.port.CallsOf("SetFocus").size(), 1u);
    EXPECT_EQ(s.w.port.CallsOf("SetFocus")[0].control, "btn1Zpet");
    EXPECT_EQ(s.w.archive.count(), 0);
    // No confirmation countdown is started, unlike the success path, which starts timerOdeslano.
    EXPECT_EQ(s.w.port.CallsOf("StartTimer").size(), 0u);
    EXPECT_FALSE(s.w.zprava.IsPending());
    EXPECT_FALSE(s.w.g.restartResend);
}

// Messages go out through the running worker to the real service.
class WorkerSendsToService : public ServiceAccountTest {
protected:
    void SetUp() override {
        ServiceAccountTest::SetUp();
        // Returns when the base class could not prepare the account, so no worker is started
        // against an unset address.
        if (HasFatalFailure())
            return;
        s.w.ctx.service.apiUrlSecure = ApiUrl();
        // Credit 50000 and price 120 let the success test expect 50000 - 120 = 49880 afterwards.
        s.w.g.credit = 50000;
        s.w.g.messagePrice = 120;
        s.sending->StartWorker();
    }
    void TearDown() override {
        // The worker is stopped before the base tears down the account, so no send is still
        // running against it.
        s.sending->StopWorker();
        ServiceAccountTest::TearDown();
    }

    SendCommandWorld s;
};

TEST_F(WorkerSendsToService, ComposedMessageReachesTheOutboxAndIsArchived) {
    // Counted first because the real account's outbox may already hold messages; only the growth
    // by one is checked.
    const std::size_t before = service->ListOutbox().size();
    s.Compose("+420 777.123.456", "Příliš žluťoučký kůň", true, true, true);

    // Send starts the exchange and WaitForPostSend waits for its outcome; the checks below run
    // only after both succeed.
    ASSERT_TRUE(s.sending->Send());
    ASSERT_TRUE(s.WaitForPostSend());

    // The number arrives with spaces and dots removed and the text without diacritics, while the
    // archive below keeps the text as typed.
    EXPECT_EQ(s.w.ProgressLines(), Then(kUnderWay, {"Zpráva byla úspěšně odeslána."}));
    const std::vector<OutboxEntry> outbox = service->ListOutbox();
    ASSERT_EQ(outbox.size(), before + 1);
    EXPECT_EQ(outbox.back().recipient, "777123456");
    EXPECT_EQ(outbox.back().text, "Prilis zlutoucky kun");
    EXPECT_EQ(outbox.back().account, "jana@example.cz");

    // The progress page showed the recipient and the gate before the hand-over.
    EXPECT_EQ(s.w.port.TextOf("label1Prijemce"), "+420 777123456");
    EXPECT_EQ(s.w.port.TextOf("label1Brana"), s.w.gates.NameAt(1).str());
    // Exactly one page switch, to the progress page, is made during the send.
    const std::vector<PortCall> pages = s.w.port.CallsOf("SelectPage");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].control, "gDesk");
    EXPECT_EQ(pages[0].text, "PrubehOdesilani");

    // The success path: archived as typed, text and number cleared, the confirmation countdown.
    {
        // The archive is read while holding its lock, and the lock is held across all three entry
        // checks.
        const auto lock = s.w.archive.lock();
        ASSERT_EQ(s.w.archive.count(), 1);
        EXPECT_EQ(ToUtf8(s.w.archive[0].text.str()), "Příliš žluťoučký kůň");
        EXPECT_EQ(s.w.archive[0].number.str(), "777123456");
        EXPECT_EQ(s.w.archive[0].gateId, 4);
    }
    EXPECT_TRUE(std::filesystem::exists(s.w.archive.files().current));
    EXPECT_EQ(s.w.port.TextOf(TNOdesilanaZprava::kTextBox), "");
    // The recipient is the controller's to clear, on the window thread: its turn comes when the
    // window runs its queue.
    EXPECT_EQ(s.recipientClearedElsewhere, 0);
    EXPECT_EQ(s.recipientCleared, 0);
    // Exactly one task was queued for the window thread, and running it clears the recipient once.
    EXPECT_EQ(s.w.port.RunQueuedTasks(), 1);
    EXPECT_EQ(s.recipientCleared, 1);
    EXPECT_EQ(s.Sounds(), (std::vector<long long>{3, 1}));
    EXPECT_EQ(s.w.port.VisibleOf("p0Odeslano"), true);
    const std::vector<PortCall> timers = s.w.port.CallsOf("StartTimer");
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].control, "timerOdeslano");
    EXPECT_EQ(timers[0].first, 1);
    EXPECT_FALSE(s.w.g.restartResend);
    EXPECT_FALSE(s.w.zprava.IsPending());

    // The credit follows, and the next clock tick shows it once.
    EXPECT_EQ(s.w.g.credit, 50000 - 120);
    EXPECT_TRUE(s.w.g.creditChanged);
    // The first tick shows the new credit and clears creditChanged, so the second tick shows
    // nothing and creditShown stays 1.
    s.sending->ClockTick();
    s.sending->ClockTick();
    EXPECT_EQ(s.creditShown, 1);
    EXPECT_FALSE(s.w.g.creditChanged);
}

TEST_F(WorkerSendsToService, RefusalTakesTheFailurePath) {
    const std::size_t before = service->ListOutbox().size();
    // A wrong password makes the service refuse; its explanation becomes the line after "Výpis
    // chyby:".
    s.w.g.password.Set(TNString("wrong password"));
    s.Compose("777123456", "Ahoj");

    ASSERT_TRUE(s.sending->Send());
    ASSERT_TRUE(s.WaitForPostSend());

    EXPECT_EQ(s.w.ProgressLines(), Then(Then(kUnderWay, kRefusal), {"Neplatný e-mail nebo heslo.",
                                                                    "Zpráva NEBYLA odeslána!"}));
    EXPECT_EQ(service->ListOutbox().size(), before);
    ExpectFailurePath(s);
    // The text stays for another try.
    EXPECT_EQ(s.w.port.TextOf(TNOdesilanaZprava::kTextBox), "Ahoj");
    // A refused message costs nothing: the credit stays at 50000.
    EXPECT_EQ(s.w.g.credit, 50000);
}

// Replies the service does not give by itself, from a loopback server that can hold them.
class WorkerReplies : public HeldReplyTest {
protected:
    void SetUp() override {
        HeldReplyTest::SetUp();
        // The worker is not started here; each test starts it after Serve, so the address is
        // already set when the first send runs.
        s.w.g.credit = 50000;
        s.w.g.messagePrice = 120;
    }
    void TearDown() override { s.sending->StopWorker(); }
    // Replaces any earlier server with a new one holding these replies, and points the secure
    // address at its API path.
    void Serve(std::vector<std::string> replies) {
        server = std::make_unique<HeldReplyServer>(std::move(replies));
        ASSERT_TRUE(server->ok());
        s.w.ctx.service.apiUrlSecure = server->Url("/api/api-dorin09.php");
    }

    SendCommandWorld s;
};

TEST_F(WorkerReplies, ConnectionFailureReturnsZero) {
    // Starts a server only to learn a valid address, then destroys it, so nothing answers there
    // and the exchange fails to connect.
    Serve({});
    const std::string closed = server->Url("/api/api-dorin09.php");
    server.reset();
    s.w.ctx.service.apiUrlSecure = closed;
    s.sending->StartWorker();
    s.Compose("777123456", "Ahoj");

    ASSERT_TRUE(s.sending->Send());
    ASSERT_TRUE(s.WaitForPostSend());

    EXPECT_EQ(s.w.ProgressLines(), Then(kUnderWay, {"Neodesláno! Chyba spojení ze serverem.",
                                                    "Ukončuji odesílání. Odešlete SMS znovu.",
                                                    "Zpráva NEBYLA odeslána!"}));
    ExpectFailurePath(s);
}

TEST_F(WorkerReplies, CancelWhileTheReplyIsOutstanding) {
    // The single canned reply accepts the message and reports credit 12345.
    Serve({"<result>OK</result><credit>12345</credit>"});
    // HoldFrom(1) holds back replies, so the request stays outstanding until Release.
    server->HoldFrom(1);
    s.sending->StartWorker();
    s.Compose("777123456", "Ahoj");

    ASSERT_TRUE(s.sending->Send());
    // Waiting for the request ensures that Cancel arrives while the reply is outstanding, not
    // before the request is sent.
    ASSERT_TRUE(server->WaitForRequests(1));
    s.sending->Cancel();
    // The previous message is still being wound up: a new one is not built over it.
    EXPECT_FALSE(s.sending->Send());
    server->Release();
    ASSERT_TRUE(s.WaitForPostSend());

    // The service's success line comes after the cancel command, yet the user's cancellation
    // decides the outcome, which is the failure path.
    EXPECT_EQ(s.w.ProgressLines(),
              Then(kUnderWay,
                   {"Zadávám příkaz pro ukončení odesílání...", "Zpráva byla úspěšně odeslána.",
                    "Odesílání SMS bylo ukončeno uživatelem.", "Přerušeno uživatelem."}));
    ExpectFailurePath(s);
    // The service took the message, and its credit counts all the same.
    EXPECT_EQ(s.w.g.credit, 12345);
    EXPECT_EQ(server->Requests().size(), 1u);
}

TEST_F(WorkerReplies, CrashedWorkerIsReplacedAndSendsThePendingMessage) {
    Serve({"<result>OK</result><credit>777</credit>"});
    // Counts calls to the idle check, so only the first call throws.
    std::atomic<int> idleChecks{0};
    // The update's idle check throws on the first turn, before anyone has signed in.
    TNSendCommand::Hooks hooks;
    hooks.idleUpdateCheck = [&idleChecks] {
        if (idleChecks++ == 0)
            throw std::runtime_error("broken update check");
    };
    // Builds a new command with these hooks, and with a clock that reads now, in place of the
    // fixture's one.
    s.sending = std::make_unique<TNSendCommand>(s.w.ctx, s.w.zprava, std::move(hooks),
                                                [this] { return s.now.load(); });
    s.w.g.loggedIn = 0;
    s.sending->StartWorker();
    s.Compose("777123456", "Ahoj");
    ASSERT_TRUE(s.sending->Send());

    // Polls every 5 ms, for up to 10 s, until the worker reports the crash.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!s.w.g.workerCrashed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(s.w.g.workerCrashed);
    EXPECT_FALSE(s.sending->workerRunning());
    // The message survives the crash as pending, and the server has not yet received a request.
    EXPECT_TRUE(s.w.zprava.IsPending());
    EXPECT_EQ(server->Requests().size(), 0u);

    // After signing in, one clock tick replaces the crashed worker and clears the flag; the new
    // worker then sends the pending message.
    s.w.g.loggedIn = 1;
    s.sending->ClockTick();
    EXPECT_FALSE(s.w.g.workerCrashed);
    ASSERT_TRUE(s.WaitForPostSend());
    EXPECT_EQ(s.w.ProgressLines(), Then(kUnderWay, {"Zpráva byla úspěšně odeslána."}));
    // The credit comes from the reply: 777.
    EXPECT_EQ(s.w.g.credit, 777);
    EXPECT_TRUE(s.sending->workerRunning());
}

TEST_F(WorkerReplies, StopWhileTheReplyIsOutstandingReturnsPromptly) {
    // The reply is held, so StopWorker has to interrupt an exchange still in progress.
    Serve({"<result>OK</result>"});
    server->HoldFrom(1);
    s.sending->StartWorker();
    s.Compose("777123456", "Ahoj");
    ASSERT_TRUE(s.sending->Send());
    ASSERT_TRUE(server->WaitForRequests(1));

    const auto start = std::chrono::steady_clock::now();
    s.sending->StopWorker();
    const auto took = std::chrono::steady_clock::now() - start;
    // The server is released only after the stop time is measured, so the release cannot shorten
    // it.
    server->Release();

    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_FALSE(s.sending->workerRunning());
    EXPECT_TRUE(net::TransfersAborted());
    // The aborted exchange counts as no reply.
    const Lines lines = s.w.ProgressLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "Neodesláno! Chyba spojení ze serverem.");
}

} // namespace
