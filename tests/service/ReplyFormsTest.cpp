// The reply and request forms of the service, without a running service.
#include "service/Form.h"
#include "service/Replies.h"
#include "service/SignOn.h"
#include "service/SyncPayload.h"
#include "tests/service/ServiceClient.h"

#include <gtest/gtest.h>

namespace {

// Each value is written as a "Data" record followed by a "Next" record, then read back with the
// test's Records reader. The values hold the record's own markers (":", "]", ":]"), backslashes
// (one of them trailing), an embedded NUL with 0xFF, and the empty string. A value escaped too
// little would end the first record early or swallow the second, and the size check of 2 would
// fail.
TEST(RecordValueTest, AnyBytesReadBackExactly) {
    const std::string values[] = {
        "]", ":", ":]", "\\", "a\\", "x:", "::]]", "[Data:1:]", std::string("\0:]\xff", 4), "",
    };
    for (const auto& value : values) {
        std::string body;
        kalvera::AppendRecord(body, "Data", value);
        kalvera::AppendRecord(body, "Next", "1");
        // Records ends a value at the first "]" whose preceding byte is ":" and drops one
        // backslash before each escaped byte. Getting both values back exactly shows that
        // AppendRecord's output can be read by that rule.
        const auto records = Records(body);
        ASSERT_EQ(records.size(), 2u) << body;
        EXPECT_EQ(records[0].second, value) << body;
        EXPECT_EQ(records[1].second, "1") << body;
    }
}

TEST(FormTest, DecodesTheClientsEncodingByteForByte) {
    // The explicit length of 23 ends the string with the embedded NUL after "?", which a plain C
    // string would cut. Before it come a Windows-1250 byte (0xEC), "+", "%", "&", "=" and "?".
    const std::string bytes = std::string("Ahoj sv\xECte + 100% & =?\0!", 23);
    const std::string encoded = kalvera::FormEncode(bytes);
    // A raw space, "&", "=" or 0xEC in the encoded text would split or corrupt the form field it
    // is placed in.
    EXPECT_EQ(encoded.find_first_of(" &=\xEC"), std::string::npos);
    // "Text" appears twice and is expected to read back its first value. "%zz" and a trailing "%4"
    // are not valid escapes and are expected to pass through unchanged rather than fail the parse.
    const auto form = kalvera::Form::Parse("Text=" + encoded + "&Text=second&Bad=%zz%4");
    EXPECT_EQ(form.Get("Text"), bytes);
    EXPECT_EQ(form.Get("Bad"), "%zz%4");
    EXPECT_FALSE(form.Has("Missing"));
    // FromTarget takes the query between "?" and "#", and there "+" decodes to a space.
    EXPECT_EQ(kalvera::Form::FromTarget("/a?x=1&y=a+b#frag").Get("y"), "a b");
}

// Only links whose scheme is http or https and whose host is a listed one, matched regardless of
// case, are expected to pass. A listed host as a prefix of another name, or inside the query, does
// not count. Userinfo, a port above 65535, an empty port, a single slash, a space or a CR LF each
// make the link foreign.
TEST(OwnLinkTest, OnlyTheServiceHostsPass) {
    const std::vector<std::string> hosts{"127.0.0.1", "localhost", "kalvera.test"};
    struct Case {
        const char* link;
        bool own;
    } cases[] = {
        {"http://127.0.0.1/", true},
        {"https://Kalvera.Test:8443/cs/shop.php?x=1#a", true},
        {"http://localhost", true},
        {"http://kalvera.test.evil.example/", false},
        {"http://evil.example/?next=http://127.0.0.1/", false},
        {"http://user@127.0.0.1/", false},
        {"http://127.0.0.1:80@evil.example/", false},
        {"http://127.0.0.1:99999/", false},
        {"http://127.0.0.1:/", false},
        {"ftp://127.0.0.1/", false},
        {"http:/127.0.0.1/", false},
        {"http://127.0.0.1/a b", false},
        {"http://127.0.0.1/\r\nSet-Cookie:x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kalvera::IsOwnLink(c.link, hosts), c.own) << c.link;
    }
}

TEST(ContactPayloadTest, ReadsChangesAndDeletionsAndCutsLongTexts) {
    const std::string payload =
        "<SyncCon0><id>4</id><ServerID>0</ServerID><Title>2</Title><FullName>" +
        std::string(300, 'N') +
        "</FullName><WhoIsIt>kolega</WhoIsIt><ShowWhoIsIt>1</ShowWhoIsIt><Note>n</Note>"
        "<GroupsCount>0</GroupsCount><AnniversariesCount>1</AnniversariesCount><Anniv0><ID>0</ID>"
        "<Type>1</Type><Date>1990-13-xx</Date><Notify>1</Notify></Anniv0>"
        "<ContactsItemsCount>2</ContactsItemsCount><ContactsItem0><ID>0</ID><Type>1</Type><Name>"
        "</Name><Value>777000111</Value><Info>4</Info></ContactsItem0><ContactsItem1><ID>5</ID>"
        "<Type>50</Type><Name></Name><Value>a@b.cz</Value><Info>0</Info></ContactsItem1>"
        "</SyncCon0>\n<SyncCon1><id>7</id><ServerID>12</ServerID><Delete>12</Delete></SyncCon1>\n"
        "<SyncCon2><id>8</id></SyncCon2>\n";
    // The count passed is 2, and SyncCon2, the third element, is not among the results.
    const auto changes = kalvera::ParseContactPayload(payload, 2);
    ASSERT_EQ(changes.size(), 2u);
    const auto& change = changes[0];
    EXPECT_EQ(change.clientId, 4);
    EXPECT_FALSE(change.remove);
    EXPECT_EQ(change.record.title, 2);
    // The 300-character FullName comes back cut to 255 characters.
    EXPECT_EQ(change.record.fullName, std::string(255, 'N'));
    EXPECT_TRUE(change.record.showWhoIsIt);
    EXPECT_TRUE(change.record.hasAnniversary);
    // "1990-13-xx" is no valid date, so it reads back empty while hasAnniversary stays true.
    EXPECT_EQ(change.record.anniversaryDate, "");
    EXPECT_EQ(change.record.items[0].value, "777000111");
    EXPECT_EQ(change.record.items[0].info, 4);
    EXPECT_EQ(change.record.items[1].id, 5u);
    EXPECT_EQ(change.record.items[1].type, 50);
    EXPECT_EQ(changes[1].clientId, 7);
    // SyncCon1 carries a Delete element, so it becomes a removal with server id 12.
    EXPECT_TRUE(changes[1].remove);
    EXPECT_EQ(changes[1].serverId, 12u);
}

// The contact is written by the service's AppendReplyContact, wrapped in SyncConList, and read
// back with ReplyContacts and Tag, the client's own reader.
TEST(ReplyContactTest, TheClientsReaderFindsEveryField) {
    kalvera::ReplyContact contact;
    contact.pos = 2;
    contact.record.serverId = 31;
    contact.record.title = 3;
    contact.record.fullName = "Eva";
    contact.record.whoIsIt = "sestra";
    // The note holds text shaped like a Title element. The test still expects Title to read "3".
    contact.record.note = "<Title>9</Title>";
    contact.record.hasAnniversary = true;
    contact.record.anniversaryId = 32;
    contact.record.anniversaryDate = "2001-02-03";
    contact.record.items[0] = {33, 1, "mobil", "777000222", 4};
    contact.record.items[1] = {34, 50, "", "eva@example.cz", 0};
    std::string list;
    kalvera::AppendReplyContact(list, contact);
    std::string body;
    kalvera::AppendElement(body, "SyncConList", list);
    const auto contacts = ReplyContacts(body);
    ASSERT_EQ(contacts.size(), 1u);
    const std::string& c = contacts[0];
    EXPECT_EQ(Tag(c, "Pos"), "2");
    EXPECT_EQ(Tag(c, "ServerID"), "31");
    EXPECT_EQ(Tag(c, "Deleted"), "0");
    EXPECT_EQ(Tag(c, "Title"), "3");
    EXPECT_EQ(Tag(c, "WhoIsIt"), "sestra");
    EXPECT_EQ(Tag(c, "ShowWhoIsIt"), "0");
    EXPECT_EQ(Tag(Tag(Tag(c, "Annivs"), "Anniv"), "ID"), "32");
    EXPECT_EQ(Tag(Tag(Tag(c, "Annivs"), "Anniv"), "Date"), "2001-02-03");
    const std::string items = Tag(c, "Items");
    EXPECT_EQ(Tag(Tag(items, "Item", 0), "Name"), "mobil");
    EXPECT_EQ(Tag(Tag(items, "Item", 1), "Value"), "eva@example.cz");
    // Only items 0 and 1 were set, and no third Item element is expected.
    EXPECT_FALSE(HasTag(items, "Item", 2));
}

} // namespace
