/*
 * Checks conversion between UTF-8 and Windows-1250: whole strings through ToWin1250 and ToUtf8,
 * single characters through Win1250ToCodePoint and CodePointToWin1250, and Cz, which yields a
 * TNString. A character the code page lacks becomes one "?", and so does each refused byte of
 * malformed UTF-8. The five undefined bytes decode to "?", embedded NUL bytes pass through, and
 * conversions may run on several threads at once.
 */
#include "core/Win1250.h"
#include "core/TNString.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

struct Case {
    std::string input;
    std::string expected;
};

// Unsupported characters give one "?" each whether they take 2, 3 or 4 UTF-8 bytes, while
// malformed input gives one "?" per refused byte. The std::string literals with the s suffix keep
// the embedded NUL.
TEST(Win1250, ToWin1250) {
    const std::vector<Case> cases = {
        {"", ""},
        {"plain ASCII 123", "plain ASCII 123"},
        {"Příliš žluťoučký kůň", "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2"},
        {"ĚŠČŘŽÝÁÍÉÚŮĎŤŇ", "\xCC\x8A\xC8\xD8\x8E\xDD\xC1\xCD\xC9\xDA\xD9\xCF\x8D\xD2"},
        {"€ „x“ – §", "\x80 \x84x\x93 \x96 \xA7"},
        // Characters Windows-1250 cannot hold: one "?" each, whatever their UTF-8 length.
        {"ñ 日本 😀!", "? ?? ?!"},
        // Malformed UTF-8: every refused byte becomes one "?".
        {"a\xFF"
         "b",
         "a?b"},
        {"x\xC3", "x?"},
        {"\xC3(", "?("},
        {"\xC0\xAF", "??"},
        {"\xE2\x82", "??"},
        {"\x80\x80z", "??z"},
        {"a\0b"s, "a\0b"s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToWin1250(c.input), c.expected) << "input: " << c.input;
}

TEST(Win1250, ToUtf8) {
    const std::vector<Case> cases = {
        {"", ""},
        {"abc", "abc"},
        {"\xE8\xF8\x9A\x9E", "čřšž"},
        {"\x80\x96\xA7", "€–§"},
        // Bytes without a character in Windows-1250.
        {"a\x81"
         "b\x98",
         "a?b?"},
        {"a\0b"s, "a\0b"s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUtf8(c.input), c.expected) << "input: " << c.input;
}

// Every defined byte must come back unchanged after ToUtf8 then ToWin1250. Bytes from 0x80 up must
// take at least two UTF-8 bytes, showing they were mapped rather than copied.
TEST(Win1250, EveryDefinedByteSurvivesTheRoundTrip) {
    const std::string undefined = "\x81\x83\x88\x90\x98";
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        if (undefined.find(byte) != std::string::npos) {
            EXPECT_EQ(ToUtf8(byte), "?") << "byte " << b;
            continue;
        }
        const std::string utf8 = ToUtf8(byte);
        EXPECT_EQ(ToWin1250(utf8), byte) << "byte " << b;
        if (b >= 0x80) {
            EXPECT_GE(utf8.size(), 2u) << "byte " << b;
        }
    }
}

// The code page's chart, byte by byte: every defined byte and its character map both ways, and
// the five undefined bytes have no character.
TEST(Win1250, TableMapsEveryDefinedByteBothWays) {
    const std::string undefined = "\x81\x83\x88\x90\x98";
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const std::optional<char32_t> codePoint = Win1250ToCodePoint(byte);
        if (undefined.find(static_cast<char>(byte)) != std::string::npos) {
            EXPECT_FALSE(codePoint) << "byte " << b;
            continue;
        }
        // ASSERT stops this test before the dereference below if a defined byte has no code point.
        ASSERT_TRUE(codePoint) << "byte " << b;
        if (b < 0x80) {
            EXPECT_EQ(*codePoint, static_cast<char32_t>(b));
        }
        EXPECT_EQ(CodePointToWin1250(*codePoint), byte) << "byte " << b;
    }
    const std::vector<std::pair<unsigned char, char32_t>> chart = {
        {0x80, U'€'}, {0x84, U'„'},      {0x89, U'‰'}, {0x8A, U'Š'}, {0x8F, U'Ź'}, {0x99, U'™'},
        {0x9F, U'ź'}, {0xA0, U'\u00A0'}, {0xA1, U'ˇ'}, {0xA5, U'Ą'}, {0xB9, U'ą'}, {0xC0, U'Ŕ'},
        {0xD5, U'Ő'}, {0xDE, U'Ţ'},      {0xF5, U'ő'}, {0xFB, U'ű'}, {0xFF, U'˙'},
    };
    for (const auto& [byte, codePoint] : chart)
        EXPECT_EQ(Win1250ToCodePoint(byte), codePoint) << "byte " << int{byte};
}

// The set includes a surrogate (0xD800), a value above U+10FFFF, and U+0081, which has no byte
// because 0x81 is undefined.
TEST(Win1250, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach) {
    for (char32_t codePoint : {U'ж', U'ñ', U'😀', U'\u0081', U'\uFFFD', char32_t{0xD800},
                               char32_t{0xE0001}, char32_t{0x110000}})
        EXPECT_FALSE(CodePointToWin1250(codePoint))
            << "U+" << std::hex << static_cast<unsigned long>(codePoint);

    // The old five- and six-byte forms collapse to one "?" each, but 0xFE and 0xFF start no form
    // at all and give one "?" per byte.
    const std::vector<Case> cases = {
        {"ő ű Ő", "\xF5 \xFB \xD5"},
        {"жx😀", "?x?"},
        // An invisible tag character is a character too: it is not dropped.
        {"\xF3\xA0\x80\x81", "?"},
        // An encoded surrogate is malformed: one "?" per byte.
        {"\xED\xA0\x80", "???"},
        // A four-byte sequence cut short before an ASCII character.
        {"\xF0\x9F\x98"
         "A",
         "???A"},
        // The old five- and six-byte forms hold one character that no code page holds.
        {"\xF8\x88\x80\x80\x80!", "?!"},
        {"\xFC\x84\x80\x80\x80\x80!", "?!"},
        {"\xFE\xFF", "??"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToWin1250(c.input), c.expected) << "input: " << c.input;
}

TEST(Win1250, CzGivesWindows1250Bytes) {
    const TNString text = Cz("Zpráva odeslána");
    EXPECT_EQ(text.str(), "Zpr\xE1va odesl\xE1na");
    // length counts bytes, so each á counts as one byte after conversion, not two.
    EXPECT_EQ(text.length(), 15);
}

// Each thread counts into its own slot of mismatches, so the threads never write to the same int.
// All threads are joined before the counts are read.
TEST(Win1250, ThreadsConvertIndependently) {
    const std::string czech = "Běžná SMS – čeština";
    const std::string expected = ToWin1250(czech);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                if (ToWin1250(czech) != expected || ToUtf8(expected) != czech)
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
