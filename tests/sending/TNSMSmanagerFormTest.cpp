/*
 * Tests the static reply and request helpers of TNSMSmanager without any network traffic.
 * ErrorCode reads the numeric code that follows the error marker in a reply. ErrorText turns that
 * code into the Czech explanation shown to the user, filling in the web host and support address
 * from TNServiceConfig. SendUrl builds one message's GET URL from setup values and the chosen
 * tier. Each test is table-driven, and SCOPED_TRACE names the failing row.
 */
#include "tests/sending/SendingTestSupport.h"

#include "core/Win1250.h"
#include "sending/TNSMSmanager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(SmsManagerReply, ErrorCodeIsTheFieldAfterTheMarker) {
    struct Case {
        const char* document;
        std::optional<std::int32_t> code;
    };
    // The marker must be the uppercase 'ERROR|' but may sit anywhere in the document. The code is
    // the signed integer right after it, 0 when no digits follow, and nullopt when the marker is
    // absent.
    const Case cases[] = {
        {"ERROR|103|Bad login", 103},
        {"ERROR|x", 0},
        {"ERROR|", 0},
        {"ERROR|-5|odd", -5},
        {"<html>ERROR|202|Text longer than 480 characters</html>", 202},
        // Digits in the explanation are no part of the code.
        {"ERROR|201|No number like 420123456789", 201},
        {"OK|1234|1", std::nullopt},
        {"error|103|lower case", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(TNSMSmanager::ErrorCode(c.document), c.code);
    }
}

TEST(SmsManagerReply, ErrorTextsNameTheServicesWebHostAndSupport) {
    TNServiceConfig service;
    service.smsManagerWebHost = "www.smsmanager.test";
    service.smsManagerSupport = "podpora@smsmanager.test";
    struct Case {
        std::int32_t code;
        const char* text;
    };
    // Codes 101 to 105 and 201 to 203 have fixed texts, and 105 appends the configured web host.
    // Codes from 900 upward name the support address. Any other code, including 0, negative codes
    // and 899, gets the unknown-error text.
    const Case cases[] = {
        {101, "Text chyby: Neexistující data požadavku (chybí XMLDATA parametr u XML API)."},
        {102, "Text chyby: Metoda neexistuje."},
        {103, "Text chyby: Neplatné uživatelské jméno nebo heslo."},
        {104, "Text chyby: Neplatný parametr 'brána'."},
        {105, "Text chyby: Nedostatek kreditu. Dobijte kredit na www.smsmanager.test"},
        {201, "Text chyby: Žádná platná telefonní čísla v požadavku."},
        {202, "Text chyby: Text zprávy neexistuje nebo je příliš dlouhý."},
        {203, "Text chyby: Neplatný parametr 'číslo odesílatele' (odesílatele nejprve nastavte ve "
              "webovém rozhraní)."},
        {0, "Text chyby: NEZNÁMÁ CHYBA."},
        {-5, "Text chyby: NEZNÁMÁ CHYBA."},
        {899, "Text chyby: NEZNÁMÁ CHYBA."},
        {900, "Text chyby: Systémová chyba (informujte se na podpora@smsmanager.test)."},
        {4711, "Text chyby: Systémová chyba (informujte se na podpora@smsmanager.test)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ToUtf8(TNSMSmanager::ErrorText(c.code, service).str()), c.text);
    }
}

TEST(SmsManagerRequest, UrlCarriesTheDigestAndTheSenderOnlyForTheHighTier) {
    SendingWorld w;
    w.ctx.service.smsManagerApiBase = "https://127.0.0.1:8444";
    w.setup.SetText("SMSmanagerLogin", "firma s.r.o.", TNSetupItem::kText8);
    w.setup.SetText("SMSmanagerPass", "Heslo123", TNSetupItem::kText8);
    w.setup.SetText("SMSmanagerSender", "420777000111", TNSetupItem::kText8);
    TNString text = Cz("Příliš žluťoučký kůň & spol.");
    // The caller removes the diacritics before SendUrl, so the expected message field is plain
    // ASCII.
    text.StripDiacritics();
    // SHA-1 of "Heslo123".
    const std::string head = "https://127.0.0.1:8444/Send?username=firma+s%2Er%2Eo%2E"
                             "&password=7add57d86b92e50757c59488f0d3356565ccdbb2"
                             "&number=420777123456&message=Prilis+zlutoucky+kun+%26+spol%2E";
    using Tier = TNSMSmanager::Tier;

    // The login is form-encoded ('.' becomes %2E, a space becomes '+'), the number gets the 420
    // prefix and the password is sent as a hex digest. The sender is added only for the High tier,
    // when SenderID is 1 and the sender text is non-empty.
    w.setup.SetInt("SMSmanagerSenderID", 1, TNSetupItem::kSmallInt);
    EXPECT_EQ(TNSMSmanager::SendUrl(w.ctx, Tier::High, "777123456", text),
              head + "&sender=420777000111&gateway=high");
    EXPECT_EQ(TNSMSmanager::SendUrl(w.ctx, Tier::LowCost, "777123456", text),
              head + "&gateway=lowcost");
    // Each of the three sender conditions is dropped in turn, showing that any one of them alone
    // suppresses the sender field.
    w.setup.SetInt("SMSmanagerSenderID", 0, TNSetupItem::kSmallInt);
    EXPECT_EQ(TNSMSmanager::SendUrl(w.ctx, Tier::High, "777123456", text), head + "&gateway=high");
    w.setup.SetInt("SMSmanagerSenderID", 1, TNSetupItem::kSmallInt);
    w.setup.SetText("SMSmanagerSender", "", TNSetupItem::kText8);
    EXPECT_EQ(TNSMSmanager::SendUrl(w.ctx, Tier::High, "777123456", text), head + "&gateway=high");
}

} // namespace
