/*
 * Tests the SMSmanager-style API of the service through the client's SmsManager GETs. Each test
 * starts from two accounts made by the fixture, "firma" and "chudak". The figures 1000 (100 for
 * chudak), 150 and 90 act below as the balance and the per-part prices of the high and lowcost
 * tiers. Send builds a /Send target and returns the reply, which the tests match against "OK|..."
 * or "ERROR|code|". They then read the fixture's outbox to check what was queued and charged.
 */
#include "service/Crypto.h"
#include "service/Form.h"
#include "tests/service/ServiceClient.h"

#include <gtest/gtest.h>

namespace {

class SmsManagerTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Only "firma" gets an allowed sender number. "chudak" has a balance of 100, below the 150
        // of a high part.
        ASSERT_TRUE(
            service.AddSmsManagerAccount("firma", "Heslo123", 1000, 150, 90, {"420777000111"}));
        ASSERT_TRUE(service.AddSmsManagerAccount("chudak", "Heslo123", 100, 150, 90));
    }

    httplib::Result Send(const std::string& user, const std::string& password,
                         const std::string& number, const std::string& message,
                         const std::string& sender, const std::string& gateway) {
        // The password goes as its SHA-1 hex. Only user and message are form-encoded; number,
        // sender and gateway go in raw, and the tests keep them to digits and letters.
        std::string target = "/Send?username=" + kalvera::FormEncode(user) +
                             "&password=" + kalvera::Sha1Hex(password) + "&number=" + number +
                             "&message=" + kalvera::FormEncode(message);
        if (!sender.empty()) {
            target += "&sender=" + sender;
        }
        // The gateway is always appended, so the empty-gateway case sends "gateway=" and is
        // expected to get 104.
        return client.SmsManager(target + "&gateway=" + gateway);
    }
};

TEST_F(SmsManagerTest, AcceptedMessagesAreChargedByTierAndQueued) {
    auto high = Send("firma", "Heslo123", "420777123456", "Ahoj", "420777000111", "high");
    ASSERT_TRUE(high);
    // An accepted message replies "OK|<outbox id>|1", as the outbox check below confirms.
    EXPECT_EQ(high->body.rfind("OK|", 0), 0u) << high->body;
    EXPECT_EQ(high->body.substr(high->body.size() - 2), "|1");
    // "FIRMA" in upper case still logs in. The 170-character message is queued as two parts and
    // charged 2 × 90 = 180 on the lowcost tier.
    auto lowcost = Send("FIRMA", "Heslo123", "420603000111", std::string(170, 'x'), "", "lowcost");
    ASSERT_TRUE(lowcost);
    EXPECT_EQ(lowcost->body.rfind("OK|", 0), 0u) << lowcost->body;
    // Each reply carries its own outbox id, so two accepted messages never reply alike.
    EXPECT_NE(high->body, lowcost->body);

    const auto outbox = service.ListOutbox();
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_EQ(outbox[0].channel, "smsmanager");
    EXPECT_EQ(outbox[0].tier, "high");
    EXPECT_EQ(outbox[0].sender, "420777000111");
    EXPECT_EQ(outbox[0].cost, 150);
    EXPECT_EQ("OK|" + std::to_string(outbox[0].id) + "|1", high->body);
    EXPECT_EQ(outbox[1].tier, "lowcost");
    EXPECT_EQ(outbox[1].parts, 2);
    EXPECT_EQ(outbox[1].cost, 180);
    // 1000 - 150 - 180 leaves 670: four more high messages fit, the fifth does not.
    for (int i = 0; i < 4; ++i) {
        auto reply = Send("firma", "Heslo123", "420777123456", "x", "", "high");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body.rfind("OK|", 0), 0u);
    }
    // Four more high sends take 4 × 150 = 600 of the 670, leaving 70 against a price of 150.
    auto broke = Send("firma", "Heslo123", "420777123456", "x", "", "high");
    ASSERT_TRUE(broke);
    EXPECT_EQ(broke->body.rfind("ERROR|105|", 0), 0u) << broke->body;
}

TEST_F(SmsManagerTest, RefusalsCarryTheirCodes) {
    struct Case {
        std::string user;
        std::string password;
        std::string number;
        std::string message;
        std::string sender;
        std::string gateway;
        int code;
    } cases[] = {
        {"firma", "Spatne1", "420777123456", "Ahoj", "", "high", 103},
        {"nikdo", "Heslo123", "420777123456", "Ahoj", "", "high", 103},
        {"firma", "Heslo123", "420777123456", "Ahoj", "", "premium", 104},
        {"firma", "Heslo123", "420777123456", "Ahoj", "", "", 104},
        {"firma", "Heslo123", "777123456", "Ahoj", "", "high", 201},
        {"firma", "Heslo123", "4207771234567", "Ahoj", "", "high", 201},
        {"firma", "Heslo123", "42077712345x", "Ahoj", "", "high", 201},
        {"firma", "Heslo123", "420777123456", "", "", "high", 202},
        {"firma", "Heslo123", "420777123456", std::string(481, 'x'), "", "high", 202},
        {"firma", "Heslo123", "420777123456", "Ahoj", "420999999999", "high", 203},
        {"firma", "Heslo123", "420777123456", "Ahoj", "420777000111", "lowcost", 203},
        {"chudak", "Heslo123", "420777123456", std::string(161, 'x'), "", "high", 105},
    };
    // The cases cover a wrong password and an unknown user (103), an unknown or empty gateway
    // (104), a number without the 420 prefix, one digit too long or with a letter (201), an empty
    // or 481-character message (202), a sender not allowed, or an allowed one on lowcost (203).
    // The last is a message from "chudak" that costs more than its balance of 100 (105).
    for (const auto& c : cases) {
        auto reply = Send(c.user, c.password, c.number, c.message, c.sender, c.gateway);
        ASSERT_TRUE(reply) << c.code;
        // rfind with position 0 matches only at the start, so this is a prefix check.
        EXPECT_EQ(reply->body.rfind("ERROR|" + std::to_string(c.code) + "|", 0), 0u)
            << c.code << " " << reply->body;
    }
    // A /Status request carrying only a user name is expected to get 102.
    auto other = client.SmsManager("/Status?username=firma");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->body.rfind("ERROR|102|", 0), 0u);
    // No refusal queued anything, including those that passed the login.
    EXPECT_TRUE(service.ListOutbox().empty());
}

TEST_F(SmsManagerTest, AccountCheckTellsAWrongLoginFromAWorkingOne) {
    const struct {
        const char* user;
        const char* password;
        const char* reply;
    } cases[] = {
        {"firma", "Heslo123", "OK|10.00"},
        {"chudak", "Heslo123", "OK|1.00"},
        {"firma", "Spatne1", "ERROR|103|"},
        {"nikdo", "Heslo123", "ERROR|103|"},
    };
    for (const auto& c : cases) {
        // The balance is reported with two decimals: 1000 comes back as "OK|10.00" and 100 as
        // "OK|1.00".
        auto reply = client.SmsManager(std::string("/GetUserInfo?username=") + c.user +
                                       "&password=" + kalvera::Sha1Hex(c.password));
        ASSERT_TRUE(reply) << c.user;
        EXPECT_EQ(reply->body.rfind(c.reply, 0), 0u) << c.user << " " << reply->body;
    }
    // Nothing is sent or charged by a check.
    EXPECT_TRUE(service.ListOutbox().empty());
}

} // namespace
