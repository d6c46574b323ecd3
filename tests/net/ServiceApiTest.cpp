/*
 * Tests the client side of the service API: how ApiRequest forms are encoded, the
 * account-existence check against the live service and against scripted replies, the sign-on link
 * and the recommendation page address. LiveServiceTest cases install a client against a running
 * service that holds a demo account. The reply-parsing case uses a RawCaptureServer, which answers
 * each request with the next prepared reply and keeps the raw requests for inspection.
 */
#include "net/TNServiceApi.h"

#include "core/Win1250.h"
#include "net/TNDownload.h"
#include "net/TNSync.h"
#include "tests/net/ClientInstallation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A text value keeps only letters and digits as they are, and every other byte becomes %XX on its
// own, except a space, which becomes '+'. Numbers go in decimal, with a minus sign and past 32
// bits. An empty text still writes its name and '='.
TEST(ApiRequestForm, EncodesTextsAndWritesNumbersAsTheyAre) {
    const struct {
        ApiRequest request;
        std::string body;
    } cases[] = {
        {ApiRequest("user-email-exists").Text("Email", "jana+sms@example.cz"),
         "ApiReq=user-email-exists&Email=jana%2Bsms%40example%2Ecz"},
        {ApiRequest("sync").Number("LastSync", -5).Number("InstID", 4294967295LL),
         "ApiReq=sync&LastSync=-5&InstID=4294967295"},
        {ApiRequest("send-sms").Text("Text", "a b&c=d\r\n\xE8").Text("Sender", ""),
         "ApiReq=send-sms&Text=a+b%26c%3Dd%0D%0A%E8&Sender="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.request.body(), c.body);
}

class ServiceApiTest : public LiveServiceTest {};

TEST_F(ServiceApiTest, AccountCheckTellsKnownFromUnknownAddresses) {
    // Every byte of an address but its letters and digits travels encoded.
    ASSERT_TRUE(service->AddAccount({"jan_novak-x@example.cz", kPassword, 0, 300, false, true}));
    // Install sets up a client for the live service; the demo account and the one added above
    // exist, the other addresses do not.
    auto client = Install();
    // 1 for a known address, 2 for an unknown one. The account without '-x' shows that the address
    // is matched whole, not by a prefix.
    const struct {
        std::string email;
        std::int32_t result;
    } cases[] = {
        {demo.email, 1},
        {"nikdo@example.cz", 2},
        {"demo@kalvera.test.cz", 2},
        {"jan_novak-x@example.cz", 1},
        {"jan_novak@example.cz", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckEmailExists(client->context, TNString(c.email)), c.result) << c.email;

    // Each check sets the indicator once, so the calls match the cases one for one, each with the
    // connected colour pair and a hint that starts with the connected text.
    const auto indicator = client->port.CallsOf("SetConnectionIndicator");
    ASSERT_EQ(indicator.size(), std::size(cases));
    for (const PortCall& call : indicator) {
        EXPECT_EQ(call.first, 0x00FF00);
        EXPECT_EQ(call.second, 0x008000);
        // rfind from position 0 can only match at the start, so this is a prefix test; the
        // synchronisation time that follows varies.
        EXPECT_EQ(call.hint.rfind(Cz("Aplikace je připojena k serveru kalvera.test zabezpečeným "
                                     "kanálem.\nPoslední synchronizace: ")
                                      .str(),
                                  0),
                  0u)
            << call.hint;
    }
}

TEST_F(ServiceApiTest, AccountCheckWithoutServiceGivesZeroAndTurnsTheIndicatorRed) {
    // Both service URLs lead nowhere, so the check cannot reach the service.
    ClientInstallation client(folder.path(), UnreachableUrl(), UnreachableUrl());
    // 0 stands for no connection, apart from 1 and 2 for answers and 255 for replies that are
    // neither.
    EXPECT_EQ(CheckEmailExists(client.context, TNString(demo.email)), 0);
    const auto indicator = client.port.CallsOf("SetConnectionIndicator");
    ASSERT_EQ(indicator.size(), 1u);
    EXPECT_EQ(indicator[0].first, 0xFF0000);
    EXPECT_EQ(indicator[0].second, 0x800000);
    // The same prefix test as in the connected case; the size test then pins what follows to 19
    // characters, 10 for the date, one space and 8 for the clock.
    EXPECT_EQ(indicator[0].hint.rfind(Cz("Aplikace není připojena k serveru\nJste připojeni k "
                                         "internetu?\nPoslední pokus o připojení: ")
                                          .str(),
                                      0),
              0u);
    // The time of the attempt closes the hint: "dd.mm.yyyy hh:mm:ss".
    EXPECT_EQ(indicator[0].hint.size(),
              Cz("Aplikace není připojena k serveru\nJste připojeni k internetu?\nPoslední pokus o "
                 "připojení: ")
                      .length() +
                  19);
}

TEST(AccountCheckReplies, OnlyAnExactOkOrZeroCounts) {
    const struct {
        std::string body;
        std::int32_t result;
    } cases[] = {
        {"<result>OK</result>", 1},    {"<RESULT>OK</Result>", 1}, // the element's name in any case
        {"<result>0</result>", 2},     {"<result>ok</result>", 255}, // the value exactly
        {"<result>OK </result>", 255}, {"<html>Proxy error</html>", 255}, {"", 255},
    };
    // One raw reply per case, served in order, so the n-th check gets the n-th body.
    std::vector<std::string> replies;
    for (const auto& c : cases)
        replies.push_back(RawReply(c.body));
    RawCaptureServer server(replies);
    ASSERT_TRUE(server.ok());
    TempFolder folder;
    // Both service addresses point at the capture server.
    ClientInstallation client(folder.path(), server.Url(""), server.Url(""));
    for (const auto& c : cases)
        EXPECT_EQ(CheckEmailExists(client.context, TNString("jan@example.cz")), c.result) << c.body;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    // The body follows the blank line that ends the headers; '@' and '.' are encoded as in the
    // form test.
    EXPECT_EQ(requests[0].substr(requests[0].find("\r\n\r\n") + 4),
              "ApiReq=user-email-exists&Email=jan%40example%2Ecz");
}

TEST_F(ServiceApiTest, SignOnLinkGoesOverHttpsAndSignsTheBrowserIn) {
    auto client = Install();
    std::int32_t resno = 0;
    TNString error;
    // The login exchange (UserLogged 0) gives the client its web login hash, which the link
    // carries.
    ASSERT_TRUE(Synchronise(client->context, 0, 0, TNString(demo.email), TNString(demo.password),
                            resno, error));
    ASSERT_GT(client->g.webLoginHash.Get().length(), 0);
    // Makes the demo account the current user, whose address the link puts after Email.
    client->users.currentIndex = client->users.SetUser(demo.email, demo.email, true, "");

    const std::string target = service->httpUrl() + "/cs/shop/credit.php?a=1&b=2";
    const std::string link = SignOnLink(client->context, target);
    // A prefix test: the encoded target follows Link=.
    EXPECT_EQ(link.rfind(service->httpsUrl() + ServiceFixture::ApiPath() +
                             "&ApiReq=dologin&Email=" + TNCommon::UrlEncode(demo.email) +
                             "&Hash=" + client->g.webLoginHash.Get().str() + "&Link=",
                         0),
              0u)
        << link;

    TNDownload browser;
    // A second downloader plays the browser; following the link signs it in.
    ASSERT_TRUE(browser.Request("GET", link));
    EXPECT_EQ(browser.resultCode(), 200);
    // The page forwards to the target, whose query arrived whole.
    EXPECT_NE(browser.document().str().find("/cs/shop/credit.php?a=1&amp;b=2"), std::string::npos)
        << browser.document().str();

    // A hash other than the one the service issued is turned away with 403.
    client->g.webLoginHash.Set(TNString("0123456789abcdef"));
    ASSERT_TRUE(browser.Request("GET", SignOnLink(client->context, target)));
    EXPECT_EQ(browser.resultCode(), 403);
}

// The setup texts travel encoded as in the form test: '+' becomes %2B and a space becomes '+'.
TEST(ServicePages, RecommendationCarriesTheAccountEncoded) {
    TempFolder folder;
    ClientInstallation client(folder.path(), "https://kalvera.test", "http://kalvera.test");
    client.setup.SetText("SmsUcet_Username", "jan+x@example.cz", TNSetupItem::kText8);
    client.setup.SetText("SmsUcet_Email", "jan x@example.cz", TNSetupItem::kText8);
    EXPECT_EQ(
        RecommendationPageUrl(client.context),
        "http://kalvera.test/products/sms-virnel/recommend.php?Username=jan%2Bx%40example%2Ecz"
        "&Email=jan+x%40example%2Ecz");
}

} // namespace
