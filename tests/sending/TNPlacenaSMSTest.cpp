/*
 * Tests TNPlacenaSMS::SendPaid, the paid-account send, in two fixtures. PlacenaSmsService talks to
 * a real service account over HTTPS. PlacenaSmsReplies uses a loopback server with scripted or
 * held replies to cover answers, lost connections and timing the service does not produce on
 * demand. Each test fills a SendingWorld through HandOver and calls SendPaid with a credit
 * out-parameter. It then checks the SendResult, the credit, the progress lines and what reached
 * the outbox or the server. A cancel works through the message's pending flag, which SendPaid
 * checks both before issuing the request and after the reply.
 */
#include "tests/sending/SendingTestSupport.h"
#include "tests/sending/ServiceAccountTest.h"
#include "tests/support/ServiceFixture.h"

#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "sending/TNPlacenaSMS.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The three lines a send writes before its outcome, in this order. A cancel before the request
// stops after the first one, as CancelBeforeTheRequestSendsNothing expects.
const Lines kUnderWay{"Diakritika z textu odstraněna.", "Zahajuji odesílání zprávy...",
                      "Odesílám SMS..."};

// Appends the outcome lines to the common prefix, so each expectation lists only what differs; an
// empty argument yields the three prefix lines alone.
Lines UnderWayThen(const Lines& more) {
    Lines lines = kUnderWay;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// The message as the send command hands it over.
void HandOver(SendingWorld& w, const std::string& password, const std::string& text) {
    // The account name is read from setup and the password from the message, so tests vary the
    // password per call while the name stays fixed.
    w.setup.SetText("SmsUcet_Username", "jana@example.cz", TNSetupItem::kText8);
    w.zprava.number.Assign("777123456");
    w.zprava.text = Cz(text);
    w.zprava.accountPassword.Assign(password);
    w.zprava.gateId = TNGates::kServiceGate;
    // Pending must be set, or SendPaid stops before any request and returns kCancelled.
    w.zprava.SetPending(true);
}

// Against the real service: one account with credit, trusted through the service's CA file.
class PlacenaSmsService : public ServiceAccountTest {
protected:
    void SetUp() override {
        ServiceAccountTest::SetUp();
        // gtest skips the test body after a fatal failure in SetUp, so the URL is left unset only
        // for tests that will not run.
        if (HasFatalFailure())
            return;
        w.ctx.service.apiUrlSecure = ApiUrl();
    }

    SendingWorld w;
    TNPlacenaSMS client;
    // Out-parameter of SendPaid: it is overwritten with the reported credit, or with kNoCredit
    // when the reply carries none or the send fails.
    std::int32_t credit = 0;
};

TEST_F(PlacenaSmsService, SendLowersTheCreditAndQueuesThePlainText) {
    const std::size_t before = service->ListOutbox().size();
    HandOver(w, "Heslo123", "Příliš žluťoučký kůň");

    EXPECT_EQ(client.SendPaid(w.ctx, w.zprava, credit), SendResult::kSent);
    // The account starts at 50000 and each message costs 120, so one send leaves 49880 and the
    // second leaves 49760.
    EXPECT_EQ(credit, 50000 - 120);
    EXPECT_EQ(w.ProgressLines(), UnderWayThen({"Zpráva byla úspěšně odeslána."}));
    const std::vector<OutboxEntry> outbox = service->ListOutbox();
    ASSERT_EQ(outbox.size(), before + 1);
    EXPECT_EQ(outbox.back().channel, "kalvera");
    EXPECT_EQ(outbox.back().account, "jana@example.cz");
    EXPECT_EQ(outbox.back().recipient, "777123456");
    // The service receives the text with its diacritics removed, which matches the first progress
    // line.
    EXPECT_EQ(outbox.back().text, "Prilis zlutoucky kun");
    EXPECT_EQ(outbox.back().cost, 120);
    // The message keeps what the user typed, for the archive.
    EXPECT_EQ(ToUtf8(w.zprava.text.str()), "Příliš žluťoučký kůň");

    // The next send starts from the lowered credit.
    HandOver(w, "Heslo123", "Ahoj");
    EXPECT_EQ(client.SendPaid(w.ctx, w.zprava, credit), SendResult::kSent);
    EXPECT_EQ(credit, 50000 - 240);
}

TEST_F(PlacenaSmsService, RefusalWritesTheServicesReasonAndReturnsSix) {
    const std::size_t before = service->ListOutbox().size();
    HandOver(w, "wrong password", "Ahoj");

    // A wrong password makes the service refuse, and the credit is reset to kNoCredit rather than
    // kept from an earlier value.
    EXPECT_EQ(client.SendPaid(w.ctx, w.zprava, credit), SendResult::kRefused);
    EXPECT_EQ(credit, TNPlacenaSMS::kNoCredit);
    EXPECT_EQ(
        w.ProgressLines(),
        UnderWayThen({"Neodesláno! Při odesílání zprávy došlo k chybě",
                      "Zkontrolujte, že máte dostatečný kredit a správné telefonní číslo "
                      "příjemce.",
                      "Výpis chyby:", "Neplatný e-mail nebo heslo.", "Zpráva NEBYLA odeslána!"}));
    // A refused message must not add an outbox entry.
    EXPECT_EQ(service->ListOutbox().size(), before);
    // The log file holds the lines, and never the password.
    EXPECT_NE(w.LogFile().find("Výpis chyby:\r\n"), std::string::npos);
    EXPECT_EQ(w.LogFile().find("wrong password"), std::string::npos);
}

// Replies the service does not give on its own, from a loopback server of the test.
class PlacenaSmsReplies : public HeldReplyTest {
protected:
    // Passes the config member that the loopback server's URL replaces, and the path the client
    // must request; the request-target check below relies on this path.
    void Serve(std::vector<std::string> replies) {
        HeldReplyTest::Serve(std::move(replies), &TNServiceConfig::apiUrlSecure,
                             "/api/api-dorin09.php?AppID=15");
    }

    TNPlacenaSMS client;
    std::int32_t credit = 0;
};

TEST_F(PlacenaSmsReplies, BodyHasEveryFieldInOrderFormEncoded) {
    Serve({"<result>OK</result>"});
    // The password holds '+', a space, '&' and '=' to show that each is encoded instead of
    // splitting the form fields.
    HandOver(w, "Heslo+1 &=", "Příliš žluťoučký kůň");
    EXPECT_EQ(client.SendPaid(w.ctx, w.zprava, credit), SendResult::kSent);
    // A reply without a credit leaves the credit alone.
    EXPECT_EQ(credit, TNPlacenaSMS::kNoCredit);
    const std::vector<SeenRequest> requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/api-dorin09.php?AppID=15");
    // Fields come in a fixed order. Spaces become '+', while '@', '.', '+', '&' and '=' are
    // percent-encoded, and UserID and Sender are sent empty.
    EXPECT_EQ(requests[0].body, "ApiReq=send-sms&Recipient=777123456&Text=Prilis+zlutoucky+kun"
                                "&Email=jana%40example%2Ecz&UserID=&Pass=Heslo%2B1+%26%3D&Sender=");
}

TEST_F(PlacenaSmsReplies, OnlyAnExactOkIsAcceptance) {
    struct Case {
        const char* reply;
        std::int32_t result;
        std::int32_t credit;
        const char* lastRefusalLine; // nullptr for an accepted message
    };
    // Tag names match in any case, but the content must be exactly OK: 'ok' refuses. Credit may be
    // negative. A reply without a result tag refuses with an empty reason line, and an entity such
    // as &lt; is decoded in the reason shown.
    const Case cases[] = {
        {"<result>OK</result><credit>12345</credit>", SendResult::kSent, 12345, nullptr},
        {"<RESULT>OK</RESULT><Credit>-250</Credit>", SendResult::kSent, -250, nullptr},
        {"<result>ok</result><credit>12345</credit>", SendResult::kRefused, TNPlacenaSMS::kNoCredit,
         "ok"},
        {"<html>Service Unavailable</html>", SendResult::kRefused, TNPlacenaSMS::kNoCredit, ""},
        {"<result>Kredit &lt;0</result>", SendResult::kRefused, TNPlacenaSMS::kNoCredit,
         "Kredit <0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The world is reused across rows, so the previous row's progress lines are cleared before
        // each send.
        w.port.ClearProgressLines();
        Serve({c.reply});
        HandOver(w, "Heslo+1", "Ahoj");
        EXPECT_EQ(client.SendPaid(w.ctx, w.zprava, credit), c.result);
        EXPECT_EQ(credit, c.credit);
        const Lines lines = w.ProgressLines();
        if (c.lastRefusalLine == nullptr) {
            EXPECT_EQ(lines, UnderWayThen({"Zpráva byla úspěšně odeslána."}));
        } else {
            // A refusal gives three prefix lines, two general error lines, then the header, the
            // reason and the closing line: eight in all, so indexes 5 to 7 hold the tail.
            ASSERT_EQ(lines.size(), 8u);
            EXPECT_EQ(lines[5], "Výpis chyby:");
            EXPECT_EQ(lines[6], c.lastRefusalLine);
            EXPECT_EQ(lines[7], "Zpráva NEBYLA odeslána!");
        }
    }
}

TEST_F(PlacenaSmsReplies, NoConnectionReturnsZero) {
    // The server is started only to learn a URL on its port and is then destroyed, so the
    // connection to that URL is refused.
    Serve({});
    const std::string closed = server->Url("/api/api-dorin09.php");
    server.reset();
    w.ctx.service.apiUrlSecure = closed;
    HandOver(w, "Heslo+1", "Ahoj");

    // A connection failure is kNotSent, distinct from the kRefused of a service refusal.
    EXPECT_EQ(client.SendPaid(w.ctx, w.zprava, credit), SendResult::kNotSent);
    EXPECT_EQ(credit, TNPlacenaSMS::kNoCredit);
    EXPECT_EQ(w.ProgressLines(),
              UnderWayThen({"Neodesláno! Chyba spojení ze serverem.",
                            "Ukončuji odesílání. Odešlete SMS znovu.", "Zpráva NEBYLA odeslána!"}));
}

TEST_F(PlacenaSmsReplies, CancelWhileTheReplyIsOutstandingEndsAsCancelled) {
    Serve({"<result>OK</result><credit>12345</credit>"});
    // Holds the first request's reply, so SendPaid blocks mid-request until Release.
    server->HoldFrom(1);
    HandOver(w, "Heslo+1", "Ahoj");
    std::int32_t result = SendResult::kNoOutcome;
    // SendPaid runs on its own thread because it blocks on the held reply; result and credit are
    // read only after join.
    std::thread worker([&] { result = client.SendPaid(w.ctx, w.zprava, credit); });

    // Waiting for the request makes sure the cancel comes after the request was sent, not before
    // it.
    ASSERT_TRUE(server->WaitForRequests(1));
    // The cancel command of the progress page.
    w.zprava.AddProgressLine(w.ctx, Cz("Zadávám příkaz pro ukončení odesílání..."));
    w.zprava.SetPending(false);
    server->Release();
    worker.join();

    // The success line is still written, then the cancel line, and the result reports the cancel.
    EXPECT_EQ(result, SendResult::kCancelled);
    // The service took the message, and its credit still counts.
    EXPECT_EQ(credit, 12345);
    EXPECT_EQ(w.ProgressLines(), UnderWayThen({"Zadávám příkaz pro ukončení odesílání...",
                                               "Zpráva byla úspěšně odeslána.",
                                               "Odesílání SMS bylo ukončeno uživatelem."}));
}

TEST_F(PlacenaSmsReplies, CancelBeforeTheRequestSendsNothing) {
    Serve({"<result>OK</result>"});
    HandOver(w, "Heslo+1", "Ahoj");
    // Pending is cleared before the call, so SendPaid stops right after stripping the diacritics.
    w.zprava.SetPending(false);

    EXPECT_EQ(client.SendPaid(w.ctx, w.zprava, credit), SendResult::kCancelled);
    EXPECT_EQ(w.ProgressLines(),
              Lines({"Diakritika z textu odstraněna.", "Odesílání SMS bylo ukončeno uživatelem."}));
    // Nothing reached the server, so nothing was charged.
    EXPECT_TRUE(server->Requests().empty());
}

} // namespace
