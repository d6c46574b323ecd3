/*
 * Tests the sync exchange with the service and how the window handles its results.
 * ScriptedSyncTest points a signed-in client at a RawCaptureServer that plays back prepared
 * replies in order. It runs Synchronise through Exchange, then reads the code posted in
 * g.windowRequest and the form bodies the client sent, covering field order, contact payloads and
 * size limits, reply parsing, retries and edits that race an exchange. Plain tests cover when a
 * background sync is due, version announcements, and the handshake between the worker's
 * syncRequested and the window's windowBusy in HandleWindowRequest, RaiseWhenClear and
 * PostWindowRequest. SyncTest runs the same code against the live service with several
 * installations of one account.
 */
#include "net/TNSync.h"

#include "core/Win1250.h"
#include "net/TNServiceApi.h"
#include "tests/net/ClientInstallation.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The body of a raw request: everything after the blank line that ends the headers.
std::string BodyOf(const std::string& request) {
    return request.substr(request.find("\r\n\r\n") + 4);
}

// The value of one field of a form body, still encoded.
std::string FieldOf(const std::string& body, const std::string& field) {
    const std::string key = field + "=";
    // The last '&field=' wins; failing that, the field may open the body. Values are encoded, so
    // no '&' or '=' sits inside one. Example: body "a=1&b=2", field "b": rfind gives 3, at becomes
    // 4, start 6, value "2". For field "a" there is no "&a=", the body starts with "a=", so at is
    // 0 and the value runs to the '&' at 3, giving "1".
    std::size_t at = body.rfind("&" + key);
    at = at == std::string::npos ? (body.rfind(key, 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (at == std::string::npos)
        return "<missing>";
    const std::size_t start = at + key.size();
    // When no '&' follows, find gives npos and the substring runs to the end of the body.
    return body.substr(start, body.find('&', start) - start);
}

// Adds a contact with one phone item and returns its index; a new contact counts as changed until
// a sync clears modified.
int AddContact(TNKontakty& contacts, const std::string& name, const std::string& phone) {
    const int j = contacts.Add(TNString(name));
    contacts[j].phone().Assign(phone);
    // The 4 is the phone item's info, which gateId() reports; the live test checks that it
    // survives a trip through the service.
    contacts[j].itemInfo[TNKontakt::kPhoneItem] = 4;
    return j;
}

// A client whose "service" answers with scripted replies and keeps the requests.
class ScriptedSyncTest : public ::testing::Test {
protected:
    // Takes bodies only and wraps each into a whole HTTP answer. Script or ScriptRaw must run
    // before Exchange or Bodies, since it builds the server and the client.
    void Script(const std::vector<std::string>& bodies) {
        std::vector<std::string> replies;
        for (const auto& body : bodies)
            replies.push_back(RawReply(body));
        ScriptRaw(replies);
    }
    // Whole HTTP answers, status line included.
    void ScriptRaw(const std::vector<std::string>& replies) {
        // A fresh capture server for each script; the client gets its URL for both service
        // addresses and is signed in with the address and password that Exchange sends.
        server = std::make_unique<RawCaptureServer>(replies);
        ASSERT_TRUE(server->ok());
        client =
            std::make_unique<ClientInstallation>(folder.path(), server->Url(""), server->Url(""));
        client->SignedIn("jan@example.cz", "Heslo 123");
    }

    // One exchange; its outcome is what it posted for the window.
    std::int32_t Exchange(std::int32_t userLogged = 1, std::int32_t lastSync = 0) {
        // Cleared first so a value left from an earlier exchange cannot pass a check of this one.
        resno = 0;
        Synchronise(client->context, userLogged, lastSync, TNString("jan@example.cz"),
                    TNString("Heslo 123"), resno, errorText);
        // Reads and clears in one step the code the exchange posted for the window, so each
        // Exchange starts from 0.
        return client->g.windowRequest.exchange(0);
    }

    // The form bodies of all requests so far, in the order they arrived.
    std::vector<std::string> Bodies() const {
        std::vector<std::string> bodies;
        for (const auto& request : server->Requests())
            bodies.push_back(BodyOf(request));
        return bodies;
    }

    TempFolder folder;
    std::unique_ptr<RawCaptureServer> server;
    std::unique_ptr<ClientInstallation> client;
    std::int32_t resno = 0;
    TNString errorText;
};

TEST_F(ScriptedSyncTest, RequestCarriesItsFieldsInOrderAndTheChangedContacts) {
    // Two exchanges follow, each answered with a bare accepted result.
    Script({"<resno>1</resno>", "<resno>1</resno>"});
    TNKontakty& contacts = client->contacts;
    client->g.instId = 7;
    client->g.canSyncContacts = true;
    client->setup.SetInt("PopupAdLastID", 5, TNSetupItem::kInt32);
    contacts.lastContactsSync = 99;
    // Only Jan and Gone are sent: Removed is already removed and Unchanged is not modified.
    const int jan = AddContact(contacts, Cz("Jan Novák").str(), "777123456");
    contacts[jan].email().Assign("jan@example.cz");
    contacts[jan].note.Assign(Cz("Poznámka & <b>").str());
    contacts[jan].birthday.SetDate(17, 5, 1980);
    contacts[jan].notify = true;
    contacts[AddContact(contacts, "Removed", "1")].removed = true;
    contacts[AddContact(contacts, "Unchanged", "2")].modified = false;
    const int gone = AddContact(contacts, "Gone", "3");
    contacts[gone].serverId = 42;
    contacts[gone].deletePending = true;

    EXPECT_EQ(Exchange(1, 1234), kSyncAccepted);
    // Contacts are numbered by their place in the payload (SyncCon0, SyncCon1) while <id> keeps
    // the local index: Gone is the fourth contact added, so 3. A deletion carries only its server
    // ID. Text such as "& <b>" goes raw inside its element; only the whole payload is URL-encoded
    // in the form.
    const std::string payload =
        Cz("<SyncCon0><id>0</id><ServerID>0</ServerID><Title>0</Title><FullName>Jan Novák"
           "</FullName><WhoIsIt></WhoIsIt><ShowWhoIsIt>0</ShowWhoIsIt><Note>Poznámka & <b></Note>"
           "<GroupsCount>0</GroupsCount><AnniversariesCount>1</AnniversariesCount><Anniv0><ID>0"
           "</ID><Type>1</Type><Date>1980-05-17</Date><Notify>1</Notify></Anniv0>"
           "<ContactsItemsCount>2</ContactsItemsCount><ContactsItem0><ID>0</ID><Type>1</Type>"
           "<Name></Name><Value>777123456</Value><Info>4</Info></ContactsItem0><ContactsItem1>"
           "<ID>0</ID><Type>50</Type><Name></Name><Value>jan@example.cz</Value><Info>0</Info>"
           "</ContactsItem1></SyncCon0>\n"
           "<SyncCon1><id>3</id><ServerID>42</ServerID><Delete>42</Delete></SyncCon1>\n")
            .str();
    // The login sends no contacts, whatever is changed.
    EXPECT_EQ(Exchange(0, 1234), kSyncAccepted);
    const auto bodies = Bodies();
    ASSERT_EQ(bodies.size(), 2u);
    // The fields keep this order, and ConSynCount matches the two elements in ConSynData.
    EXPECT_EQ(bodies[0], "ApiReq=sync&UserLogged=1&InstID=7&LastSync=1234&Email=jan%40example%2Ecz"
                         "&Pass=Heslo+123&LastContactsSync=99&ConSynCount=2&ConSynData=" +
                             TNCommon::UrlEncode(payload) + "&PopupAdLastID=5");
    EXPECT_EQ(bodies[1], "ApiReq=sync&UserLogged=0&InstID=7&LastSync=1234&Email=jan%40example%2Ecz"
                         "&Pass=Heslo+123&LastContactsSync=99&ConSynCount=0&ConSynData="
                         "&PopupAdLastID=5");
    // The deletion went to a service that took the payload: it is final.
    EXPECT_TRUE(contacts[gone].removed);
    EXPECT_TRUE(client->g.contactsChanged);
    EXPECT_FALSE(client->g.syncRequested) << "the reply brought no contacts";
}

TEST_F(ScriptedSyncTest, ADeletionWaitsForTheNextExchangeWhenTheServiceDidNotTakeIt) {
    // The first reply refuses, the second accepts.
    Script({"<resno>-2</resno><result>Chyba</result>", "<resno>1</resno>"});
    client->g.canSyncContacts = true;
    const int gone = AddContact(client->contacts, "Gone", "3");
    client->contacts[gone].serverId = 42;
    client->contacts[gone].deletePending = true;

    EXPECT_EQ(Exchange(), kSyncRefused);
    // A refused exchange leaves the deletion pending: not removed, yet already hidden from the
    // list.
    EXPECT_FALSE(client->contacts[gone].removed);
    EXPECT_FALSE(client->contacts[gone].IsListed());
    EXPECT_EQ(Exchange(), kSyncAccepted);
    const auto bodies = Bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(FieldOf(bodies[0], "ConSynCount"), "1");
    // The same deletion is sent again, unchanged.
    EXPECT_EQ(FieldOf(bodies[1], "ConSynData"), FieldOf(bodies[0], "ConSynData"));
    EXPECT_TRUE(client->contacts[gone].removed);
}

TEST_F(ScriptedSyncTest, AContactDeletedWhileItsChangeIsUnderWayGoesAsADeletionNext) {
    Script({"<resno>1</resno><SyncConList><Contact><Pos>0</Pos><ServerID>42</ServerID>"
            "<FullName>Jan</FullName></Contact></SyncConList>",
            "<resno>1</resno>"});
    client->g.canSyncContacts = true;
    TNKontakty& contacts = client->contacts;
    const int jan = AddContact(contacts, "Jan", "777123456");
    // The user deletes Jan after his change has left and before the service's answer arrives.
    server->SetBeforeAnswer([&contacts, jan] {
        auto lock = contacts.lock();
        if (!contacts[jan].deletePending)
            contacts.MarkForDeletion(jan);
    });

    EXPECT_EQ(Exchange(), kSyncAccepted);
    // The answer's server ID is taken, but the pending deletion and the modified mark stay, so the
    // contact is not left as settled.
    EXPECT_EQ(contacts[jan].serverId, 42u);
    EXPECT_TRUE(contacts[jan].deletePending);
    EXPECT_TRUE(contacts[jan].modified);
    EXPECT_EQ(Exchange(), kSyncAccepted);
    const auto bodies = Bodies();
    ASSERT_EQ(bodies.size(), 2u);
    // The second request deletes by the ID learned in the first.
    EXPECT_EQ(FieldOf(bodies[1], "ConSynData"),
              TNCommon::UrlEncode(
                  "<SyncCon0><id>0</id><ServerID>42</ServerID><Delete>42</Delete></SyncCon0>\n"));
    EXPECT_TRUE(contacts[jan].removed);
}

TEST(SyncWithoutService, FailsAsNoReplyAndRetriesIn20Seconds) {
    TempFolder folder;
    const std::string dead = UnreachableUrl();
    ClientInstallation client(folder.path(), dead, dead);
    // Signed in only locally; no exchange ever reached a service.
    client.SignedIn("jan@example.cz", "Heslo123");
    client.g.canSyncContacts = true;
    const int gone = AddContact(client.contacts, "Gone", "3");
    client.contacts[gone].deletePending = true;
    client.g.syncRequested = true;

    // Starts at 7 to show that a failed exchange writes 0.
    std::int32_t resno = 7;
    TNString error;
    const auto before = std::time(nullptr);
    // Both calls fail; afterwards the request flag is down and the pending deletion is untouched.
    EXPECT_FALSE(RunBackgroundSync(client.context));
    EXPECT_FALSE(Synchronise(client.context, 1, 0, TNString("jan@example.cz"), TNString("Heslo123"),
                             resno, error));
    EXPECT_EQ(resno, 0);
    EXPECT_EQ(client.g.windowRequest, kSyncNoReply);
    // The retry interval replaces whatever was set before.
    EXPECT_EQ(client.g.syncInterval, 20);
    // The attempt time is stamped even though nothing answered, and it lies between the clock
    // readings taken before and after the calls.
    EXPECT_GE(client.g.lastSyncAttempt, before);
    EXPECT_LE(client.g.lastSyncAttempt, std::time(nullptr));
    EXPECT_FALSE(client.g.syncRequested);
    EXPECT_FALSE(client.contacts[gone].removed) << "the deletion was never delivered";
}

TEST_F(ScriptedSyncTest, ReplyElementsSetTheAccountStateAndMissingOnesLeaveIt) {
    // Five replies for five exchanges, checked in order below.
    Script({
        "<resno>1</resno><result>OK</result><newest-version>409</newest-version>"
        "<inst-id>77</inst-id><web-login-hash>abc123</web-login-hash><credit>12345</credit>"
        "<sms-price>150</sms-price><unlimited-sms>1</unlimited-sms>"
        "<can-sync-contacts>1</can-sync-contacts><last-sync-time>1700000000</last-sync-time>"
        "<sync-interval>60</sync-interval><popup-ad-id>9</popup-ad-id>"
        "<popup-ad-title>Akce &amp; sleva</popup-ad-title><popup-ad-text>&lt;b&gt;&quot;"
        "</popup-ad-text><popup-ad-link>http://kalvera.test/akce</popup-ad-link>"
        "<last-contacts-sync-time>55</last-contacts-sync-time><SyncConList></SyncConList>",
        // Accepted with nothing but a credit: what was set stays, the notice and the hash go.
        "<resno>1</resno><credit>-300</credit>",
        // A proxy's error page is no reply of the service: no connection.
        "<html><body>502 Bad Gateway</body></html>",
        "<resno>-2</resno><result>Nespr\xE1vn\xE9 heslo k u\x9Eivatelsk\xE9mu \xFA\xE8tu.</result>",
        // With a negative LastSync even an accepted reply counts as refused.
        "<resno>1</resno><result>OK</result><credit>1</credit>",
    });
    TNGlobalState& g = client->g;

    EXPECT_EQ(Exchange(), kSyncAccepted);
    EXPECT_EQ(resno, 1);
    EXPECT_EQ(g.instId, 77u);
    // Beyond the state in g, the installation ID is written to the installation's folder, and the
    // sync time and notice ID to the setup.
    EXPECT_EQ(client->dirs.ReadInstallationId(), 77u);
    EXPECT_EQ(g.webLoginHash.Get().str(), "abc123");
    EXPECT_EQ(g.credit, 12345);
    EXPECT_EQ(g.messagePrice, 150);
    EXPECT_EQ(g.unlimitedMessages, 1);
    EXPECT_TRUE(g.canSyncContacts);
    EXPECT_EQ(g.lastSyncTime, 1700000000);
    EXPECT_EQ(client->setup.GetInt("LastSynchronisationTime"), 1700000000);
    EXPECT_EQ(g.syncInterval, 60);
    EXPECT_EQ(client->setup.GetInt("PopupAdLastID"), 9);
    // Entities in the notice fields are decoded: "&amp;" gives '&', and "&lt;b&gt;&quot;" gives
    // <b> followed by a double quote.
    EXPECT_EQ(g.popupTitle.Get().str(), "Akce & sleva");
    EXPECT_EQ(g.popupText.Get().str(), "<b>\"");
    EXPECT_EQ(g.popupLink.Get().str(), "http://kalvera.test/akce");
    EXPECT_EQ(client->contacts.lastContactsSync, 55);

    EXPECT_EQ(Exchange(), kSyncAccepted);
    // Only the elements a reply carries are set: price, interval and ID keep their values, while
    // the hash and the notice fields are emptied.
    EXPECT_EQ(g.credit, -300);
    EXPECT_EQ(g.messagePrice, 150);
    EXPECT_EQ(g.syncInterval, 60);
    EXPECT_EQ(g.instId, 77u);
    EXPECT_EQ(g.webLoginHash.Get().length(), 0);
    EXPECT_EQ(g.popupTitle.Get().length(), 0);
    EXPECT_EQ(g.popupLink.Get().length(), 0);

    // The html page has no resno, so it counts as no connection: resno 0 and no error text.
    EXPECT_EQ(Exchange(), kSyncNoReply);
    EXPECT_EQ(resno, 0);
    EXPECT_EQ(errorText.length(), 0);

    EXPECT_EQ(Exchange(), kSyncRefused);
    EXPECT_EQ(resno, -2);
    // The refusal text comes from the result element.
    EXPECT_EQ(errorText.str(), Cz("Nesprávné heslo k uživatelskému účtu.").str());

    // resno is still reported as 1, yet the negative LastSync makes the outcome refused, and the
    // credit of 1 is not taken.
    EXPECT_EQ(Exchange(1, -1), kSyncRefused);
    EXPECT_EQ(resno, 1);
    EXPECT_EQ(g.credit, -300) << "nothing of a refused reply is used";
}

TEST_F(ScriptedSyncTest, TheReplysContactListUpdatesAddsAndRemovesContacts) {
    // Seven contact elements: one matched by position, one by a known server ID, a deletion of a
    // known contact, a new contact, a nameless one, a deletion of an unknown contact and an empty
    // one.
    Script({"<resno>1</resno><can-sync-contacts>1</can-sync-contacts>"
            "<last-sync-time>1700000500</last-sync-time><SyncConList>"
            "<Contact><Pos>0</Pos><ServerID>10</ServerID><Deleted>0</Deleted>"
            "<FullName>Ada Nov\xE1</FullName><ShowWhoIsIt>1</ShowWhoIsIt>"
            "<Annivs><Anniv><ID>5</ID><Type>1</Type><Date>1990-02-03</Date><Notify>1</Notify>"
            "</Anniv><Anniv><ID>6</ID><Date>2000-01-01</Date></Anniv></Annivs>"
            "<Items><Item><ID>11</ID><Type>1</Type><Name>mobil</Name><Value>777000111</Value>"
            "<Info>4</Info></Item><Item><ID>12</ID><Type>50</Type><Value>ada@example.cz</Value>"
            "</Item><Item><ID>13</ID><Type>7</Type><Value>ignored</Value></Item></Items>"
            "<Note></Note></Contact>\n"
            "<Contact><ServerID>20</ServerID><Title>3</Title><Items><Item><ID>99</ID></Item>"
            "</Items><Note>nov\xE1 pozn\xE1mka</Note></Contact>\n"
            "<Contact><ServerID>30</ServerID><Deleted>1</Deleted></Contact>\n"
            "<Contact><ServerID>40</ServerID><Deleted>0</Deleted><FullName>Dana</FullName>"
            "<Items><Item><ID>41</ID><Type>1</Type><Value>602000000</Value><Info>4</Info></Item>"
            "</Items></Contact>\n"
            "<Contact><ServerID>50</ServerID><Deleted>0</Deleted><FullName></FullName></Contact>\n"
            "<Contact><ServerID>60</ServerID><Deleted>1</Deleted><FullName>Eva</FullName>"
            "</Contact>\n"
            "<Contact></Contact>\n"
            "</SyncConList>"});
    TNKontakty& contacts = client->contacts;
    client->g.canSyncContacts = true;
    // Ada is matched by Pos 0, Bob by server ID 20, and Cyril's pending deletion meets the
    // service's deletion of 30.
    const int ada = AddContact(contacts, "Ada", "777000111");
    const int bob = AddContact(contacts, "Bob", "777000222");
    contacts[bob].serverId = 20;
    contacts[bob].modified = false;
    const int cyril = AddContact(contacts, "Cyril", "777000333");
    contacts[cyril].serverId = 30;
    contacts[cyril].deletePending = true;

    EXPECT_EQ(Exchange(), kSyncAccepted);
    // Ada, Bob, Cyril and the added Dana make 4.
    ASSERT_EQ(contacts.count(), 4) << "Dana added; the nameless and the deleted stranger not";

    const TNKontakt& a = contacts[ada];
    EXPECT_EQ(a.serverId, 10u);
    // The stamp comes from the reply's last-sync-time, and the contact counts as settled.
    EXPECT_EQ(a.syncStamp, 1700000500);
    EXPECT_FALSE(a.modified);
    EXPECT_EQ(a.fullName.str(), "Ada Nov\xE1");
    EXPECT_TRUE(a.showWhoIsIt);
    // Both anniversaries are counted; the one of type 1 fills the birthday, its ID and the notify
    // flag.
    EXPECT_EQ(a.anniversariesCount, 2);
    EXPECT_EQ(a.anniversaryId, 5u);
    EXPECT_EQ(a.birthday.day, 3);
    EXPECT_EQ(a.birthday.month, 2);
    EXPECT_EQ(a.birthday.year, 1990);
    EXPECT_TRUE(a.notify);
    // Three items are counted, the type 7 one included; the first is the phone with info 4, the
    // second the e-mail.
    EXPECT_EQ(a.itemsCount, 3);
    EXPECT_EQ(a.itemId[0], 11u);
    EXPECT_EQ(a.itemName[0].str(), "mobil");
    EXPECT_EQ(a.gateId(), 4);
    EXPECT_EQ(a.itemId[1], 12u);
    EXPECT_EQ(a.email().str(), "ada@example.cz");

    const TNKontakt& b = contacts[bob];
    EXPECT_EQ(b.title, 3);
    EXPECT_EQ(b.fullName.str(), "Bob") << "what the element does not carry stays";
    EXPECT_EQ(b.phone().str(), "777000222");
    EXPECT_EQ(b.itemId[0], 99u) << "an item without a type names the ID at its position";
    EXPECT_EQ(b.note.str(), "nov\xE1 pozn\xE1mka");

    EXPECT_TRUE(contacts[cyril].removed);
    // The service's deletion settles the pending one: the contact is removed and no longer
    // pending.
    EXPECT_FALSE(contacts[cyril].deletePending);

    // Appended after the three local contacts, so index 3.
    const TNKontakt& dana = contacts[3];
    EXPECT_EQ(dana.fullName.str(), "Dana");
    EXPECT_EQ(dana.serverId, 40u);
    EXPECT_EQ(dana.phone().str(), "602000000");
    EXPECT_FALSE(dana.modified);

    EXPECT_TRUE(client->g.syncRequested) << "contacts came: the next turn goes on at once";
    EXPECT_TRUE(client->g.contactsChanged);
    EXPECT_TRUE(contacts.refreshNeeded);
}

// The service's interval decides the pace only within bounds: never a loop, never a standstill.
TEST_F(ScriptedSyncTest, TheServicesIntervalIsHeldBetweenTwentySecondsAndADay) {
    // Traced: 60 is taken; 0, -5 and 19 rise to 20; 86400 is taken; 86401 and the largest 32-bit
    // value fall to 86400.
    const struct {
        const char* sent;
        std::int32_t taken;
    } cases[] = {{"60", 60},       {"0", 20},        {"-5", 20},           {"19", 20},
                 {"86400", 86400}, {"86401", 86400}, {"2147483647", 86400}};
    std::vector<std::string> replies;
    for (const auto& c : cases)
        replies.push_back(std::string("<resno>1</resno><sync-interval>") + c.sent +
                          "</sync-interval>");
    Script(replies);
    // One reply per case, so the n-th exchange reads the n-th interval.
    for (const auto& c : cases) {
        EXPECT_EQ(Exchange(), kSyncAccepted);
        EXPECT_EQ(client->g.syncInterval, c.taken) << c.sent;
    }
}

TEST_F(ScriptedSyncTest, PayloadStopsAtTheSoftLimit) {
    Script({"<resno>1</resno>"});
    client->g.canSyncContacts = true;
    // Ten changed contacts, each with a 1000-character note.
    for (int i = 0; i < 10; ++i)
        client->contacts[AddContact(client->contacts, "Kontakt " + std::to_string(i), "777")]
            .note.Assign(std::string(1000, 'n'));
    // Each contact takes some 1,600 characters: the sixth passes 8,192.
    EXPECT_EQ(Exchange(), kSyncAccepted);
    // Five contacts take some 8,000 characters, under 8,192, so the sixth is still added and
    // pushes past the limit; the payload stops after the contact that crosses it, not before.
    EXPECT_EQ(FieldOf(Bodies().at(0), "ConSynCount"), "6");
}

// A note is never cut: a contact that fits a request only alone goes alone and whole; one that
// does not fit even alone stays here unsent, with its note, and the user is told.
TEST_F(ScriptedSyncTest,
       AContactTooLargeForTheOthersGoesAloneAndWholeAndOneTooLargeEvenAloneWaits) {
    // The service takes each contact it was sent and tells it so.
    const auto taken = [](int pos, int serverId) {
        return "<resno>1</resno><SyncConList><Contact><Pos>" + std::to_string(pos) +
               "</Pos><ServerID>" + std::to_string(serverId) +
               "</ServerID></Contact></SyncConList>";
    };
    // Pos in each reply is the local index of the contact sent: Maly 0, Velky 1, Posledni 3. Obri,
    // at 2, never goes.
    Script({taken(0, 1), taken(1, 2), taken(3, 3)});
    client->g.canSyncContacts = true;
    TNKontakty& contacts = client->contacts;
    contacts[AddContact(contacts, "Maly", "777000111")].note.Assign(std::string(2000, 'm'));
    // Every "<" takes three characters encoded: 63,000 fit one request, 96,000 never do.
    const int large = AddContact(contacts, "Velky", "777000222");
    contacts[large].note.Assign(std::string(21000, '<'));
    const int huge = AddContact(contacts, "Obri", "777000444");
    contacts[huge].note.Assign(std::string(32000, '<'));
    AddContact(contacts, "Posledni", "777000333");

    // Three exchanges, one per reply.
    for (int exchange = 0; exchange < 3; ++exchange)
        EXPECT_EQ(Exchange(), kSyncAccepted);
    const auto bodies = Bodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(FieldOf(bodies[0], "ConSynCount"), "1") << "the large contact waits for its own";
    EXPECT_NE(bodies[0].find("Maly"), std::string::npos);
    EXPECT_EQ(FieldOf(bodies[1], "ConSynCount"), "1");
    EXPECT_NE(bodies[1].find("Velky"), std::string::npos);
    EXPECT_NE(bodies[1].find(TNCommon::UrlEncode(std::string(21000, '<') + "</Note>")),
              std::string::npos)
        << "the whole note";
    // The whole request body still fits 65,535 characters.
    EXPECT_LE(bodies[1].size(), 65535u);
    // The one that cannot go whole stays behind and does not hold up the others.
    EXPECT_EQ(FieldOf(bodies[2], "ConSynCount"), "1");
    EXPECT_NE(bodies[2].find("Posledni"), std::string::npos);
    EXPECT_EQ(bodies[2].find("Obri"), std::string::npos);
    EXPECT_EQ(contacts[huge].note.length(), 32000);
    EXPECT_TRUE(contacts[huge].modified) << "it goes once its note is shortened";
    // The user is told once, with the contact's name in the text.
    const std::vector<PortCall> notices = client->port.CallsOf("QueueNotice");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].text.find("Obri"), std::string::npos);
    EXPECT_EQ(notices[0].first, kContactNotSentNotice);
}

// The user edits a contact after its earlier change has left and before the service's answer
// arrives: the answer brings the service's identifiers, the edit stays and goes next.
TEST_F(ScriptedSyncTest, AContactEditedWhileItsChangeIsUnderWayKeepsTheEditAndSendsItNext) {
    Script({"<resno>1</resno><SyncConList><Contact><Pos>0</Pos><ServerID>42</ServerID>"
            "<FullName>Jan</FullName><Note>stara</Note><Items><Item><ID>7</ID><Type>1</Type>"
            "<Value>777123456</Value><Info>4</Info></Item></Items></Contact></SyncConList>",
            "<resno>1</resno>"});
    client->g.canSyncContacts = true;
    TNKontakty& contacts = client->contacts;
    const int jan = AddContact(contacts, "Jan", "777123456");
    contacts[jan].note.Assign("stara");
    bool edited = false;
    // The hook runs before each answer, but the flag makes it edit only during the first exchange.
    server->SetBeforeAnswer([&contacts, &edited, jan] {
        auto lock = contacts.lock();
        if (edited)
            return;
        edited = true;
        contacts[jan].note.Assign("nova");
        contacts[jan].modified = true;
    });

    EXPECT_EQ(Exchange(), kSyncAccepted);
    {
        // Read under the same lock the client and the hook use.
        auto lock = contacts.lock();
        EXPECT_EQ(contacts[jan].note.str(), "nova");
        EXPECT_EQ(contacts[jan].serverId, 42u);
        // The answer's server and item IDs are taken, while the local note and the modified mark
        // stay.
        EXPECT_EQ(contacts[jan].itemId[TNKontakt::kPhoneItem], 7u);
        EXPECT_TRUE(contacts[jan].modified);
    }
    EXPECT_EQ(Exchange(), kSyncAccepted);
    const auto bodies = Bodies();
    ASSERT_EQ(bodies.size(), 2u);
    const std::string second = FieldOf(bodies[1], "ConSynData");
    // The next request carries the service's IDs together with the edited note.
    EXPECT_NE(second.find(TNCommon::UrlEncode("<ServerID>42</ServerID>")), std::string::npos);
    EXPECT_NE(second.find(TNCommon::UrlEncode("<Note>nova</Note>")), std::string::npos);
    EXPECT_NE(second.find(TNCommon::UrlEncode("<ID>7</ID><Type>1</Type>")), std::string::npos);
}

// The same answer without an edit in between is taken whole.
TEST_F(ScriptedSyncTest, AnAnswerToAnUnchangedContactReplacesItsFields) {
    Script({"<resno>1</resno><SyncConList><Contact><Pos>0</Pos><ServerID>42</ServerID>"
            "<Note>ze serveru</Note></Contact></SyncConList>"});
    client->g.canSyncContacts = true;
    TNKontakty& contacts = client->contacts;
    const int jan = AddContact(contacts, "Jan", "777123456");
    contacts[jan].note.Assign("stara");
    EXPECT_EQ(Exchange(), kSyncAccepted);
    // Nothing changed in between, so the answer's note replaces the local one and the contact is
    // settled.
    EXPECT_EQ(contacts[jan].note.str(), "ze serveru");
    EXPECT_FALSE(contacts[jan].modified);
}

// Whatever answers without a result number (the server's or a proxy's error page, a reply cut
// short) says nothing about the account: the exchange counts as no connection and is tried
// again in 20 seconds; nothing of the reply is used.
TEST_F(ScriptedSyncTest, AReplyWithoutAResultNumberCountsAsNoConnection) {
    const std::string page = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    // A 502 with a page, an empty 503, a success that carries a proxy's page, and a body cut off
    // before resno.
    const std::vector<std::string> replies = {
        "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nContent-Length: " +
            std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page,
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
        RawReply("<html><body>Access denied by the proxy</body></html>"),
        RawReply("<credit>99</credit><res"),
    };
    ScriptRaw(replies);
    TNGlobalState& g = client->g;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        // Raised before each exchange so the drop to the retry interval is seen every time.
        g.syncInterval = 3600;
        EXPECT_EQ(Exchange(), kSyncNoReply) << i;
        EXPECT_EQ(resno, 0) << i;
        EXPECT_EQ(errorText.length(), 0) << i;
        EXPECT_EQ(g.syncInterval, kRetryIntervalSeconds) << i;
        // No connection does not sign the user out.
        EXPECT_EQ(g.loggedIn, 1) << i;
        // The credit in the cut-off reply is not used.
        EXPECT_EQ(g.credit, 0) << i;
    }
}

TEST(BackgroundSyncDecision, NeedsASignedInUserAndARequestOrTheIntervalAndNoDialog) {
    TempFolder folder;
    ClientInstallation client(folder.path(), "https://x", "http://x");
    TNGlobalState& g = client.g;
    // A fixed now makes the elapsed times exact.
    const std::time_t now = 1'700'000'000;
    // A request makes the sync due at once. Otherwise it is due only when more than the interval
    // has passed: 3601 of 3600 and 21 of 20, but not 59 of 60. Nobody signed in, or an open
    // dialog, rules it out either way.
    const struct {
        std::int32_t loggedIn;
        bool requested;
        std::int32_t lastAttempt;
        std::int32_t interval;
        bool dialogOpen;
        bool due;
    } cases[] = {
        {0, true, 0, 3600, false, false},
        {1, true, now, 3600, false, true},
        {1, true, now, 3600, true, false},
        {1, false, now - 3600, 3600, false, false}, // due only once the moment has passed
        {1, false, now - 3601, 3600, false, true},
        {1, false, now - 21, 20, false, true},
        {1, false, now - 59, 60, false, false},
        {1, false, now - 61, 60, true, false},
    };
    for (const auto& c : cases) {
        g.loggedIn = c.loggedIn;
        g.syncRequested = c.requested;
        g.lastSyncAttempt = c.lastAttempt;
        g.syncInterval = c.interval;
        EXPECT_EQ(BackgroundSyncDue(client.context, now, c.dialogOpen), c.due)
            << c.loggedIn << c.requested << " " << now - c.lastAttempt << "/" << c.interval;
    }
}

TEST(AnnouncedVersions, ActOnlyOnANewerVersionSeenForTheFirstTime) {
    TempFolder folder;
    ClientInstallation client(folder.path(), "https://x", "http://x");
    int started = 0;
    std::vector<std::int32_t> notices;
    // Stubs count update starts and record notices instead of acting on them.
    client.context.updates.startUpdateThread = [&] {
        ++started;
        return true;
    };
    client.context.updates.showNewVersionNotice = [&](std::int32_t v) { notices.push_back(v); };
    TNGlobalState& g = client.g;

    // Version 409, then 410 twice: one update start in all, and the newest version seen is 410.
    AnnounceVersion(client.context, 409);
    g.systemShutdown = true;
    AnnounceVersion(client.context, 410);
    AnnounceVersion(client.context, 410);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(g.newestVersionSeen, 410);
    // Only an update ready to install changes what closing the window does.
    EXPECT_FALSE(g.exitRequested);
    EXPECT_TRUE(g.systemShutdown);
    EXPECT_TRUE(notices.empty());

    // With the automatic update setting off, a newer version gives a notice instead of an update
    // start.
    client.setup.SetInt("PovolitAutomatickouAktualizaci", 0, TNSetupItem::kBool);
    AnnounceVersion(client.context, 411);
    AnnounceVersion(client.context, 412);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(notices, std::vector<std::int32_t>{411}) << "the notice comes once per run";
}

// ---- The window's request handler.

struct HookLog {
    std::vector<std::string> calls;
    std::vector<bool> busy; // windowBusy as each hook saw it
};

// Hooks that record their name and windowBusy at the moment of the call; g and log are captured by
// reference and must outlive the hooks.
WindowRequestHooks RecordingHooks(TNGlobalState& g, HookLog& log) {
    const auto hook = [&g, &log](const char* name) {
        return [&g, &log, name] {
            log.calls.push_back(name);
            log.busy.push_back(g.windowBusy);
        };
    };
    return {hook("refreshViews"), hook("rebuildContacts"), hook("closeWindow"), hook("endSession")};
}

TEST(WindowRequests, EachCodeDoesItsPartInOrder) {
    // Expected for each code: the hooks in call order, and the first colour of the indicator call,
    // 0 when none is made. Code 1 adds a rebuild only when contacts changed; -1 calls no hook but
    // shows the disconnected colour; 0 does nothing.
    const struct {
        std::int32_t code;
        bool contactsChanged;
        std::vector<std::string> hooks;
        unsigned indicator; // gradient start, 0 for none
    } cases[] = {
        {1, false, {"refreshViews"}, 0x00FF00},
        {1, true, {"refreshViews", "rebuildContacts"}, 0x00FF00},
        {2, false, {"rebuildContacts"}, 0},
        {3, false, {"closeWindow"}, 0},
        {-1, false, {}, 0xFF0000},
        {-2, false, {"endSession"}, 0x00FF00},
        {0, false, {}, 0},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        // A fresh client for each case, so indicator calls from earlier cases do not count.
        ClientInstallation client(folder.path(), "https://x", "http://x");
        client.SignedIn("jan@example.cz", "Heslo123");
        TNGlobalState& g = client.g;
        g.windowRequest = c.code;
        g.contactsChanged = c.contactsChanged;
        HookLog log;

        EXPECT_EQ(HandleWindowRequest(client.context, RecordingHooks(g, log)), c.code);
        EXPECT_EQ(log.calls, c.hooks) << c.code;
        for (const bool busy : log.busy)
            EXPECT_TRUE(busy) << "the window is busy while it handles code " << c.code;
        // Whatever the code, the handler leaves the window idle and clears the request and the
        // contacts-changed flag.
        EXPECT_FALSE(g.windowBusy);
        EXPECT_EQ(g.windowRequest, 0);
        EXPECT_FALSE(g.contactsChanged);
        const auto indicator = client.port.CallsOf("SetConnectionIndicator");
        EXPECT_EQ(indicator.empty() ? 0u : indicator[0].first, c.indicator) << c.code;
    }
}

// The window thread never waits for an exchange: while one runs, the request stays for a later
// tick of the window's timer, and the window goes on with its events meanwhile.
TEST(WindowRequests, ARequestWaitsForTheRunningExchangeWithoutHoldingTheWindow) {
    TempFolder folder;
    ClientInstallation client(folder.path(), "https://x", "http://x");
    client.SignedIn("jan@example.cz", "Heslo123");
    TNGlobalState& g = client.g;
    g.windowRequest = 2;
    g.syncRequested = true; // the worker's exchange is under way
    // A handler that waited for the exchange would be let go, late.
    HangGuard guard([&g] { g.syncRequested = false; });
    bool ranDuringExchange = false;
    WindowRequestHooks hooks;
    hooks.rebuildContacts = [&] {
        ranDuringExchange = g.syncRequested;
        // The worker posts its next code just as the window handles this one.
        g.windowRequest = 1;
    };
    // Two ticks while the exchange runs: both handle nothing.
    const std::int32_t whileRunning = HandleWindowRequest(client.context, hooks);
    const std::int32_t nextTick = HandleWindowRequest(client.context, hooks);
    ASSERT_FALSE(guard.Stop()) << "the handler waited for the exchange";
    EXPECT_EQ(whileRunning, 0);
    EXPECT_EQ(nextTick, 0);
    EXPECT_EQ(g.windowRequest, 2) << "the request stays for a later tick";
    EXPECT_FALSE(g.windowBusy) << "the exchange is not held up either";

    // The exchange has ended: the next tick handles the request.
    g.syncRequested = false;
    // Handled now; the code the hook posted stays for the next tick.
    EXPECT_EQ(HandleWindowRequest(client.context, hooks), 2);
    EXPECT_FALSE(ranDuringExchange);
    EXPECT_EQ(g.windowRequest, 1) << "the later code waits for the next tick";

    // An exchange that never ends holds a request for at most 2,500 ticks.
    g.syncRequested = true;
    // ticks counts calls, the handling one included, so it ends as the number of the tick that
    // handled the request; the bound of 10000 ends the loop should the request never be handled.
    int ticks = 1;
    while (HandleWindowRequest(client.context, hooks) == 0 && ticks < 10000)
        ++ticks;
    EXPECT_EQ(ticks, kMaxRequestDeferrals);

    // Requested while nobody is signed in, an exchange never runs: nothing waits for it.
    g.loggedIn = 0;
    g.windowRequest = -1;
    EXPECT_EQ(HandleWindowRequest(client.context, hooks), -1);
}

TEST(WindowRequests, AnExchangeAndTheHandlerNeverRunTogether) {
    std::atomic<bool> syncRequested = false;
    std::atomic<bool> windowBusy = false;
    std::atomic<int> inside = 0;
    std::atomic<int> overlaps = 0;
    std::atomic<int> ready = 0;
    // Each side raises its own flag only while the other's is down, enters, checks that it is
    // alone and lowers its flag. The ready count spins until both threads are present, so they
    // contend from the start.
    const auto side = [&](std::atomic<bool>& mine, std::atomic<bool>& theirs) {
        ++ready;
        while (ready < 2) {
        }
        // Both sides keep coming back at once for a while.
        const auto end = std::chrono::steady_clock::now() + 300ms;
        while (std::chrono::steady_clock::now() < end) {
            // Expected to return true every time, after waiting if need be.
            EXPECT_TRUE(RaiseWhenClear(mine, theirs));
            if (inside.fetch_add(1) != 0)
                ++overlaps;
            inside.fetch_sub(1);
            mine = false;
        }
    };
    // The worker raises syncRequested against windowBusy; this thread takes the window's part.
    std::thread worker(side, std::ref(syncRequested), std::ref(windowBusy));
    side(windowBusy, syncRequested);
    worker.join();
    // The inside count never reached 2.
    EXPECT_EQ(overlaps, 0);
}

TEST(WindowRequests, PostingWaitsWhileTheWindowIsBusy) {
    TempFolder folder;
    ClientInstallation client(folder.path(), "https://x", "http://x");
    TNGlobalState& g = client.g;
    g.windowRequest = 1;
    g.windowBusy = true;
    // Posts -1 while the window is busy.
    std::thread worker([&] { PostWindowRequest(client.context, -1); });
    std::this_thread::sleep_for(150ms);
    // After 150 ms the earlier code is still there, so the post is still waiting.
    EXPECT_EQ(g.windowRequest, 1);
    g.windowBusy = false;
    worker.join();
    // Once busy drops, the post goes through and replaces 1.
    EXPECT_EQ(g.windowRequest, -1);
}

// ---- Against the real service.

class SyncTest : public LiveServiceTest {
protected:
    // The login exchange, then background exchanges until the service has nothing more.
    static void SignIn(ClientInstallation& client, const std::string& email) {
        // Signs in locally, then runs the login exchange with UserLogged 0; the error text is
        // shown if the service refuses.
        client.SignedIn(email, kPassword);
        std::int32_t resno = 0;
        TNString error;
        ASSERT_TRUE(
            Synchronise(client.context, 0, 0, TNString(email), TNString(kPassword), resno, error))
            << error.str();
    }
    // Runs background exchanges while the last one asked for another, at most 10, and returns how
    // many ran.
    static int SyncUntilQuiet(ClientInstallation& client) {
        int exchanges = 0;
        do {
            EXPECT_TRUE(RunBackgroundSync(client.context));
            ++exchanges;
        } while (client.g.syncRequested && exchanges < 10);
        return exchanges;
    }
    // Name to phone for each listed contact; a repeated name keeps the last phone.
    static std::map<std::string, std::string> Listed(TNKontakty& contacts) {
        std::map<std::string, std::string> listed;
        for (int j = 0; j < contacts.count(); ++j)
            if (contacts[j].IsListed())
                listed[contacts[j].fullName.str()] = contacts[j].phone().str();
        return listed;
    }
};

TEST_F(SyncTest, TwelveChangedContactsGoAsElevenThenOneAndReachASecondInstallation) {
    const std::string email = NewAccount();
    auto first = Install();
    SignIn(*first, email);
    ASSERT_TRUE(first->g.canSyncContacts);
    std::map<std::string, std::string> added;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "Kontakt " + std::to_string(i);
        added[name] = "7770000" + std::to_string(10 + i);
        AddContact(first->contacts, name, added[name]);
    }

    // One background exchange: eleven of the twelve go and come back settled, while the twelfth
    // keeps modified and has no server ID.
    ASSERT_TRUE(RunBackgroundSync(first->context));
    int sent = 0;
    for (int j = 0; j < 12; ++j)
        sent += first->contacts[j].modified ? 0 : 1;
    EXPECT_EQ(sent, 11);
    EXPECT_TRUE(first->contacts[11].modified);
    EXPECT_EQ(first->contacts[11].serverId, 0u);
    EXPECT_TRUE(first->g.syncRequested) << "the reply echoed the eleven";

    // The second exchange takes the remaining contact; the third finds nothing to send and asks
    // for no more.
    ASSERT_TRUE(RunBackgroundSync(first->context));
    EXPECT_FALSE(first->contacts[11].modified);
    EXPECT_NE(first->contacts[11].serverId, 0u);
    ASSERT_TRUE(RunBackgroundSync(first->context));
    EXPECT_FALSE(first->g.syncRequested) << "nothing left to trade";
    EXPECT_EQ(first->contacts.count(), 12);

    // A second installation of the account pulls all twelve, settled.
    auto second = Install();
    SignIn(*second, email);
    SyncUntilQuiet(*second);
    EXPECT_EQ(Listed(second->contacts), added);
    for (int j = 0; j < second->contacts.count(); ++j)
        EXPECT_FALSE(second->contacts[j].modified);
}

TEST_F(SyncTest, AdditionsAndDeletionsTravelBetweenInstallations) {
    const std::string email = NewAccount();
    auto first = Install();
    auto second = Install();
    SignIn(*first, email);
    SignIn(*second, email);
    // Both installations start in step with the service.
    SyncUntilQuiet(*second);

    AddContact(first->contacts, "Karel", "777111222");
    SyncUntilQuiet(*first);
    SyncUntilQuiet(*second);
    ASSERT_EQ(Listed(second->contacts),
              (std::map<std::string, std::string>{{"Karel", "777111222"}}));
    // The phone item's info 4, set by AddContact, arrives with the contact.
    EXPECT_EQ(second->contacts[0].gateId(), 4);

    TNKontakt& karel = second->contacts[0];
    // Deleted on the second installation as the user would delete it: pending and modified.
    karel.deletePending = true;
    karel.modified = true;
    SyncUntilQuiet(*second);
    EXPECT_TRUE(karel.removed);
    SyncUntilQuiet(*first);
    EXPECT_TRUE(Listed(first->contacts).empty());
    // The first installation learns of the deletion.
    EXPECT_TRUE(first->contacts[0].removed);

    AddContact(second->contacts, "Lenka", "777333444");
    SyncUntilQuiet(*second);
    SyncUntilQuiet(*first);
    EXPECT_EQ(Listed(first->contacts),
              (std::map<std::string, std::string>{{"Lenka", "777333444"}}));
}

TEST_F(SyncTest, AccountStateAndTheServicesNoticeArrive) {
    // An account with credit 777 and message price 150.
    const std::string email = NewAccount(777, 150);
    // Sets the service's notice with ID 5 before the client first syncs; the notice is cleared
    // right after sign-in, so what follows arrived in the login exchange.
    ASSERT_EQ(service
                  ->Run({"--set-notice", "5", "--title", "Novinka & sleva", "--text",
                         "Kredit <zdarma>!", "--link", service->httpUrl() + "/cs/akce"})
                  .exitCode,
              0);
    auto client = Install();
    SignIn(*client, email);
    service->Run({"--clear-notice"});
    TNGlobalState& g = client->g;
    EXPECT_EQ(g.credit, 777);
    EXPECT_EQ(g.messagePrice, 150);
    EXPECT_EQ(g.unlimitedMessages, 0);
    EXPECT_NE(g.instId, 0u);
    EXPECT_EQ(client->dirs.ReadInstallationId(), g.instId);
    // The web login hash has 64 characters.
    EXPECT_EQ(g.webLoginHash.Get().length(), 64);
    EXPECT_EQ(g.syncInterval, 3600);
    EXPECT_GT(g.lastSyncTime, 1'600'000'000);
    EXPECT_EQ(client->setup.GetInt("PopupAdLastID"), 5);
    EXPECT_EQ(g.popupTitle.Get().str(), "Novinka & sleva");
    EXPECT_EQ(g.popupText.Get().str(), "Kredit <zdarma>!");
    EXPECT_EQ(g.popupLink.Get().str(), service->httpUrl() + "/cs/akce");
    // The login exchange posted its accepted code for the window.
    EXPECT_EQ(g.windowRequest, kSyncAccepted);
}

// The worker's exchanges and the window's handler at the same time, as in the running program:
// the contacts store stays whole and every contact reaches the service.
TEST_F(SyncTest, BackgroundExchangesAndTheWindowHandlerRunSideBySide) {
    const std::string email = NewAccount();
    auto client = Install();
    SignIn(*client, email);
    ClientInstallation& c = *client;
    std::atomic<bool> stop = false;
    // Every 5 ms the worker runs an exchange whenever one is due with no dialog open.
    std::thread worker([&] {
        while (!stop) {
            if (BackgroundSyncDue(c.context, std::time(nullptr), false))
                RunBackgroundSync(c.context);
            std::this_thread::sleep_for(5ms);
        }
    });
    int rebuilt = 0;
    WindowRequestHooks hooks;
    // The window's rebuild takes the contacts lock, as the worker does.
    hooks.rebuildContacts = [&] {
        auto lock = c.contacts.lock();
        c.contacts.BuildVisible(0, false);
        ++rebuilt;
    };
    for (int i = 0; i < 15; ++i) {
        {
            // Adds under the lock, since the worker may be reading the store.
            auto lock = c.contacts.lock();
            AddContact(c.contacts, Cz("Souběh ").str() + std::to_string(i),
                       "777000" + std::to_string(i));
        }
        // Asks for a sync at once and lets the window handle whatever the worker posted.
        c.g.syncRequested = true;
        HandleWindowRequest(c.context, hooks);
        std::this_thread::sleep_for(20ms);
    }
    const auto allSent = [&] {
        auto lock = c.contacts.lock();
        for (int j = 0; j < c.contacts.count(); ++j)
            if (c.contacts[j].modified)
                return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Waits up to 60 s for every contact to be sent and for no further sync to be requested.
    while (!(allSent() && !c.g.syncRequested) && std::chrono::steady_clock::now() < deadline) {
        HandleWindowRequest(c.context, hooks);
        std::this_thread::sleep_for(20ms);
    }
    stop = true;
    worker.join();
    // One last tick clears whatever the worker posted after the loop.
    HandleWindowRequest(c.context, hooks);
    EXPECT_TRUE(allSent());
    EXPECT_EQ(c.contacts.count(), 15);
    EXPECT_GT(rebuilt, 0);
    auto other = Install();
    SignIn(*other, email);
    SyncUntilQuiet(*other);
    // A fresh installation receives all fifteen contacts.
    EXPECT_EQ(Listed(other->contacts).size(), 15u);
}

} // namespace
