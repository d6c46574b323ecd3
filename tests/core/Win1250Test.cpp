#include "core/Win1250.h"
#include "core/TNString.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

struct Case {
    std::string input;
    std::string expected;
};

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

TEST(Win1250, CzGivesWindows1250Bytes) {
    const TNString text = Cz("Zpráva odeslána");
    EXPECT_EQ(text.str(), "Zpr\xE1va odesl\xE1na");
    EXPECT_EQ(text.length(), 15);
}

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
