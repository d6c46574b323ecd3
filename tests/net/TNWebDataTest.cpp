/*
 * Checks how TNWebData pulls "[name:value:]" records out of any surrounding text and keeps them in
 * order. Each record gets a number taken from its value when the value is all digits. The table
 * test gives each case a fresh object; the other tests reuse one object to show that Parse
 * appends, CopyFrom replaces, Find matches whole names and the item limit holds.
 */
#include "net/TNWebData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Record {
    std::string name;
    std::string value;
    int number;
};

struct ParseCase {
    const char* label;
    std::string text;
    std::vector<Record> records;
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, YieldsTheRecordsInOrder) {
    const ParseCase& c = GetParam();
    TNWebData data;
    // Parse returns the count held after parsing, which for a fresh object is the number of
    // records in this text.
    EXPECT_EQ(data.Parse(c.text), static_cast<int>(c.records.size()));
    // ASSERT rather than EXPECT, so the loop below never indexes past the expected records.
    ASSERT_EQ(data.count(), static_cast<int>(c.records.size()));
    for (int i = 0; i < data.count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.item(i).name.str(), c.records[static_cast<std::size_t>(i)].name);
        EXPECT_EQ(data.item(i).value.str(), c.records[static_cast<std::size_t>(i)].value);
        EXPECT_EQ(data.item(i).number, c.records[static_cast<std::size_t>(i)].number);
    }
}

// A number needs raw all-digit text that fits an int: "0012" gives 12, "-5" gives 0, and
// "4294967306", which would wrap to 10 if cut to 32 bits, gives 0. A backslash keeps the next
// character, so an escaped "]" cannot end the value. A name runs from the first '[' to the next
// colon, with any stray bracket kept in it.
const ParseCase kParseCases[] = {
    {"check", "[ServerCheck:1:]", {{"ServerCheck", "1", 1}}},
    {"leading zeros", "[Size:0012:]", {{"Size", "0012", 12}}},
    {"sign is not a digit", "[Delta:-5:]", {{"Delta", "-5", 0}}},
    {"empty value", "[Empty::]", {{"Empty", "", 0}}},
    {"no value part", "[Bare:]", {{"Bare", "", 0}}},
    {"empty name", "xx[:7:]", {{"", "7", 7}}},
    {"escaped end pair", "[Note:a:\\]b:]", {{"Note", "a:]b", 0}}},
    {"escaped backslash", "[Path:c\\\\d:]", {{"Path", "c\\d", 0}}},
    {"escaped digits are not a number", "[N:1\\2:]", {{"N", "12", 0}}},
    {"trailing backslash dropped", "[T:ab\\:]", {{"T", "ab", 0}}},
    {"value with brackets, colons and lines",
     "[Text:line 1\r\n[x] a:b:]",
     {{"Text", "line 1\r\n[x] a:b", 0}}},
    {"text between records ignored",
     "junk [A:1:] more <html> [B:two:] end",
     {{"A", "1", 1}, {"B", "two", 0}}},
    {"stray bracket joins the name", "[x [Real:5:]", {{"x [Real", "5", 5}}},
    {"largest number", "[Max:2147483647:]", {{"Max", "2147483647", 2147483647}}},
    {"number beyond 32 bits is not a number", "[Big:4294967306:]", {{"Big", "4294967306", 0}}},
    {"four characters are too short", "[a:]", {}},
    {"no colon after the bracket", "[abc] text", {}},
    {"unterminated value", "[Name:value without end", {}},
    {"an error page", "<html><body>502 Bad Gateway</body></html>", {}},
    {"record cut after a good one", "[A:1:][B:2", {{"A", "1", 1}}},
};

INSTANTIATE_TEST_SUITE_P(Records, ParseTable, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) {
                             std::string name = info.param.label;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

TEST(TNWebData, FindMatchesWholeNamesFromTheStartIndex) {
    TNWebData data;
    data.Parse("[File:a.exe:][file:lower:][File:b.dll:][FileList:x:]");
    ASSERT_EQ(data.count(), 4);
    // Find compares whole names, case included, from the given index on: "file" matches only item
    // 1, and "Fil" matches nothing.
    const int first = data.Find("File", 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(data.Find("File", first + 1), 2);
    EXPECT_EQ(data.Find("File", 3), -1);
    EXPECT_EQ(data.Find("file"), 1);
    EXPECT_EQ(data.Find("Fil"), -1);
    EXPECT_EQ(data.Find("FileList"), 3);
    // A start equal to the count, or below zero, finds nothing instead of wrapping or clamping.
    EXPECT_EQ(data.Find("File", 4), -1);
    EXPECT_EQ(data.Find("File", -1), -1);
}

TEST(TNWebData, ParseAppendsAndCopyFromReplaces) {
    TNWebData data;
    data.Parse("[A:1:]");
    // The second Parse adds to the item already held, so it returns 2, not 1.
    EXPECT_EQ(data.Parse("[B:2:]"), 2);

    TNWebData copy;
    copy.Parse("[Old:0:][Older:0:][Oldest:0:]");
    // CopyFrom drops the three old items before taking A and B.
    copy.CopyFrom(data);
    ASSERT_EQ(copy.count(), 2);
    EXPECT_EQ(copy.item(0).name.str(), "A");
    EXPECT_EQ(copy.item(1).number, 2);
    data.Clear();
    EXPECT_EQ(data.count(), 0);
    EXPECT_EQ(copy.item(1).value.str(), "2"); // the copy owns its items
}

TEST(TNWebData, RecordCountIsBounded) {
    std::string text;
    for (int i = 0; i < TNWebData::kMaxItems + 10; ++i)
        text += "[n:1:]";
    TNWebData data;
    // Parsing stops at kMaxItems with ten records left over, and once the object is full Add
    // refuses with false.
    EXPECT_EQ(data.Parse(text), TNWebData::kMaxItems);
    EXPECT_FALSE(data.Add(TNString("x"), TNString("y"), 0));
}

} // namespace
