/*
 * Checks TNString, a byte string that can hold zero bytes and keeps a zero after its last byte,
 * along with its file records and TNStringList. Most tests run a table of cases through one
 * helper. Bytes builds a string from raw bytes, ExpectInPlace applies a rewrite that takes no
 * arguments, and ExpectTags calls the static GetTagValue. Find reports through found() as well as
 * through its return value, so both are checked. The TNStringFile fixture writes records through
 * TNFile into a folder made for each test, then compares the raw bytes on disk or reads them back.
 */
#include "core/TNString.h"
#include "core/TNFile.h"
#include "core/TNStringList.h"
#include "core/Win1250.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

TNString Bytes(const std::string& bytes) {
    // Going through std::string_view carries the full size, so embedded zeros survive. A plain C
    // string stops at the first zero, as Assign shows.
    return TNString(std::string_view(bytes));
}

TEST(TNString, NewAndNullAssignedStringsAreEmptyAndTerminated) {
    TNString fresh;
    EXPECT_EQ(fresh.length(), 0);
    ASSERT_NE(fresh.data(), nullptr);
    EXPECT_EQ(fresh.data()[0], '\0');
    // found() is false before any Find has run.
    EXPECT_FALSE(fresh.found());

    TNString assigned("abc");
    // Assigning a null pointer succeeds and empties the string.
    EXPECT_TRUE(assigned.Assign(static_cast<const char*>(nullptr)));
    EXPECT_EQ(assigned.length(), 0);
    EXPECT_EQ(assigned.data()[0], '\0');
}

TEST(TNString, AssignCopiesBytes) {
    TNString s;
    EXPECT_TRUE(s.Assign("ab\0cd"));
    EXPECT_EQ(s.str(), "ab") << "a C string stops at its first zero";

    const TNString withZero = Bytes("ab\0cd"s);
    EXPECT_TRUE(s.Assign(withZero));
    EXPECT_EQ(s.str(), "ab\0cd"s) << "another string is copied with all its bytes";
    EXPECT_EQ(s.data()[s.length()], '\0');

    // Assigning a string to itself keeps all its bytes, embedded zeros included.
    EXPECT_TRUE(s.Assign(s));
    EXPECT_EQ(s.str(), "ab\0cd"s);
}

TEST(TNString, ClearWipesTheBytesItHeld) {
    // A short secret lives inside the object itself, so its bytes can still be inspected after
    // Clear; the bytes a shrink left behind past the end must be wiped as well.
    TNString password("heslo12345");
    ASSERT_TRUE(password.Resize(3));
    const char* buffer = password.data();
    // The compared span is capacity + 1 bytes: every usable byte plus the slot for the terminator.
    const std::size_t capacity = password.str().capacity();
    password.Clear();
    EXPECT_EQ(password.length(), 0);
    EXPECT_FALSE(password.found());
    ASSERT_EQ(password.data(), buffer) << "expected the text to live in the object's own buffer";
    EXPECT_EQ(std::string(buffer, capacity + 1), std::string(capacity + 1, '\0'));
}

TEST(TNString, Resize) {
    struct Case {
        std::string before;
        int n;
        bool ok;
        std::string after;
    };
    // Growing pads with zero bytes and shrinking cuts. A negative length is refused, and the text
    // stays as it was.
    const std::vector<Case> cases = {
        {"abc", 5, true, "abc\0\0"s}, {"abc", 1, true, "a"},  {"abc", 0, true, ""},
        {"abc", -1, false, "abc"},    {"", 2, true, "\0\0"s},
    };
    for (const Case& c : cases) {
        TNString s = Bytes(c.before);
        EXPECT_EQ(s.Resize(c.n), c.ok) << c.before << " to " << c.n;
        EXPECT_EQ(s.str(), c.after) << c.before << " to " << c.n;
        EXPECT_EQ(s.data()[s.length()], '\0');
    }
}

TEST(TNString, SetAtAndFill) {
    struct Case {
        int position;
        bool ok;
        std::string after;
    };
    // A position must lie within 0..length-1. Position 3 in "abc" is past the last byte and is
    // refused without changing anything.
    const std::vector<Case> cases = {
        {0, true, "Xbc"}, {2, true, "abX"}, {3, false, "abc"}, {-1, false, "abc"}};
    for (const Case& c : cases) {
        TNString s("abc");
        EXPECT_EQ(s.SetAt('X', c.position), c.ok) << c.position;
        EXPECT_EQ(s.str(), c.after) << c.position;
    }
    TNString s("abc");
    s.Fill('\0');
    EXPECT_EQ(s.str(), "\0\0\0"s);
}

TEST(TNString, Append) {
    TNString s("x");
    // A null pointer appends nothing and still counts as success.
    EXPECT_TRUE(s.Append(nullptr));
    // With the flag set, the appended text is URL-encoded first: the space becomes '+' and '-'
    // (0x2D) becomes %2D.
    EXPECT_TRUE(s.Append(Cz("a b-č").data(), true));
    EXPECT_EQ(s.str(), "xa+b%2D%E8");
    EXPECT_TRUE(s.AppendChar('\0'));
    EXPECT_TRUE(s.Append(Bytes("y\0z"s)));
    EXPECT_EQ(s.str(), "xa+b%2D%E8\0y\0z"s);
    // Appending the string to itself doubles it, embedded zeros included.
    EXPECT_TRUE(s.Append(s));
    EXPECT_EQ(s.str(), "xa+b%2D%E8\0y\0zxa+b%2D%E8\0y\0z"s);
}

TEST(TNString, Find) {
    struct Case {
        std::string text;
        const char* needle;
        int start;
        bool returnEnd;
        bool caseSensitive;
        int limit;
        int result;
        bool found;
    };
    // An empty or null needle, or a start at or past the end, finds nothing. A failed search
    // returns 0. With returnEnd the index just after the match is returned, for example 6 for the
    // second "abc" in "abcabc". A limit of 0 or below means no limit. With limit 3, "abc" is found
    // at 2 in "xxabz", because the needle bytes that would lie past that position are not
    // compared. With limit 1, "ab" in "xxab" is not found.
    const std::vector<Case> cases = {
        {"abc", "", 0, false, true, 0, 0, false},
        {"abc", nullptr, 0, false, true, 0, 0, false},
        {"abc", "a", 0, false, true, 0, 0, true},
        {"abc", "a", 0, true, true, 0, 1, true},
        {"abc", "c", 3, false, true, 0, 0, false},
        {"abc", "c", -1, false, true, 0, 0, false},
        {"abc", "bc", 2, false, true, 0, 0, false},
        {"abcabc", "abc", 1, false, true, 0, 3, true},
        {"abcabc", "abc", 1, true, true, 0, 6, true},
        {"xabab", "abb", 0, false, true, 0, 0, false},
        {"ABC", "abc", 0, false, true, 0, 0, false},
        {"xABC", "abc", 0, false, false, 0, 1, true},
        {"xabc", "ABC", 0, false, false, 0, 1, true},
        // Only ASCII letters are folded: Č and č stay different.
        {"\xC8", "\xE8", 0, false, false, 0, 0, false},
        // With a limit, bytes beyond it are not compared.
        {"xxabz", "abc", 0, false, true, 3, 2, true},
        {"xxabz", "abc", 0, true, true, 3, 5, true},
        {"xxabz", "abc", 0, false, true, 0, 0, false},
        {"xxxa", "ab", 0, false, true, 3, 3, true},
        {"xxab", "ab", 0, false, true, 1, 0, false},
        {"xxab", "ab", 0, false, true, -5, 2, true},
        {"xxab", "abc", 0, false, true, 10, 0, false},
    };
    for (const Case& c : cases) {
        TNString s = Bytes(c.text);
        const std::string needle = c.needle != nullptr ? c.needle : "(null)";
        EXPECT_EQ(s.Find(c.needle, c.start, c.returnEnd, c.caseSensitive, c.limit), c.result)
            << c.text << " / " << needle << " from " << c.start << " limit " << c.limit;
        EXPECT_EQ(s.found(), c.found)
            << c.text << " / " << needle << " from " << c.start << " limit " << c.limit;
    }
}

TEST(TNString, FindResetsFoundOnFailure) {
    TNString s("abc");
    s.Find("a");
    ASSERT_TRUE(s.found());
    // A failed Find returns 0, the same value as a match at position 0, so only found() tells the
    // two apart.
    EXPECT_EQ(s.Find("z"), 0);
    EXPECT_FALSE(s.found());
}

TEST(TNString, Equals) {
    struct Case {
        std::string text;
        const char* other;
        bool caseSensitive;
        bool equal;
    };
    // Two empty strings are not equal, and a null pointer never equals anything. Case folding
    // covers ASCII letters only, as the file name case shows.
    const std::vector<Case> cases = {
        {"OK", "OK", true, true},
        {"ok", "OK", true, false},
        {"ok", "OK", false, true},
        {"OKx", "OK", true, false},
        {"OK", "OKx", true, false},
        {"", "", true, false},
        {"OK", nullptr, true, false},
        {"\xC8", "\xE8", false, false},
        {"update.exe", "UPDATE.EXE", false, true},
    };
    for (const Case& c : cases) {
        const TNString s = Bytes(c.text);
        EXPECT_EQ(s.Equals(c.other, c.caseSensitive), c.equal)
            << c.text << " / " << (c.other ? c.other : "(null)");
    }
}

TEST(TNString, ReplaceAll) {
    struct Case {
        std::string text;
        const char* needle;
        const char* replacement;
        bool caseSensitive;
        int maxCount;
        std::string after;
        int count;
    };
    // Inserted text is not searched again: replacing "a" with "aa" in "aaa" gives six a's and a
    // count of 3, and maxCount 1 or 2 stops after that many. Matches do not overlap: "aba" in
    // "ababab" is replaced once, because the search resumes at index 3, where only "bab" is left.
    // A null replacement deletes the matches, and an empty needle replaces nothing.
    const std::vector<Case> cases = {
        {"aaa", "a", "aa", true, 0, "aaaaaa", 3},
        {"aaa", "a", "aa", true, 1, "aaaa", 1},
        {"aaa", "a", "aa", true, 2, "aaaaa", 2},
        {"abcABC", "abc", "x", false, 0, "xx", 2},
        {"abcABC", "abc", "x", true, 0, "xABC", 1},
        {"ababab", "aba", "X", true, 0, "Xbab", 1},
        {"a.b.c", ".", "", true, 0, "abc", 2},
        {"abc", "b", nullptr, true, 0, "ac", 1},
        {"abc", "", "x", true, 0, "abc", 0},
        {"abc", "z", "x", true, 0, "abc", 0},
        {"", "a", "b", true, 0, "", 0},
        {"a\0a"s, "a", "b", true, 0, "b\0b"s, 2},
    };
    for (const Case& c : cases) {
        TNString s = Bytes(c.text);
        EXPECT_EQ(s.ReplaceAll(c.needle, c.replacement, c.caseSensitive, c.maxCount), c.count)
            << c.text << " / " << c.needle;
        EXPECT_EQ(s.str(), c.after) << c.text << " / " << c.needle;
    }
}

TEST(TNString, Substring) {
    struct Case {
        int start;
        int count;
        bool ok;
        std::string output;
    };
    // A count of 0 or below, or one that runs past the end, takes the rest of the string. A start
    // equal to the length gives an empty result. A start past the end or below 0 fails and leaves
    // the output as "old".
    const std::vector<Case> cases = {
        {2, 3, true, "cde"},    {2, 0, true, "cdef"}, {2, -1, true, "cdef"}, {4, 10, true, "ef"},
        {0, 6, true, "abcdef"}, {6, 1, true, ""},     {7, 1, false, "old"},  {-1, 2, false, "old"},
    };
    const TNString s("abcdef");
    for (const Case& c : cases) {
        TNString output("old");
        EXPECT_EQ(s.Substring(c.start, c.count, output), c.ok) << c.start << ", " << c.count;
        EXPECT_EQ(output.str(), c.output) << c.start << ", " << c.count;
    }
    TNString self("abcdef");
    // The output may be the string itself.
    EXPECT_TRUE(self.Substring(1, 2, self));
    EXPECT_EQ(self.str(), "bc");
}

// Cases of an operation that rewrites the string in place: text before, text after.
struct InPlaceCase {
    std::string before;
    std::string after;
};

// Applies a member function that takes no arguments to a string built from each case's bytes, then
// compares the result with the expected text.
void ExpectInPlace(void (TNString::*operation)(), const std::vector<InPlaceCase>& cases) {
    for (const InPlaceCase& c : cases) {
        TNString s = Bytes(c.before);
        (s.*operation)();
        EXPECT_EQ(s.str(), c.after) << c.before;
    }
}

TEST(TNString, DecodeEntities) {
    // Entity names match in any case. In these expectations &amp; is resolved before &lt; and
    // &gt;, so "&AMP;lt;" ends as '<', yet "&amp;amp;" loses only one level. An entity without a
    // semicolon is left alone, and numeric entities, &apos; and &euro; stay as written.
    const std::vector<InPlaceCase> cases = {
        {"&AMP;lt;b&gt;", "<b>"},
        {"a&nbsp;b&br;c&Nbsp;", "a b\nc "},
        {"&QUOT;x&quot;", "\"x\""},
        {"&amp;amp;", "&amp;"},
        {"&lt&gt;", "&lt>"},
        {"&#65;&apos;&euro;", "&#65;&apos;&euro;"},
        {"", ""},
    };
    ExpectInPlace(&TNString::DecodeEntities, cases);
}

TEST(TNString, UrlEncode) {
    // Only ASCII letters and digits pass through. A space becomes '+', and every other byte,
    // including - _ . ~ and zero, becomes %XX in upper-case hex.
    const std::vector<InPlaceCase> cases = {
        {Cz("a b-č").str(), "a+b%2D%E8"},
        {"AZaz09", "AZaz09"},
        {"-_.~", "%2D%5F%2E%7E"},
        {"100%&x=1", "100%25%26x%3D1"},
        {"\xFF/\n", "%FF%2F%0A"},
        {"a\0b"s, "a%00b"},
        {"", ""},
    };
    ExpectInPlace(&TNString::UrlEncode, cases);
}

TEST(TNString, StripDiacritics) {
    // Accented letters lose their marks. Backquote, tilde and the three listed high bytes become
    // spaces, one byte becomes '-', and characters with no plain form, such as ł, € and ß, become
    // '?'. Embedded zeros stay where they are.
    const std::vector<InPlaceCase> cases = {
        {Cz("Příliš žluťoučký kůň").str(), "Prilis zlutoucky kun"},
        {Cz("ÁÄČĎÉĚËÍŇÓÖŘŠŤÚŮÜÝŽ").str(), "AACDEEEINOORSTUUUYZ"},
        {Cz("áäčďéěëíňóöřšťúůüýž").str(), "aacdeeeinoorstuuuyz"},
        {"`~\xA1\xA8\xA7", "     "},
        {"\x96", "-"},
        {"\x80", "?"},
        {Cz("ł € ß").str(), "? ? ?"},
        {"a\0b"s, "a\0b"s},
    };
    ExpectInPlace(&TNString::StripDiacritics, cases);
}

TEST(TNString, StripDiacriticsLeavesPureSevenBitTextOfTheSameLength) {
    // Each of the 256 byte values appears once, so the test covers every input the mapping can
    // see.
    std::string every;
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);
    TNString s = Bytes(every);
    s.StripDiacritics();
    ASSERT_EQ(s.length(), 256);
    for (int b = 0; b < 256; ++b) {
        EXPECT_LT(s.at(b), 0x80) << "byte " << b;
        if (b < 0x80 && b != '`' && b != '~') {
            EXPECT_EQ(s.at(b), b) << "ASCII byte " << b;
        }
    }
}

struct TagCase {
    std::string source;
    const char* name;
    const char* path;
    bool decode;
    int index;
    bool ok;
    std::string value;
};

// The output starts as "previous", so the expected empty value in failing cases shows that a
// failed lookup clears it.
void ExpectTags(const std::vector<TagCase>& cases) {
    for (const TagCase& c : cases) {
        const TNString source = Bytes(c.source);
        TNString output("previous");
        const std::string where = c.source + " / " + (c.name ? c.name : "(null)") + " in " +
                                  (c.path ? c.path : "(null)") + " #" + std::to_string(c.index);
        EXPECT_EQ(TNString::GetTagValue(source, c.name, c.path, c.decode, output, c.index), c.ok)
            << where;
        EXPECT_EQ(output.str(), c.value) << where;
    }
}

TEST(TNStringGetTagValue, Elements) {
    const std::string reply = "<resno>1</resno><credit>1234</credit>";
    // Names match in any case, in the closing tag as well. The value is the raw text between the
    // tags, including whitespace and nested markup. A tab after the name, a self-closing tag or a
    // missing closing tag all fail.
    ExpectTags({
        {reply, "credit", nullptr, false, 0, true, "1234"},
        {reply, "CREDIT", nullptr, false, 0, true, "1234"},
        {reply, "resno", nullptr, false, 0, true, "1"},
        {reply, "price", nullptr, false, 0, false, ""},
        {"<Result>OK</RESULT>", "result", nullptr, false, 0, true, "OK"},
        {"<a> x \r\n</a>", "a", nullptr, false, 0, true, " x \r\n"},
        {"<item></item>", "item", nullptr, false, 0, true, ""},
        {"<a><b>1</b></a>", "a", nullptr, false, 0, true, "<b>1</b>"},
        // A longer name that begins with the wanted one ends the lookup.
        {"<items><item>1</item></items>", "item", nullptr, false, 0, false, ""},
        {"<a\t>x</a>", "a", nullptr, false, 0, false, ""},
        {"<a/>", "a", nullptr, false, 0, false, ""},
        {"<a>xyz", "a", nullptr, false, 0, false, ""},
        {"<a", "a", nullptr, false, 0, false, ""},
        {"<a x", "a", nullptr, false, 0, false, ""},
        {"", "a", nullptr, false, 0, false, ""},
    });
}

TEST(TNStringGetTagValue, OccurrencesAndAttributes) {
    const std::string repeated = "<r><item a=1>x</item><item>y</item></r>";
    // The index counts matching elements from 0, and a negative index fails. An element may carry
    // attributes after a space, and empty elements count as occurrences too.
    ExpectTags({
        {repeated, "item", nullptr, false, 0, true, "x"},
        {repeated, "item", nullptr, false, 1, true, "y"},
        {repeated, "item", nullptr, false, 2, false, ""},
        {repeated, "item", nullptr, false, -1, false, ""},
        {"<a>1</a><a>2</a><a>3</a>", "a", nullptr, false, 2, true, "3"},
        {"<a></a><a>z</a>", "a", nullptr, false, 1, true, "z"},
        {"<a></a><a></a>", "a", nullptr, false, 1, true, ""},
    });
}

TEST(TNStringGetTagValue, Paths) {
    const std::string twoGroups = "<x><v>1</v></x><y><v>2</v></y>";
    const std::string nested = "<a><b><c>1</c></b></a><c>2</c>";
    // The path names enclosing elements from the outside in, separated by spaces, commas,
    // semicolons or line breaks, so "b a" fails. An empty path means no restriction. Occurrences
    // are counted only inside the path's element.
    ExpectTags({
        {twoGroups, "v", "x", false, 0, true, "1"},
        {twoGroups, "v", "y", false, 0, true, "2"},
        {twoGroups, "v", " ,y;\r\n", false, 0, true, "2"},
        {twoGroups, "v", "z", false, 0, false, ""},
        {twoGroups, "v", "", false, 0, true, "1"},
        // The second v lies outside x.
        {"<x><v>1</v></x><v>2</v>", "v", "x", false, 1, false, ""},
        {nested, "c", "a b", false, 0, true, "1"},
        {nested, "c", "a,b", false, 0, true, "1"},
        {nested, "c", nullptr, false, 0, true, "1"},
        {nested, "c", "b a", false, 0, false, ""},
    });
}

TEST(TNStringGetTagValue, NamesAndDecoding) {
    const std::string longName(511, 'n');
    const std::string tooLong(512, 'n');
    const std::string longSource = "<" + longName + ">v</" + longName + ">";
    const std::string tooLongSource = "<" + tooLong + ">v</" + tooLong + ">";
    // A name of 511 bytes still works, but one of 512 is refused, whether as the name or within
    // the path. With the decode flag, entities in the value are decoded. An empty or null name
    // fails.
    ExpectTags({
        {"<a>&lt;b&gt;</a>", "a", nullptr, true, 0, true, "<b>"},
        {"<a>&lt;b&gt;</a>", "a", nullptr, false, 0, true, "&lt;b&gt;"},
        {"<a>1</a>", "", nullptr, false, 0, false, ""},
        {"<a>1</a>", nullptr, nullptr, false, 0, false, ""},
        {longSource, longName.c_str(), nullptr, false, 0, true, "v"},
        {tooLongSource, tooLong.c_str(), nullptr, false, 0, false, ""},
        {"<" + tooLong + "><a>1</a></" + tooLong + ">", "a", tooLong.c_str(), false, 0, false, ""},
    });
}

TEST(TNStringGetTagValue, OutputMayBeTheSource) {
    TNString s("<a>inner</a>");
    EXPECT_TRUE(TNString::GetTagValue(s, "a", nullptr, false, s));
    EXPECT_EQ(s.str(), "inner");
}

// A temporary folder per test, removed afterwards.
class TNStringFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder name joins the test name with a steady_clock count, so each run gets a folder
        // of its own.
        folder_ = fs::temp_directory_path() /
                  ("tnstring-" + std::string(info->name()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(folder_);
        path_ = folder_ / "strings.dat";
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Written(const TNString& s, int prefixBits, bool complemented, int maxLength,
                        bool* ok = nullptr) {
        TNFile file(path_, TNFile::Mode::Write);
        const bool written = s.WriteToFile(file, prefixBits, complemented, maxLength);
        // The file is closed before it is read back, so the written bytes can be seen by the
        // ifstream.
        EXPECT_TRUE(file.Close());
        if (ok != nullptr)
            *ok = written;
        return FileBytes();
    }

    std::string FileBytes() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void PutBytes(const std::string& bytes) const {
        std::ofstream out(path_, std::ios::binary);
        out << bytes;
    }

    fs::path folder_;
    fs::path path_;
};

TEST_F(TNStringFile, WriteForms) {
    struct Case {
        std::string text;
        int prefixBits;
        bool complemented;
        int maxLength;
        std::string bytes;
    };
    // A prefix of 8, 16, 24 or 32 bits holds the byte count, low byte first, and 0 means no
    // prefix. Complementing flips the text bytes but not the prefix, so 'A' (0x41) is stored as
    // 0xBE. A positive maxLength below the length cuts, so "ABCD" with max 2 is written as count 2
    // with "AB". With no prefix, maxLength cuts nothing.
    const std::vector<Case> cases = {
        {"AB", 8, true, 0, "\x02\xBE\xBD"},
        {"AB", 0, false, 0, "AB"},
        {"AB", 0, true, 0, "\xBE\xBD"},
        {"AB", 16, false, 0, "\x02\x00\x41\x42"s},
        {"AB", 24, true, 0, "\x02\x00\x00\xBE\xBD"s},
        {"AB", 32, false, 0, "\x02\x00\x00\x00\x41\x42"s},
        {"", 8, true, 0, "\x00"s},
        {"\x00\xFF"s, 8, true, 0, "\x02\xFF\x00"s},
        {"ABCD", 8, false, 2, "\x02\x41\x42"},
        {"ABCD", 8, false, 4, "\x04\x41\x42\x43\x44"},
        {"ABCD", 8, false, 9, "\x04\x41\x42\x43\x44"},
        {"ABCD", 8, false, -3, "\x04\x41\x42\x43\x44"},
        {"ABCD", 0, false, 2, "ABCD"},
        // Longer than the prefix can count: cut, so that count and bytes agree.
        {std::string(300, 'x'), 8, false, 0, "\xFF" + std::string(255, 'x')},
        {std::string(70000, 'x'), 16, false, 0, "\xFF\xFF" + std::string(65535, 'x')},
        {std::string(0x010203, 'x'), 24, false, 0, "\x03\x02\x01" + std::string(0x010203, 'x')},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const std::string bytes =
            Written(Bytes(c.text), c.prefixBits, c.complemented, c.maxLength, &ok);
        EXPECT_TRUE(ok) << c.text.size() << " bytes, prefix " << c.prefixBits;
        EXPECT_EQ(bytes, c.bytes) << c.text.substr(0, 8) << ", prefix " << c.prefixBits << ", max "
                                  << c.maxLength;
    }
}

TEST_F(TNStringFile, OtherPrefixWidthsAreRefused) {
    // Any other width writes nothing and fails. Reading with such a width also fails, consumes no
    // bytes and leaves the string as it was.
    for (int bits : {1, 4, 12, 40, -8}) {
        bool ok = true;
        EXPECT_EQ(Written(TNString("AB"), bits, false, 0, &ok), "") << bits;
        EXPECT_FALSE(ok) << bits;

        PutBytes("\x02\x41\x42");
        TNFile file(path_, TNFile::Mode::Read);
        TNString s("keep");
        EXPECT_FALSE(s.ReadFromFile(file, bits, false)) << bits;
        EXPECT_EQ(s.str(), "keep");
        EXPECT_EQ(file.remaining(), 3u) << "nothing may be read";
    }
}

TEST_F(TNStringFile, RecordsReadBackInSequence) {
    const std::vector<std::string> texts = {"AB", "", "\x00\x01\xFE\xFF"s, Cz("Kůň").str(),
                                            std::string(1000, 'q')};
    // Each record is read back with the form it was written in, and the file must end right after
    // the last record.
    const std::vector<std::pair<int, bool>> forms = {
        {8, true}, {16, false}, {24, true}, {32, false}, {16, true}};
    {
        TNFile file(path_, TNFile::Mode::Write);
        for (std::size_t i = 0; i < texts.size(); ++i)
            ASSERT_TRUE(Bytes(texts[i]).WriteToFile(file, forms[i].first, forms[i].second));
        ASSERT_TRUE(file.Close());
    }
    TNFile file(path_, TNFile::Mode::Read);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        TNString s("previous");
        ASSERT_TRUE(s.ReadFromFile(file, forms[i].first, forms[i].second)) << i;
        EXPECT_EQ(s.str(), texts[i]) << i;
    }
    EXPECT_TRUE(file.atEnd());
}

TEST_F(TNStringFile, ReadWithoutPrefixTakesTheFixedLength) {
    // Without a prefix, maxLength is the exact number of bytes to read. A read that finds too few
    // bytes fails and leaves the string as it was. Reading "DE" complemented gives 0xBB 0xBA.
    PutBytes("ABCDE");
    TNFile file(path_, TNFile::Mode::Read);
    TNString s;
    ASSERT_TRUE(s.ReadFromFile(file, 0, false, 3));
    EXPECT_EQ(s.str(), "ABC");
    EXPECT_FALSE(s.ReadFromFile(file, 0, false, 3)) << "only two bytes are left";
    EXPECT_EQ(s.str(), "ABC");
    EXPECT_FALSE(s.ReadFromFile(file, 0, false, -1));
    ASSERT_TRUE(s.ReadFromFile(file, 0, true, 2));
    EXPECT_EQ(s.str(), "\xBB\xBA");
}

TEST_F(TNStringFile, DamagedLengthsFailAndLeaveTheString) {
    struct Case {
        std::string bytes;
        int prefixBits;
        std::uint64_t remainingAfter;
    };
    const std::vector<Case> cases = {
        {"\x05\x41\x42", 8, 2},              // cut short inside the text
        {"\x02", 16, 1},                     // cut short inside the prefix
        {"\xFF\xFF\xFF\xFF\x41", 32, 1},     // absurd length: refused before allocating
        {"\xFF\xFF\xFF\x7F\x41\x42", 32, 2}, // too large for any string
        {"\xFF\xFF\xFF\x41\x42\x43", 24, 3},
    };
    for (const Case& c : cases) {
        PutBytes(c.bytes);
        TNFile file(path_, TNFile::Mode::Read);
        TNString s("keep");
        EXPECT_FALSE(s.ReadFromFile(file, c.prefixBits, true)) << c.prefixBits;
        EXPECT_EQ(s.str(), "keep") << c.prefixBits;
        // The remaining counts show that only a complete prefix is consumed. A one-byte prefix of
        // 5 in front of 2 text bytes leaves 2, while a 16-bit prefix with only one byte present
        // consumes nothing.
        EXPECT_EQ(file.remaining(), c.remainingAfter) << "only the prefix may be consumed";
    }
}

TEST(TNStringList, OwnsSeparateEntries) {
    TNStringList list;
    EXPECT_EQ(list.count(), 0);
    // Add returns a reference to the entry it created, and the test expects that reference to stay
    // valid.
    TNString& first = list.Add("one");
    list.Add();
    list.Add("three");
    // Entries are separate objects: growing the list does not move them.
    for (int i = 0; i < 100; ++i)
        list.Add("more");
    EXPECT_EQ(first.str(), "one");
    EXPECT_EQ(&first, &list[0]);
    EXPECT_EQ(list[1].length(), 0);

    list.RemoveAt(1);
    // Indexes outside the list are ignored: of the three calls, only RemoveAt(1) removes an entry,
    // so 103 entries become 102.
    list.RemoveAt(-1);
    list.RemoveAt(list.count());
    EXPECT_EQ(list.count(), 102);
    EXPECT_EQ(list[1].str(), "three");

    list.Resize(2);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list[1].str(), "three");
    // Growing the list appends empty strings, and a negative size empties the list.
    list.Resize(4);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list[3].length(), 0);
    list.Resize(-1);
    EXPECT_EQ(list.count(), 0);
}

} // namespace
