#include "app/InstanceRequests.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using instance_requests::ParseArchiveRequest;

// Every byte of the texts survives the line: spaces, line ends, Windows-1250 letters.
TEST(InstanceRequests, AnArchiveRequestReadsBackWhole) {
    instance_requests::SentMessage m;
    m.userKey = "jan.novak@example.cz";
    m.withoutPrefix = 0;
    m.gateId = 4;
    m.number = TNString("777123456");
    m.name = TNString("Jan \x8A"
                      "e\x9D\xE1k");
    constexpr char kText[] = "Ahoj\r\nsvete archive 1 2 \x00\xFF"
                             "konec";
    m.text = TNString(std::string_view(kText, sizeof kText - 1));
    const std::string line = instance_requests::ArchiveRequest(m);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto read = ParseArchiveRequest(line);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->userKey, m.userKey);
    EXPECT_EQ(read->withoutPrefix, 0);
    EXPECT_EQ(read->gateId, 4);
    EXPECT_EQ(read->number.str(), m.number.str());
    EXPECT_EQ(read->name.str(), m.name.str());
    EXPECT_EQ(read->text.str(), m.text.str());
}

TEST(InstanceRequests, MalformedLinesAreRefused) {
    for (const char* line : {
             "", "restore", "archive",
             "archive 61 0 4 31 00",                 // one field short
             "archive 61 0 4 31 00 41 41 41",        // one too many
             "archiv 61 0 4 31 00 41 41",            // another verb
             "archive 6 0 4 31 00 41 41",            // odd number of hex digits
             "archive 61 0 4 3G 00 41 41",           // not hex
             "archive 61 0 4 31 00 41 4A",           // upper case is not what is written
             "archive  0 4 31 00 41 41",             // no account
             "archive 61 x 4 31 00 41 41",           // not a number
             "archive 61 0 99999999999 31 00 41 41", // out of range
         }) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseArchiveRequest(line).has_value());
    }
    // An empty text (here the name) is an empty field.
    EXPECT_TRUE(ParseArchiveRequest("archive 61 0 4 31  41").has_value());
}

} // namespace
