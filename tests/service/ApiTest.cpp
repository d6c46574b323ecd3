/*
 * Drives the service's HTTP API through the fixture's ServiceClient against a service that
 * ServiceTest starts, with kAlice added in SetUp. Replies are XML-like text, which Tag reads. Text
 * results are compared in Win1250, through Decoded where the service encodes them. Administrative
 * changes go through service.Run with command-line switches, and their effect is checked through
 * later API calls or service.ListOutbox. The tests cover account checks, account administration,
 * sync and its refusals, notices, charged sending, concurrent sends, request and method refusals,
 * call recording, keeping passwords off disk, and sign-on forwarding.
 */
#include "service/Form.h"
#include "tests/service/ServiceClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

// Credit 1000 at price 120. The tests below show that the fifth flag, when true, makes sends free,
// and that the sixth flag, when true, lets the account sync contacts.
const ServiceAccount kAlice{"alice@example.cz", "Heslo123", 1000, 120, false, true};

class ApiTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Every test starts with kAlice present; a failure here stops the test before it makes any
        // API call.
        ASSERT_TRUE(service.AddAccount(kAlice));
    }

    // Always sends as kAlice. The password and sender have defaults so that the refusal cases can
    // replace them, and the sender is empty unless given.
    httplib::Result Send(const std::string& recipient, const std::string& text,
                         const std::string& password = kAlice.password,
                         const std::string& sender = "") {
        return client.Api("send-sms",
                          SendSmsFields(kAlice.email, password, recipient, text, sender));
    }
};

TEST_F(ApiTest, AccountCheckAnswersOkOrZero) {
    // Email matching ignores case. The check answers even over plain HTTP because it carries no
    // password, and unknown or empty emails give "0".
    struct Case {
        const char* email;
        bool secure;
        const char* result;
    } cases[] = {
        {"alice@example.cz", true, "OK"},
        {"ALICE@Example.CZ", true, "OK"},
        {"alice@example.cz", false, "OK"},
        {"nobody@example.cz", true, "0"},
        {"", true, "0"},
    };
    for (const auto& c : cases) {
        auto reply = client.Api("user-email-exists", {{"Email", c.email}}, c.secure);
        ASSERT_TRUE(reply) << c.email;
        EXPECT_EQ(Tag(reply->body, "result"), c.result) << c.email;
    }
}

TEST_F(ApiTest, AdministrationRefusesAccountsTheClientCouldNotUseAndChangesOnlyWhatIsGiven) {
    // Refused in turn: an email without '@', a password with a space, and a two-character
    // password.
    EXPECT_FALSE(service.AddAccount({"no-at-sign", "Heslo123", 0, 100, false, true}));
    EXPECT_FALSE(service.AddAccount({"x@example.cz", "a b", 0, 100, false, true}));
    EXPECT_FALSE(service.AddAccount({"x@example.cz", "ab", 0, 100, false, true}));
    // --add-account fails for a new email without a credit, and for a negative credit.
    EXPECT_NE(service.Run({"--add-account", "y@example.cz"}).exitCode, 0);
    EXPECT_NE(service.Run({"--add-account", kAlice.email, "--credit", "-5"}).exitCode, 0);
    // For an existing account, --credit changes only the credit: the sync below shows 5 while the
    // price stays 120.
    ASSERT_EQ(service.Run({"--add-account", kAlice.email, "--credit", "5"}).exitCode, 0);
    auto reply = client.Api("sync", SyncRequest{kAlice.email, kAlice.password, 0}.Fields());
    ASSERT_TRUE(reply);
    EXPECT_EQ(Tag(reply->body, "resno"), "1");
    EXPECT_EQ(Tag(reply->body, "credit"), "5");
    EXPECT_EQ(Tag(reply->body, "sms-price"), "120");
    // None of the refused additions created an account.
    EXPECT_EQ(Tag(client.Api("user-email-exists", {{"Email", "x@example.cz"}})->body, "result"),
              "0");
}

TEST_F(ApiTest, SyncAcceptsTheAccountAndAnswersItsState) {
    // Both settings are set through the command line and must appear unchanged in the sync reply.
    ASSERT_EQ(service.Run({"--newest-version", "410"}).exitCode, 0);
    ASSERT_EQ(service.Run({"--sync-interval", "60"}).exitCode, 0);
    auto reply = client.Api("sync", SyncRequest{kAlice.email, kAlice.password, 0}.Fields());
    ASSERT_TRUE(reply);
    const std::string& body = reply->body;
    EXPECT_EQ(Tag(body, "resno"), "1");
    EXPECT_EQ(Tag(body, "credit"), "1000");
    EXPECT_EQ(Tag(body, "sms-price"), "120");
    EXPECT_EQ(Tag(body, "unlimited-sms"), "0");
    EXPECT_EQ(Tag(body, "can-sync-contacts"), "1");
    EXPECT_EQ(Tag(body, "sync-interval"), "60");
    EXPECT_EQ(Tag(body, "newest-version"), "410");
    // The login hash is 64 characters; last-sync-time is checked to within 60 seconds of the local
    // clock.
    EXPECT_EQ(Tag(body, "web-login-hash").size(), 64u);
    EXPECT_NEAR(std::stoll(Tag(body, "last-sync-time")), std::time(nullptr), 60);
    EXPECT_TRUE(HasTag(body, "last-contacts-sync-time"));
    EXPECT_TRUE(HasTag(body, "SyncConList"));

    // Installation 0 gets a new identifier; a known one is kept.
    const std::string instId = Tag(body, "inst-id");
    ASSERT_NE(std::stoul(instId), 0u);
    // Sending back the identifier just issued keeps it, but the login hash changes with every
    // sync, as compared below.
    SyncRequest again{kAlice.email, kAlice.password, 0,
                      static_cast<std::uint32_t>(std::stoul(instId))};
    auto second = client.Api("sync", again.Fields());
    ASSERT_TRUE(second);
    EXPECT_EQ(Tag(second->body, "inst-id"), instId);
    EXPECT_NE(Tag(second->body, "web-login-hash"), Tag(body, "web-login-hash"));
    // Another installation 0 gets a fresh identifier, different from the first.
    auto other = client.Api("sync", SyncRequest{kAlice.email, kAlice.password, 0}.Fields());
    ASSERT_TRUE(other);
    EXPECT_NE(Tag(other->body, "inst-id"), instId);
}

TEST_F(ApiTest, SyncRefusesWithANegativeNumberAndACzechText) {
    struct Case {
        std::string email;
        std::string password;
        bool secure;
        const char* resno;
        const char* text;
    } cases[] = {
        {"nobody@example.cz", "Heslo123", true, "-1",
         "Uživatelský účet s tímto e-mailem neexistuje."},
        {kAlice.email, "Spatne1", true, "-2", "Nesprávné heslo k uživatelskému účtu."},
        {kAlice.email, "", true, "-2", "Nesprávné heslo k uživatelskému účtu."},
        {"", "Heslo123", true, "-4", "Neplatný požadavek: chybí e-mail nebo heslo."},
        {kAlice.email, std::string(200, 'a'), true, "-4",
         "Neplatný požadavek: chybí e-mail nebo heslo."},
        // A password is never accepted over plain HTTP, even a right one.
        {kAlice.email, kAlice.password, false, "-3",
         "Přihlašovací údaje lze posílat jen zabezpečeným spojením (HTTPS)."},
    };
    for (const auto& c : cases) {
        auto reply = client.Api("sync", SyncRequest{c.email, c.password}.Fields(), c.secure);
        ASSERT_TRUE(reply) << c.email;
        EXPECT_EQ(Decoded(Tag(reply->body, "resno")), c.resno) << c.email;
        EXPECT_EQ(Tag(reply->body, "result"), Win1250(c.text)) << c.email;
        // A refusal carries neither a credit nor a login hash.
        EXPECT_FALSE(HasTag(reply->body, "credit")) << c.email;
        EXPECT_FALSE(HasTag(reply->body, "web-login-hash")) << c.email;
    }
}

TEST_F(ApiTest, SyncCarriesTheNoticeInAFormTheClientDecodes) {
    // The text holds '<' and '&', so it must come through the reply's encoding and decode back
    // exactly.
    ASSERT_EQ(service
                  .Run({"--set-notice", "7", "--title", "Novinka", "--text",
                        "Kredit <zdarma> & rychle", "--link", "http://127.0.0.1/akce"})
                  .exitCode,
              0);
    auto reply = client.Api("sync", SyncRequest{kAlice.email, kAlice.password, 0}.Fields());
    ASSERT_TRUE(reply);
    EXPECT_EQ(Tag(reply->body, "popup-ad-id"), "7");
    EXPECT_EQ(Decoded(Tag(reply->body, "popup-ad-title")), "Novinka");
    EXPECT_EQ(Decoded(Tag(reply->body, "popup-ad-text")), "Kredit <zdarma> & rychle");
    EXPECT_EQ(Decoded(Tag(reply->body, "popup-ad-link")), "http://127.0.0.1/akce");

    ASSERT_EQ(service.Run({"--clear-notice"}).exitCode, 0);
    SyncRequest seen{kAlice.email, kAlice.password, 0};
    // The client reports notice 7 as already seen after the notice was cleared; the reply still
    // names id 7 but with an empty link.
    seen.popupLastId = 7;
    auto cleared = client.Api("sync", seen.Fields());
    ASSERT_TRUE(cleared);
    EXPECT_EQ(Tag(cleared->body, "popup-ad-id"), "7");
    EXPECT_EQ(Tag(cleared->body, "popup-ad-link"), "");
}

TEST_F(ApiTest, SendChargesPerPartAndQueuesTheMessage) {
    auto one = Send("777123456", "Ahoj");
    ASSERT_TRUE(one);
    EXPECT_EQ(Decoded(Tag(one->body, "result")), "OK");
    // 1000 - 120 = 880 for one part.
    EXPECT_EQ(Tag(one->body, "credit"), "880");
    // 161 characters take two parts of 160.
    auto two = Send("603000111", std::string(161, 'x'), kAlice.password, "420777000111");
    ASSERT_TRUE(two);
    EXPECT_EQ(Decoded(Tag(two->body, "result")), "OK");
    EXPECT_EQ(Tag(two->body, "credit"), "640");

    const auto outbox = service.ListOutbox();
    ASSERT_EQ(outbox.size(), 2u);
    // Each outbox entry records the channel, tier, account, recipient, text, cost, parts and
    // sender.
    EXPECT_EQ(outbox[0].channel, "kalvera");
    EXPECT_EQ(outbox[0].tier, "service");
    EXPECT_EQ(outbox[0].account, kAlice.email);
    EXPECT_EQ(outbox[0].recipient, "777123456");
    EXPECT_EQ(outbox[0].text, "Ahoj");
    EXPECT_EQ(outbox[0].cost, 120);
    EXPECT_EQ(outbox[1].parts, 2);
    EXPECT_EQ(outbox[1].cost, 240);
    EXPECT_EQ(outbox[1].sender, "420777000111");
}

TEST_F(ApiTest, SendRefusesWithAnExplanationAndChargesNothing) {
    struct Case {
        std::string recipient;
        std::string text;
        std::string password;
        std::string sender;
        const char* explanation;
    } cases[] = {
        {"777123456", "Ahoj", "Spatne1", "", "Neplatný e-mail nebo heslo."},
        {"77712345", "Ahoj", kAlice.password, "",
         "Neplatné číslo příjemce: číslo musí mít přesně 9 číslic."},
        {"7771234567", "Ahoj", kAlice.password, "",
         "Neplatné číslo příjemce: číslo musí mít přesně 9 číslic."},
        {"77712345a", "Ahoj", kAlice.password, "",
         "Neplatné číslo příjemce: číslo musí mít přesně 9 číslic."},
        {"777123456", "", kAlice.password, "", "Text zprávy chybí nebo je delší než 480 znaků."},
        {"777123456", std::string(481, 'x'), kAlice.password, "",
         "Text zprávy chybí nebo je delší než 480 znaků."},
        {"777123456", "Ahoj", kAlice.password, "12ab", "Neplatné číslo odesílatele."},
    };
    for (const auto& c : cases) {
        auto reply = Send(c.recipient, c.text, c.password, c.sender);
        ASSERT_TRUE(reply) << c.recipient;
        EXPECT_EQ(Decoded(Tag(reply->body, "result")), Win1250(c.explanation)) << c.recipient;
        // No refusal reports a credit, and the outbox check after the loop shows that nothing was
        // queued.
        EXPECT_FALSE(HasTag(reply->body, "credit"));
    }
    EXPECT_TRUE(service.ListOutbox().empty());
}

TEST_F(ApiTest, SendRefusesWhenTheCreditIsShortAndUnlimitedAccountsPayNothing) {
    // bob has 200 credit: 200 characters are two parts costing 240, which is more than 200, so the
    // send is refused.
    ASSERT_TRUE(service.AddAccount({"bob@example.cz", "Heslo123", 200, 120, false, true}));
    ASSERT_TRUE(service.AddAccount({"vip@example.cz", "Heslo123", 0, 120, true, true}));
    const auto send = [&](const char* email, const std::string& text) {
        return client.Api("send-sms", SendSmsFields(email, "Heslo123", "777123456", text));
    };
    auto shortCredit = send("bob@example.cz", std::string(200, 'x'));
    ASSERT_TRUE(shortCredit);
    EXPECT_EQ(Decoded(Tag(shortCredit->body, "result")),
              Win1250("Nemáte dostatečný kredit pro odeslání této zprávy."));
    // A one-part message costs 120 and leaves 80.
    auto fits = send("bob@example.cz", "x");
    ASSERT_TRUE(fits);
    EXPECT_EQ(Tag(fits->body, "credit"), "80");
    // 480 characters fill three parts of 160, yet the unlimited account pays 0 and its credit
    // stays 0.
    auto unlimited = send("vip@example.cz", std::string(480, 'x'));
    ASSERT_TRUE(unlimited);
    EXPECT_EQ(Decoded(Tag(unlimited->body, "result")), "OK");
    EXPECT_EQ(Tag(unlimited->body, "credit"), "0");
    const auto outbox = service.ListOutbox();
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_EQ(outbox[1].cost, 0);
    EXPECT_EQ(outbox[1].parts, 3);
}

TEST_F(ApiTest, SendIsRefusedOverPlainHttp) {
    // The last argument false sends over plain HTTP; any result other than OK counts as the
    // refusal.
    auto reply = client.Api(
        "send-sms", SendSmsFields(kAlice.email, kAlice.password, "777123456", "Ahoj"), false);
    ASSERT_TRUE(reply);
    EXPECT_NE(Decoded(Tag(reply->body, "result")), "OK");
    EXPECT_TRUE(service.ListOutbox().empty());
}

TEST_F(ApiTest, TwentyConcurrentSendsAgainstCreditForTenAcceptExactlyTen) {
    // A credit of 10 * 120 = 1200 pays for exactly ten one-part sends.
    ASSERT_TRUE(service.AddAccount({"race@example.cz", "Heslo123", 10 * 120, 120, false, true}));
    std::atomic<int> accepted{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 20; ++i) {
        senders.emplace_back([&] {
            // Each thread makes its own client, and all twenty requests race for the same credit.
            ServiceClient own(service);
            auto reply = own.Api(
                "send-sms", SendSmsFields("race@example.cz", "Heslo123", "777123456", "Zavod"));
            if (reply && Tag(reply->body, "result") == "OK") {
                ++accepted;
            } else if (reply) {
                ++refused;
            }
        });
    }
    for (auto& thread : senders) {
        thread.join();
    }
    EXPECT_EQ(accepted.load(), 10);
    EXPECT_EQ(refused.load(), 10);
    EXPECT_EQ(service.ListOutbox().size(), 10u);
    auto state = client.Api("sync", SyncRequest{"race@example.cz", "Heslo123", 0}.Fields());
    ASSERT_TRUE(state);
    // All ten accepted sends were charged: 1200 - 10 * 120 = 0.
    EXPECT_EQ(Tag(state->body, "credit"), "0");
}

TEST_F(ApiTest, UnknownRequestsAndGetsWithPasswordsAreRefused) {
    // An unknown request name gets status 400.
    auto unknown = client.Api("delete-everything", {});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 400);
    // A GET carrying a password gets 405 and no sync answer, even though the password is correct.
    auto get = client.GetHttps(ServiceFixture::ApiPath() +
                               "&ApiReq=sync&Email=alice%40example.cz&Pass=Heslo123");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 405);
    EXPECT_FALSE(HasTag(get->body, "resno"));
}

TEST_F(ApiTest, CallsAreRecordedWithTheirProgramAndOtherVersionsAccepted) {
    // The fixture's client is recorded with version 409, as the --list-calls output below shows.
    ASSERT_TRUE(client.Api("user-email-exists", {{"Email", kAlice.email}}));
    httplib::Client plain("127.0.0.1", service.httpPort());
    // A POST to the other API path with Version=410 is accepted and recorded with 410.
    auto newer = plain.Post("/api/api-dorin10.php?AppID=15&AppPrefix=dorin&Version=410",
                            FormBody("user-email-exists", {{"Email", kAlice.email}}),
                            "application/x-www-form-urlencoded");
    ASSERT_TRUE(newer);
    EXPECT_EQ(Tag(newer->body, "result"), "OK");
    const auto calls = service.Run({"--list-calls"});
    ASSERT_EQ(calls.exitCode, 0);
    EXPECT_NE(calls.output.find("user-email-exists\t15\tdorin\t409"), std::string::npos)
        << calls.output;
    EXPECT_NE(calls.output.find("user-email-exists\t15\tdorin\t410"), std::string::npos);
}

TEST_F(ApiTest, NoPasswordReachesTheLogOrTheDatabase) {
    // A distinctive password lets the scan below find any copy of it in the stored data.
    const std::string password = "Tajemstvi9876";
    ASSERT_TRUE(service.AddAccount({"carol@example.cz", password, 500, 100, false, true}));
    ASSERT_TRUE(client.Api("sync", SyncRequest{"carol@example.cz", password, 0}.Fields()));
    ASSERT_TRUE(
        client.Api("send-sms", SendSmsFields("carol@example.cz", password, "777123456", "Ahoj")));
    // Also tried as a GET query parameter, which the service refuses but still receives.
    ASSERT_TRUE(client.GetHttps(ServiceFixture::ApiPath() + "&ApiReq=sync&Pass=" + password));
    // Every regular file in the data folder is read as bytes and must not contain the password.
    for (const auto& entry : std::filesystem::directory_iterator(service.dataFolder())) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        EXPECT_EQ(content.find(password), std::string::npos) << entry.path();
    }
    const auto log = service.dataFolder() / "service.log";
    // A non-empty log shows that requests were logged, so its passing the scan above means
    // something.
    EXPECT_TRUE(std::filesystem::file_size(log) > 0);
}

TEST_F(ApiTest, SignOnLinkForwardsOnlyToTheServiceOwnHosts) {
    auto sync = client.Api("sync", SyncRequest{kAlice.email, kAlice.password, 0}.Fields());
    ASSERT_TRUE(sync);
    const std::string hash = Tag(sync->body, "web-login-hash");
    // Builds a dologin GET over plain HTTP, with the email and link form-encoded and the key
    // passed as given.
    const auto open = [&](const std::string& email, const std::string& key,
                          const std::string& link) {
        return client.GetHttp(ServiceFixture::ApiPath() +
                              "&ApiReq=dologin&Email=" + kalvera::FormEncode(email) +
                              "&Hash=" + key + "&Link=" + kalvera::FormEncode(link));
    };
    struct Case {
        const char* link;
        int status;
    } cases[] = {
        {"http://127.0.0.1:8080/cs/shop.php?a=1&b=2", 200},
        {"https://LOCALHOST/kredit", 200},
        {"http://evil.example/", 400},
        {"http://127.0.0.1@evil.example/", 400},
        {"http://127.0.0.1.evil.example/", 400},
        {"http://127.0.0.1\\@evil.example/", 400},
        {"//evil.example/", 400},
        {"javascript:alert(1)", 400},
        {"", 400},
    };
    for (const auto& c : cases) {
        auto page = open(kAlice.email, hash, c.link);
        ASSERT_TRUE(page) << c.link;
        EXPECT_EQ(page->status, c.status) << c.link;
        // A 200 page forwards through a meta refresh, a 400 page does not, and no page repeats the
        // foreign host.
        const bool forwards = page->body.find("http-equiv=\"refresh\"") != std::string::npos;
        EXPECT_EQ(forwards, c.status == 200) << c.link;
        EXPECT_EQ(page->body.find("evil"), std::string::npos) << c.link;
    }
    auto forwarded = open(kAlice.email, hash, "http://127.0.0.1:8080/cs/shop.php?a=1&b=2");
    ASSERT_TRUE(forwarded);
    // The forward target is HTML-escaped, so '&' appears as '&amp;'.
    EXPECT_NE(forwarded->body.find("url=http://127.0.0.1:8080/cs/shop.php?a=1&amp;b=2"),
              std::string::npos);

    ASSERT_TRUE(service.AddAccount({"eve@example.cz", "Heslo123", 0, 100, false, true}));
    const std::string ownLink = "http://127.0.0.1/kredit";
    // A wrong 64-character key, another account's hash and an empty key each get 403, and the link
    // is not echoed back.
    for (const auto& [email, key] :
         {std::pair<std::string, std::string>{kAlice.email, std::string(64, 'a')},
          {"eve@example.cz", hash},
          {kAlice.email, ""}}) {
        auto refused = open(email, key, ownLink);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 403) << email;
        EXPECT_EQ(refused->body.find(ownLink), std::string::npos);
    }
}

} // namespace
