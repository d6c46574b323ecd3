/*
 * Checks contact synchronisation through the sync request. ClientContact holds a contact as the
 * client keeps it, Payload renders a list of them into the SyncConN markup the client sends, and
 * Exchange posts that for one Installation. Exchange stores the installation identifier and, for
 * logged-in exchanges, the last contacts sync time, and returns the contacts in the reply. Because
 * each Installation keeps its own sync time, another installation of the same account receives
 * whatever others changed since its own last exchange. The tests cover travel between
 * installations, several contacts in one payload, exchanges that trade nothing, another account's
 * identifiers, and demo seeding.
 */
#include "tests/service/ServiceClient.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A contact as the client holds it, and the payload exactly as the client forms it.
struct ClientContact {
    // The client's local position; the reply to the sending installation echoes it back as Pos.
    int index = 0;
    // 0 marks a contact the server has not yet seen; the reply then assigns a non-zero identifier.
    std::uint32_t serverId = 0;
    bool deletePending = false;
    int title = 0;
    std::string fullName;
    std::string whoIsIt;
    bool showWhoIsIt = false;
    std::string note;
    std::uint32_t annivId = 0;
    std::string birthday = "1980-01-01";
    bool notify = false;
    std::uint32_t phoneId = 0;
    std::string phone;
    // Sent as the Info field of the phone item.
    int gate = 4;
    std::uint32_t emailId = 0;
    std::string email;
};

// Prints one value through snprintf into a 64-byte buffer; callers pass ints, bools and
// identifiers, all widened to long long to match %lld.
std::string Format(const char* format, long long value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Numbers each wrapper SyncConN by its place in the vector, not by index. A pending delete sends
// only id, ServerID and Delete. Any other contact sends every field, with no groups, one
// anniversary, and two items: the phone as type 1 with the gate in Info, and the email as type 50.
// Text fields are inserted without escaping.
std::string Payload(const std::vector<ClientContact>& contacts) {
    std::string out;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const ClientContact& c = contacts[i];
        out += Format("<SyncCon%lld>", static_cast<long long>(i));
        out += Format("<id>%lld</id>", c.index) + Format("<ServerID>%lld</ServerID>", c.serverId);
        if (c.deletePending) {
            out += Format("<Delete>%lld</Delete>", c.serverId);
        } else {
            out += Format("<Title>%lld</Title>", c.title) + "<FullName>" + c.fullName +
                   "</FullName><WhoIsIt>" + c.whoIsIt + "</WhoIsIt>" +
                   Format("<ShowWhoIsIt>%lld</ShowWhoIsIt>", c.showWhoIsIt) + "<Note>" + c.note +
                   "</Note><GroupsCount>0</GroupsCount><AnniversariesCount>1</AnniversariesCount>"
                   "<Anniv0>" +
                   Format("<ID>%lld</ID>", c.annivId) + "<Type>1</Type><Date>" + c.birthday +
                   "</Date>" + Format("<Notify>%lld</Notify>", c.notify) +
                   "</Anniv0><ContactsItemsCount>2</ContactsItemsCount><ContactsItem0>" +
                   Format("<ID>%lld</ID>", c.phoneId) + "<Type>1</Type><Name></Name><Value>" +
                   c.phone + "</Value>" + Format("<Info>%lld</Info>", c.gate) +
                   "</ContactsItem0><ContactsItem1>" + Format("<ID>%lld</ID>", c.emailId) +
                   "<Type>50</Type><Name></Name><Value>" + c.email +
                   "</Value><Info>0</Info></ContactsItem1>";
        }
        out += Format("</SyncCon%lld>\n", static_cast<long long>(i));
    }
    return out;
}

// The items of a reply contact as the client reads them: "Items", then its n-th "Item".
std::string ItemField(const std::string& contact, int n, const char* field) {
    // Reaches into Items, then into its n-th Item, the same path the client reads.
    return Tag(Tag(Tag(contact, "Items"), "Item", n), field);
}

std::string AnnivField(const std::string& contact, const char* field) {
    // Only the first anniversary is read; Payload sends exactly one.
    return Tag(Tag(Tag(contact, "Annivs"), "Anniv"), field);
}

// One installation of the client: it remembers its identifier and last contacts sync time.
struct Installation {
    std::uint32_t id = 0;
    std::int64_t lastContactsSync = 0;
};

class ContactSyncTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The sixth flag is true, so this account may sync contacts.
        ASSERT_TRUE(service.AddAccount({kEmail, kPassword, 0, 100, false, true}));
    }

    // One background exchange; returns the reply's contacts.
    std::vector<std::string> Exchange(Installation& installation,
                                      const std::vector<ClientContact>& changed,
                                      const std::string& email = kEmail, int userLogged = 1) {
        // A userLogged of 0 still returns an installation identifier, but leaves the stored
        // contacts sync time as it was.
        SyncRequest request{email,
                            kPassword,
                            userLogged,
                            installation.id,
                            installation.lastContactsSync,
                            Payload(changed),
                            static_cast<int>(changed.size())};
        auto reply = client.Api("sync", request.Fields());
        EXPECT_TRUE(reply);
        // EXPECT rather than ASSERT, because the helper returns a value; a missing reply yields no
        // contacts.
        if (!reply) {
            return {};
        }
        EXPECT_EQ(Tag(reply->body, "resno"), "1");
        installation.id = static_cast<std::uint32_t>(std::stoul(Tag(reply->body, "inst-id")));
        if (userLogged == 1) {
            installation.lastContactsSync = std::stoll(Tag(reply->body, "last-contacts-sync-time"));
        }
        return ReplyContacts(reply->body);
    }

    static constexpr const char* kEmail = "dana@example.cz";
    static constexpr const char* kPassword = "Heslo123";
};

TEST_F(ContactSyncTest, ContactsTravelBetweenInstallationsOfOneAccount) {
    Installation home;
    Installation office;
    ClientContact jana;
    jana.index = 3;
    jana.fullName = "Jana " + Win1250("Nová");
    jana.note = Win1250("Poznámka");
    jana.birthday = "1990-05-06";
    jana.notify = true;
    jana.phone = "777111222";
    jana.email = "jana@example.cz";

    // Created at home: it comes back with home's index and a server identifier.
    auto created = Exchange(home, {jana});
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(Tag(created[0], "Pos"), "3");
    EXPECT_EQ(Tag(created[0], "FullName"), jana.fullName);
    EXPECT_EQ(Tag(created[0], "Note"), jana.note);
    EXPECT_EQ(AnnivField(created[0], "Date"), "1990-05-06");
    EXPECT_EQ(AnnivField(created[0], "Notify"), "1");
    EXPECT_EQ(ItemField(created[0], 0, "Type"), "1");
    EXPECT_EQ(ItemField(created[0], 0, "Value"), "777111222");
    EXPECT_EQ(ItemField(created[0], 1, "Type"), "50");
    EXPECT_EQ(ItemField(created[0], 1, "Value"), "jana@example.cz");
    // The server identifiers are kept, so the next exchanges update the same records instead of
    // creating new ones.
    jana.serverId = static_cast<std::uint32_t>(std::stoul(Tag(created[0], "ServerID")));
    jana.phoneId = static_cast<std::uint32_t>(std::stoul(ItemField(created[0], 0, "ID")));
    ASSERT_NE(jana.serverId, 0u);
    ASSERT_NE(jana.phoneId, 0u);

    // Changed at home: the server copy follows.
    jana.fullName = "Jana " + Win1250("Nová-Malá");
    jana.phone = "777111333";
    auto changed = Exchange(home, {jana});
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(Tag(changed[0], "Pos"), "3");
    // Updating keeps both the contact's identifier and its phone item's identifier.
    EXPECT_EQ(Tag(changed[0], "ServerID"), std::to_string(jana.serverId));
    EXPECT_EQ(ItemField(changed[0], 0, "ID"), std::to_string(jana.phoneId));

    // The office installation starts from nothing and receives the contact as changed.
    auto first = Exchange(office, {});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(HasTag(first[0], "Pos"));
    EXPECT_EQ(Tag(first[0], "FullName"), jana.fullName);
    EXPECT_EQ(ItemField(first[0], 0, "Value"), "777111333");

    // Changed in the office: home receives the change, and nothing of its own.
    ClientContact inOffice = jana;
    inOffice.index = 0;
    inOffice.note = "Od kolegy";
    ASSERT_EQ(Exchange(office, {inOffice}).size(), 1u);
    auto atHome = Exchange(home, {});
    ASSERT_EQ(atHome.size(), 1u);
    EXPECT_FALSE(HasTag(atHome[0], "Pos"));
    EXPECT_EQ(Tag(atHome[0], "ServerID"), std::to_string(jana.serverId));
    EXPECT_EQ(Tag(atHome[0], "Note"), "Od kolegy");
    // Home synced after the office change, so a further exchange returns nothing.
    EXPECT_TRUE(Exchange(home, {}).empty());

    // Deleted at home: the office learns it; a new installation never sees it.
    jana.deletePending = true;
    auto deleted = Exchange(home, {jana});
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(Tag(deleted[0], "Pos"), "3");
    EXPECT_EQ(Tag(deleted[0], "Deleted"), "1");
    auto inOfficeAfter = Exchange(office, {});
    ASSERT_EQ(inOfficeAfter.size(), 1u);
    EXPECT_EQ(Tag(inOfficeAfter[0], "ServerID"), std::to_string(jana.serverId));
    EXPECT_EQ(Tag(inOfficeAfter[0], "Deleted"), "1");
    Installation laptop;
    EXPECT_TRUE(Exchange(laptop, {}).empty());
}

TEST_F(ContactSyncTest, SeveralContactsInOnePayloadKeepTheirOwnIndexes) {
    Installation home;
    // Indexes 10 to 12; the phone numbers 600000000 to 600000002 each have nine digits.
    std::vector<ClientContact> contacts(3);
    for (int i = 0; i < 3; ++i) {
        contacts[i].index = 10 + i;
        contacts[i].fullName = "Kontakt " + std::to_string(i);
        contacts[i].phone = "60000000" + std::to_string(i);
    }
    // A note that looks like markup does not disturb the fields before it.
    contacts[1].note = "<Title>9</Title><FullName>X</FullName>";
    const auto reply = Exchange(home, contacts);
    ASSERT_EQ(reply.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Tag(reply[i], "Pos"), std::to_string(10 + i));
        EXPECT_EQ(ItemField(reply[i], 0, "Value"), contacts[i].phone);
    }
    Installation office;
    const auto copies = Exchange(office, {});
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(Tag(copies[1], "Title"), "0");
    EXPECT_EQ(Tag(copies[1], "FullName"), "Kontakt 1");
}

TEST_F(ContactSyncTest, TheLoginAndAccountsWithoutContactSyncTradeNoContacts) {
    Installation home;
    ClientContact contact;
    contact.index = 0;
    contact.fullName = "Petr";
    // An exchange with userLogged 0 returns no contacts.
    EXPECT_TRUE(Exchange(home, {contact}, kEmail, 0).empty());
    ASSERT_TRUE(service.AddAccount({"nosync@example.cz", kPassword, 0, 100, false, false}));
    Installation other;
    // An account whose sixth flag is false returns no contacts either.
    EXPECT_TRUE(Exchange(other, {contact}, "nosync@example.cz").empty());
    Installation office;
    // A new office installation receives nothing, so neither exchange above stored the contact.
    EXPECT_TRUE(Exchange(office, {}).empty());
}

TEST_F(ContactSyncTest, AnIdentifierOfAnotherAccountIsNeverTouched) {
    ASSERT_TRUE(service.AddAccount({"mallory@example.cz", kPassword, 0, 100, false, true}));
    Installation owner;
    ClientContact original;
    original.fullName = "Originál";
    const auto created = Exchange(owner, {original});
    ASSERT_EQ(created.size(), 1u);
    const std::string serverId = Tag(created[0], "ServerID");

    Installation intruder;
    ClientContact forged;
    forged.index = 1;
    forged.serverId = static_cast<std::uint32_t>(std::stoul(serverId));
    forged.fullName = "Podvrh";
    ClientContact forgedDelete = forged;
    forgedDelete.index = 2;
    forgedDelete.deletePending = true;
    // mallory sends dana's server identifier as an update and as a delete; the update comes back
    // under a different identifier.
    const auto reply = Exchange(intruder, {forged, forgedDelete}, "mallory@example.cz");
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_NE(Tag(reply[0], "ServerID"), serverId);

    Installation fresh;
    // A fresh installation of dana's account still sees the original name, not marked deleted.
    const auto copies = Exchange(fresh, {});
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(Tag(copies[0], "FullName"), "Originál");
    EXPECT_EQ(Tag(copies[0], "Deleted"), "0");
}

TEST_F(ContactSyncTest, DemoContactsReachANewInstallation) {
    // SeedDemo returns credentials for an account whose first sync brings three contacts.
    const auto demo = service.SeedDemo();
    ASSERT_TRUE(demo);
    SyncRequest request{demo->email, demo->password};
    auto reply = client.Api("sync", request.Fields());
    ASSERT_TRUE(reply);
    const auto contacts = ReplyContacts(reply->body);
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_EQ(Tag(contacts[0], "FullName"), Win1250("Jan Novák"));
    // Seeding again keeps the contacts and makes a new password.
    const auto again = service.SeedDemo();
    ASSERT_TRUE(again);
    EXPECT_NE(again->password, demo->password);
    auto refused = client.Api("sync", request.Fields());
    ASSERT_TRUE(refused);
    EXPECT_EQ(Tag(refused->body, "resno"), "-2");
    SyncRequest fresh{again->email, again->password};
    auto second = client.Api("sync", fresh.Fields());
    ASSERT_TRUE(second);
    EXPECT_EQ(ReplyContacts(second->body).size(), 3u);
}

} // namespace
