/*
 * Tests the SendHigh and SendLowCost paths of TNSMSmanager. Each sends one GET per recipient,
 * either to the message's single number or to each number imported from a file. SmsManagerService
 * uses a real service account created once per suite and shared through a static pointer, and
 * checks the outbox, the sender and tier rules, and a bulk run that goes past a failing number.
 * SmsManagerReplies uses a loopback server with scripted and held replies to cover unknown
 * replies, cancels during a run and connection reuse. A run rewrites the unsent file with the
 * numbers that did not go out, and leaves it empty when all were sent.
 */
#include "tests/sending/SendingTestSupport.h"
#include "tests/support/ServiceFixture.h"

#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "sending/TNSMSmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Tier = TNSMSmanager::Tier;

// Registered as the account's sender in SetUpTestSuite and also used as the setup value in the
// tests.
constexpr const char* kSender = "420777000111";

// The message as the send command hands it over for a gate of SMSmanager.
void HandOver(SendingWorld& w, const std::string& number, const std::string& text) {
    // An empty number, used after an import, makes the send go through the imported list instead.
    w.zprava.number.Assign(number);
    w.zprava.text = Cz(text);
    w.zprava.SetPending(true);
}

void SignIn(SendingWorld& w, const std::string& user, const std::string& password) {
    w.setup.SetText("SMSmanagerLogin", user, TNSetupItem::kText8);
    w.setup.SetText("SMSmanagerPass", password, TNSetupItem::kText8);
}

// Lets table rows choose the tier without repeating the send call.
std::int32_t Send(TNSMSmanager& client, SendingWorld& w, Tier tier) {
    return tier == Tier::High ? client.SendHigh(w.ctx, w.zprava)
                              : client.SendLowCost(w.ctx, w.zprava);
}

// Against the real service's SMSmanager API.
class SmsManagerService : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The service and the account are created once for the whole suite. A failure here stops
        // the suite's setup, and each SetUp checks the pointer again.
        service = std::make_unique<ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->error();
        ASSERT_TRUE(service->AddSmsManagerAccount("firma", "Heslo123", 20000, 150, 90, {kSender}));
    }
    static void TearDownTestSuite() { service.reset(); }

    void SetUp() override {
        ASSERT_TRUE(service && service->ok());
        // Trusts the fixture's CA for HTTPS and allows transfers; TearDown resets the
        // configuration so that later suites start without it.
        net::Configure({service->caCertificate().string(), false});
        net::AllowTransfers();
        w.ctx.service.smsManagerApiBase = service->smsManagerUrl();
        SignIn(w, "firma", "Heslo123");
    }
    void TearDown() override { net::Configure({}); }

    // The outbox entries that came after the first `skip`.
    static std::vector<OutboxEntry> NewEntries(std::size_t skip) {
        std::vector<OutboxEntry> entries = service->ListOutbox();
        // The outbox only grows, so the entries after the count taken before a send are the ones
        // that send produced.
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(skip));
        return entries;
    }

    static std::unique_ptr<ServiceFixture> service;
    SendingWorld w;
    TNSMSmanager client;
};

// Static member definition: the pointer outlives single tests and is reset in TearDownTestSuite.
std::unique_ptr<ServiceFixture> SmsManagerService::service;

TEST_F(SmsManagerService, SingleMessageGoesOutAndLeavesAnEmptyUnsentFile) {
    const std::size_t before = service->ListOutbox().size();
    // The stale content shows that a fully successful send truncates the file instead of keeping
    // old numbers.
    std::ofstream(w.UnsentFile()) << "from an earlier run\r\n";
    HandOver(w, "777123456", "Příliš žluťoučký kůň");

    EXPECT_EQ(client.SendLowCost(w.ctx, w.zprava), SendResult::kSent);
    // A single-number send has no [i/n] counter, unlike a bulk run.
    EXPECT_EQ(w.ProgressLines(),
              Lines({"Odesílám SMS na číslo 777123456...", "Zpráva byla úspěšně odeslána."}));
    const std::vector<OutboxEntry> sent = NewEntries(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channel, "smsmanager");
    EXPECT_EQ(sent[0].account, "firma");
    // The outbox shows the number with the 420 prefix that SendUrl adds.
    EXPECT_EQ(sent[0].recipient, "420777123456");
    EXPECT_EQ(sent[0].tier, "lowcost");
    EXPECT_EQ(sent[0].text, "Prilis zlutoucky kun");
    ASSERT_TRUE(std::filesystem::exists(w.UnsentFile()));
    EXPECT_EQ(TempFolder::ReadFile(w.UnsentFile()), "");
}

TEST_F(SmsManagerService, SenderGoesOnlyWithTheHighTierWhenChosen) {
    struct Case {
        Tier tier;
        int senderId;
        const char* sender;
        const char* tierName;
        const char* expectedSender;
    };
    // A sender is expected only for High with SenderID 1 and a non-empty sender text.
    const Case cases[] = {
        {Tier::High, 1, kSender, "high", kSender},
        {Tier::High, 0, kSender, "high", ""},
        {Tier::High, 1, "", "high", ""},
        // The service refuses a sender on this tier, so a sent message proves none was sent.
        {Tier::LowCost, 1, kSender, "lowcost", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tierName) + " " + std::to_string(c.senderId) + " " + c.sender);
        const std::size_t before = service->ListOutbox().size();
        w.setup.SetText("SMSmanagerSender", c.sender, TNSetupItem::kText8);
        w.setup.SetInt("SMSmanagerSenderID", c.senderId, TNSetupItem::kSmallInt);
        HandOver(w, "777123456", "Ahoj");
        // An ASSERT inside the loop ends the whole test, so later rows never run on a broken
        // state.
        ASSERT_EQ(Send(client, w, c.tier), SendResult::kSent);
        const std::vector<OutboxEntry> sent = NewEntries(before);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].tier, c.tierName);
        EXPECT_EQ(sent[0].sender, c.expectedSender);
    }
}

TEST_F(SmsManagerService, WrongPasswordFailsWithCode103) {
    SignIn(w, "firma", "wrong");
    HandOver(w, "777123456", "Ahoj");
    // A service error is returned as its own code, here 103, rather than as a SendResult constant.
    EXPECT_EQ(client.SendHigh(w.ctx, w.zprava), 103);
    EXPECT_EQ(
        w.ProgressLines(),
        Lines({"Odesílám SMS na číslo 777123456...", "Neodesláno! Došlo k chybě číslo 103.",
               "Text chyby: Neplatné uživatelské jméno nebo heslo.", "Zpráva NEBYLA odeslána!"}));
    // Neither the password nor its digest reaches the log.
    EXPECT_EQ(w.LogFile().find("wrong"), std::string::npos);
    // Sha1Hex takes a pointer and a length; 5 is the length of "wrong".
    EXPECT_EQ(w.LogFile().find(TNCommon::Sha1Hex("wrong", 5)), std::string::npos);
}

TEST_F(SmsManagerService, BulkRunGoesOnPastAFailedNumberAndFilesIt) {
    const std::size_t before = service->ListOutbox().size();
    // The middle number is too short to be valid, so the service answers it with code 201.
    w.folder.Write("numbers.txt", "777123456\r\n12345\r\n777123457\r\n");
    ASSERT_EQ(w.import.ImportFile(w.folder / "numbers.txt"), TNImport::kImported);
    HandOver(w, "", "Ahoj");

    // Two of the three numbers sent gives kPartlySent, and the failure does not stop the third
    // number.
    EXPECT_EQ(client.SendLowCost(w.ctx, w.zprava), SendResult::kPartlySent);
    EXPECT_EQ(w.ProgressLines(),
              Lines({"[1/3]Odesílám SMS na číslo 777123456...", "Zpráva byla úspěšně odeslána.",
                     "[2/3]Odesílám SMS na číslo 12345...", "Neodesláno! Došlo k chybě číslo 201.",
                     "Text chyby: Žádná platná telefonní čísla v požadavku.",
                     "[3/3]Odesílám SMS na číslo 777123457...", "Zpráva byla úspěšně odeslána.",
                     "Odesláno 2 z 3. Neodeslaná čísla (1) jsou uložena v souboru " +
                         w.UnsentFile().string()}));
    // Only the failed number is filed, with a CRLF line end.
    EXPECT_EQ(TempFolder::ReadFile(w.UnsentFile()), "12345\r\n");
    const std::vector<OutboxEntry> sent = NewEntries(before);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].recipient, "420777123456");
    EXPECT_EQ(sent[1].recipient, "420777123457");
}

// Replies and timing the real service does not give, from a loopback server of the test.
class SmsManagerReplies : public HeldReplyTest {
protected:
    void SetUp() override {
        HeldReplyTest::SetUp();
        // ErrorText reads this address for codes of 900 and above, as the 905 row checks.
        w.ctx.service.smsManagerSupport = "podpora@smsmanager.test";
        SignIn(w, "firma", "Heslo123");
    }

    void Serve(std::vector<std::string> replies) {
        // The empty path makes the server's URL the API base itself, so requests arrive at
        // /Send?....
        HeldReplyTest::Serve(std::move(replies), &TNServiceConfig::smsManagerApiBase, "");
    }

    TNSMSmanager client;
};

TEST_F(SmsManagerReplies, RepliesOfNoKnownFormFailWithTheDocument) {
    const Lines unknown{"Neodesláno! Došlo k neznámé chybě. Výpis chyby:"};
    struct Case {
        const char* reply;
        std::int32_t result;
        Lines lines; // after the sending line
    };
    // Codes 0 and 1 are not returned as the result: those replies give kNotSent and also dump the
    // raw reply. A code such as 905 is returned as it is, without the dump. Any reply that matches
    // neither form dumps the raw document.
    const Case cases[] = {
        {"OK|1234|1", SendResult::kSent, {"Zpráva byla úspěšně odeslána."}},
        {"ok|", SendResult::kNotSent, {unknown[0], "ok|", "Zpráva NEBYLA odeslána!"}},
        {"ERROR|x",
         SendResult::kNotSent,
         {"Neodesláno! Došlo k chybě číslo 0.", "Text chyby: NEZNÁMÁ CHYBA.", unknown[0], "ERROR|x",
          "Zpráva NEBYLA odeslána!"}},
        // A code that equals the success result must not pass for a sent message.
        {"ERROR|1|odd",
         SendResult::kNotSent,
         {"Neodesláno! Došlo k chybě číslo 1.", "Text chyby: NEZNÁMÁ CHYBA.", unknown[0],
          "ERROR|1|odd", "Zpráva NEBYLA odeslána!"}},
        {"ERROR|905|down",
         905,
         {"Neodesláno! Došlo k chybě číslo 905.",
          "Text chyby: Systémová chyba (informujte se na podpora@smsmanager.test).",
          "Zpráva NEBYLA odeslána!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        w.port.ClearProgressLines();
        Serve({c.reply});
        HandOver(w, "777123456", "Ahoj");
        EXPECT_EQ(client.SendLowCost(w.ctx, w.zprava), c.result);
        Lines expected{"Odesílám SMS na číslo 777123456..."};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(w.ProgressLines(), expected);
        const std::vector<SeenRequest> requests = server->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        // 'firma' needs no encoding, so the prefix is literal; the digest after it is not checked
        // here.
        EXPECT_TRUE(requests[0].target.starts_with("/Send?username=firma&password="));
    }
}

TEST_F(SmsManagerReplies, CancelDuringTheSecondOfFiveFilesTheNumbersNotTried) {
    Serve({"OK|1|1"});
    // Semicolon-separated numbers, which the import splits into five.
    w.folder.Write("numbers.txt", "777000001;777000002;777000003;777000004;777000005");
    ASSERT_EQ(w.import.ImportFile(w.folder / "numbers.txt"), TNImport::kImported);
    // The first request is answered normally and the second reply is held, so the cancel comes
    // while the second is outstanding.
    server->HoldFrom(2);
    HandOver(w, "", "Ahoj");
    std::int32_t result = SendResult::kNoOutcome;
    std::thread worker([&] { result = client.SendHigh(w.ctx, w.zprava); });

    ASSERT_TRUE(server->WaitForRequests(2));
    w.zprava.SetPending(false);
    server->Release();
    worker.join();

    EXPECT_EQ(result, SendResult::kCancelled);
    // Only two requests went out: after the held reply returns, the pending check stops the run
    // before the third.
    EXPECT_EQ(server->Requests().size(), 2u);
    // The three numbers never tried are filed; the second number succeeded, so it is not among
    // them.
    EXPECT_EQ(TempFolder::ReadFile(w.UnsentFile()), "777000003\r\n777000004\r\n777000005\r\n");
    // A bulk cancel also writes the error log, which is announced by the two last lines.
    EXPECT_EQ(w.ProgressLines(),
              Lines({"[1/5]Odesílám SMS na číslo 777000001...", "Zpráva byla úspěšně odeslána.",
                     "[2/5]Odesílám SMS na číslo 777000002...", "Zpráva byla úspěšně odeslána.",
                     "Odesílání SMS bylo ukončeno uživatelem.", "Zapisuji chybový log...",
                     "Chybový log dokončen a uložen na Ploše."}));
}

TEST_F(SmsManagerReplies, CancelBeforeTheFirstRequestFilesTheRestOfTheList) {
    Serve({"OK|1|1"});
    w.folder.Write("numbers.txt", "777000001,777000002,777000003");
    ASSERT_EQ(w.import.ImportFile(w.folder / "numbers.txt"), TNImport::kImported);
    HandOver(w, "", "Ahoj");
    // A cancel before the call: the first number is taken from the list but never requested.
    w.zprava.SetPending(false);

    EXPECT_EQ(client.SendLowCost(w.ctx, w.zprava), SendResult::kCancelled);
    EXPECT_TRUE(server->Requests().empty());
    // The number being prepared is not written, the ones after it are.
    EXPECT_EQ(TempFolder::ReadFile(w.UnsentFile()), "777000002\r\n777000003\r\n");
    EXPECT_EQ(w.ProgressLines(),
              Lines({"Odesílání SMS bylo ukončeno uživatelem.", "Zapisuji chybový log...",
                     "Chybový log dokončen a uložen na Ploše."}));
}

TEST_F(SmsManagerReplies, TheNumbersOfARunShareOneConnection) {
    // Replies are served in order; the middle error makes the first run kPartlySent.
    Serve({"OK|1|1", "ERROR|201|bad number", "OK|2|1"});
    w.folder.Write("numbers.txt", "777000001;777000002;777000003");
    ASSERT_EQ(w.import.ImportFile(w.folder / "numbers.txt"), TNImport::kImported);
    HandOver(w, "", "Ahoj");
    EXPECT_EQ(client.SendLowCost(w.ctx, w.zprava), SendResult::kPartlySent);
    // Clears the imported list so that the next HandOver's number is sent on its own.
    w.import.Clear();
    HandOver(w, "777000004", "Ahoj");
    EXPECT_EQ(client.SendLowCost(w.ctx, w.zprava), SendResult::kSent);

    const std::vector<SeenRequest> requests = server->Requests();
    // clientPort is the client's source port, so equal ports mean the requests shared one
    // connection.
    ASSERT_EQ(requests.size(), 4u);
    // An error reply is still a reply: the connection stays.
    EXPECT_EQ(requests[1].clientPort, requests[0].clientPort);
    EXPECT_EQ(requests[2].clientPort, requests[0].clientPort);
    // The next run opens its own.
    EXPECT_NE(requests[3].clientPort, requests[0].clientPort);
}

} // namespace
