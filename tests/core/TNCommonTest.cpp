/*
 * Tests the helpers in TNCommon. The file parts cover fixed-width little-endian numbers and
 * length-prefixed file headers read and written through TNFile, plus probing, copying, folder
 * creation and temporary file names. The rest covers number and password parsing, e-mail codes,
 * collation by a rank table loaded from a file, URL encoding, SHA-1 and idle time. CommonFiles
 * gives each test its own temporary folder with raw Put and Get helpers, so file layouts are
 * checked byte by byte. Collation loads the table installed beside the test binary in SetUp, and
 * other tests use a TNCommon without a table to show how all-zero ranks behave.
 */
#include "core/TNCommon.h"
#include "core/TNFile.h"
#include "platform/IdleTime.h"
#include "platform/Messages.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

class CommonFiles : public ::testing::Test {
protected:
    const fs::path& Dir() const { return folder_.path(); }

    // Writes the bytes exactly, replacing any earlier file of that name, so a loop can reuse one
    // path.
    static void Put(const fs::path& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary) << std::string(bytes.begin(), bytes.end());
    }
    static Bytes Get(const fs::path& path) {
        const std::string bytes = TempFolder::ReadFile(path);
        return {bytes.begin(), bytes.end()};
    }

private:
    TempFolder folder_;
};

TEST_F(CommonFiles, UnsignedNumbersAreLittleEndian) {
    struct Case {
        std::uint32_t value;
        int width;
        Bytes bytes;
        std::uint32_t readBack;
    };
    // Each width writes that many bytes, lowest first, and a value wider than the width loses its
    // high bytes. For example, 300 (0x12C) in one byte becomes 0x2C and reads back as 44, and
    // 0x01020304 in two bytes becomes 04 03.
    const Case cases[] = {
        {0x2C, 1, {0x2C}, 0x2C},
        {300, 1, {0x2C}, 44}, // only the lowest byte is kept
        {0x07DD, 2, {0xDD, 0x07}, 0x07DD},
        {0x123456, 3, {0x56, 0x34, 0x12}, 0x123456},
        {0xFFFFFFFF, 4, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
        {0x01020304, 2, {0x04, 0x03}, 0x0304},
    };
    const fs::path path = Dir() / "numbers.dat";
    for (const Case& c : cases) {
        {
            // The inner scope closes the writer before Get reads the file and a reader opens it.
            TNFile file(path, TNFile::Mode::Write);
            ASSERT_TRUE(TNCommon::WriteUInt(c.value, c.width, file));
            ASSERT_TRUE(file.Close());
        }
        EXPECT_EQ(Get(path), c.bytes) << c.value << " in " << c.width;
        TNFile file(path, TNFile::Mode::Read);
        EXPECT_EQ(TNCommon::ReadUInt(c.width, file), c.readBack);
        EXPECT_TRUE(file.ok());
    }
}

// Widths 0 and 5 fall outside 1 to 4. WriteUInt must return false and write nothing, which leaves
// the file empty.
TEST_F(CommonFiles, NumbersOfOtherWidthsAreRefused) {
    const fs::path path = Dir() / "numbers.dat";
    {
        TNFile file(path, TNFile::Mode::Write);
        EXPECT_FALSE(TNCommon::WriteUInt(1, 0, file));
        EXPECT_FALSE(TNCommon::WriteUInt(1, 5, file));
        ASSERT_TRUE(file.Close());
    }
    EXPECT_TRUE(Get(path).empty());
}

// Asking for four bytes from a three-byte file returns 0 rather than a partial value and marks the
// file failed. Later reads also return 0.
TEST_F(CommonFiles, ReadPastTheEndYieldsZeroAndFailsTheFile) {
    const fs::path path = Dir() / "short.dat";
    Put(path, {0x01, 0x02, 0x03});
    TNFile file(path, TNFile::Mode::Read);
    EXPECT_EQ(TNCommon::ReadUInt(4, file), 0u);
    EXPECT_FALSE(file.ok());
    EXPECT_EQ(TNCommon::ReadUInt(1, file), 0u) << "a failed file stays failed";
}

// Layout: the magic's length as two little-endian bytes (15 here), the magic's characters with no
// terminator, then the version in two bytes.
TEST_F(CommonFiles, FileHeaderLayout) {
    const fs::path path = Dir() / "setup.dat";
    {
        TNFile file(path, TNFile::Mode::Write);
        ASSERT_TRUE(TNCommon::WriteFileHeader("KalveraAppSetup", 2, file));
        ASSERT_TRUE(file.Close());
    }
    Bytes expected = {0x0F, 0x00};
    for (char c : std::string("KalveraAppSetup"))
        expected.push_back(static_cast<unsigned char>(c));
    expected.insert(expected.end(), {0x02, 0x00});
    EXPECT_EQ(Get(path), expected);

    TNFile file(path, TNFile::Mode::Read);
    // ReadFileHeader returns the stored version and leaves the file positioned just past the
    // header.
    EXPECT_EQ(TNCommon::ReadFileHeader("KalveraAppSetup", file), 2);
    EXPECT_TRUE(file.atEnd());
}

TEST_F(CommonFiles, ForeignOrDamagedHeadersGiveZero) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each case breaks one part of the layout. The stored magic must match "ABC" in length, bytes
    // and case, and a cut or empty file also counts as foreign, so every case gives 0.
    const Case cases[] = {
        {"other magic of the same length", {0x03, 0x00, 'A', 'B', 'D', 0x07, 0x00}},
        {"longer stored magic", {0x04, 0x00, 'A', 'B', 'C', 'D', 0x07, 0x00}},
        {"shorter stored magic", {0x02, 0x00, 'A', 'B', 0x07, 0x00}},
        {"absurd length", {0xFF, 0xFF, 'A', 'B', 'C'}},
        {"cut inside the magic", {0x03, 0x00, 'A', 'B'}},
        {"cut inside the length", {0x03}},
        {"empty file", {}},
        {"case differs", {0x03, 0x00, 'a', 'b', 'c', 0x07, 0x00}},
    };
    const fs::path path = Dir() / "header.dat";
    for (const Case& c : cases) {
        Put(path, c.bytes);
        TNFile file(path, TNFile::Mode::Read);
        EXPECT_EQ(TNCommon::ReadFileHeader("ABC", file), 0) << c.name;
    }

    // A valid header with version 7, followed by one byte of body.
    Put(path, {0x03, 0x00, 'A', 'B', 'C', 0x07, 0x00, 0x55});
    TNFile file(path, TNFile::Mode::Read);
    EXPECT_EQ(TNCommon::ReadFileHeader("ABC", file), 7);
    EXPECT_EQ(TNCommon::ReadUInt(1, file), 0x55u) << "the body starts right after the header";
}

TEST_F(CommonFiles, HeaderWithAnotherLengthIsNotReadFurther) {
    const fs::path path = Dir() / "header.dat";
    // The stored length 4 differs from the expected 3, so the reader stops after the two length
    // bytes and leaves the other six unread.
    Put(path, {0x04, 0x00, 'A', 'B', 'C', 'D', 0x07, 0x00});
    TNFile file(path, TNFile::Mode::Read);
    EXPECT_EQ(TNCommon::ReadFileHeader("ABC", file), 0);
    EXPECT_EQ(file.remaining(), 6u) << "only the length field is consumed";
}

// ProbeFile records the size in lastFileSize. An empty file still probes true, with size 0.
TEST_F(CommonFiles, ProbeAndSize) {
    TNCommon common;
    const fs::path path = Dir() / "five.bin";
    Put(path, {1, 2, 3, 4, 5});
    EXPECT_TRUE(common.ProbeFile(path));
    EXPECT_EQ(common.lastFileSize, 5);
    EXPECT_EQ(TNCommon::FileSize(path), 5);

    Put(Dir() / "empty.bin", {});
    EXPECT_TRUE(common.ProbeFile(Dir() / "empty.bin"));
    EXPECT_EQ(common.lastFileSize, 0);

    // A missing file and a folder both fail the probe, and the 99 left from before must be reset
    // to 0.
    for (const fs::path& unreadable : {Dir() / "missing.bin", Dir()}) {
        common.lastFileSize = 99;
        EXPECT_FALSE(common.ProbeFile(unreadable)) << unreadable;
        EXPECT_EQ(common.lastFileSize, 0);
        EXPECT_EQ(TNCommon::FileSize(unreadable), 0) << unreadable;
    }
}

TEST_F(CommonFiles, CopyFileResults) {
    const fs::path source = Dir() / "source.bin";
    // More than 64 KiB of varied bytes, so a copy that is cut short or out of order shows up in
    // the comparison.
    Bytes content;
    for (int i = 0; i < 70000; ++i)
        content.push_back(static_cast<unsigned char>(i * 7));
    Put(source, content);

    EXPECT_TRUE(TNCommon::CopyFile(source, Dir() / "copy.bin"));
    EXPECT_EQ(Get(Dir() / "copy.bin"), content);

    Put(Dir() / "old.bin", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    Put(Dir() / "small.bin", {1, 2});
    // Copying two bytes over twenty-two must leave exactly two bytes, with no old tail.
    EXPECT_TRUE(TNCommon::CopyFile(Dir() / "small.bin", Dir() / "old.bin"));
    EXPECT_EQ(Get(Dir() / "old.bin"), (Bytes{1, 2})) << "the destination is replaced whole";

    Put(Dir() / "empty.bin", {});
    EXPECT_TRUE(TNCommon::CopyFile(Dir() / "empty.bin", Dir() / "empty-copy.bin"));
    EXPECT_TRUE(fs::exists(Dir() / "empty-copy.bin"));
    EXPECT_EQ(fs::file_size(Dir() / "empty-copy.bin"), 0u);

    // A missing source fails and creates no destination.
    EXPECT_FALSE(TNCommon::CopyFile(Dir() / "missing.bin", Dir() / "never.bin"));
    EXPECT_FALSE(fs::exists(Dir() / "never.bin"));

    // A destination that cannot be created still counts as done.
    EXPECT_TRUE(TNCommon::CopyFile(source, Dir() / "no-folder" / "copy.bin"));
    // CopyFile does not create the missing parent folder.
    EXPECT_FALSE(fs::exists(Dir() / "no-folder"));
}

TEST_F(CommonFiles, CopyOntoItselfKeepsTheContent) {
    const fs::path source = Dir() / "same.bin";
    Put(source, {1, 2, 3});
    // Copying a file onto itself, by the same path or through ".", must succeed without emptying
    // it.
    EXPECT_TRUE(TNCommon::CopyFile(source, source));
    EXPECT_TRUE(TNCommon::CopyFile(source, Dir() / "." / "same.bin"));
    EXPECT_EQ(Get(source), (Bytes{1, 2, 3}));
}

TEST_F(CommonFiles, MakeDirectoriesCreatesEveryLevelAndKeepsTheCurrentDirectory) {
    const fs::path before = fs::current_path();
    const fs::path nested = Dir() / "a" / "b" / "c";
    // Every missing level is created, existing folders and a trailing slash are accepted, and the
    // current directory must be unchanged afterwards.
    EXPECT_TRUE(TNCommon::MakeDirectories(nested.string()));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(TNCommon::MakeDirectories(nested.string() + "/")) << "existing is fine";
    EXPECT_EQ(fs::current_path(), before);

    // A path starting with "?" returns true but creates nothing: neither q nor a name ending in
    // "?".
    EXPECT_TRUE(TNCommon::MakeDirectories("?" + (Dir() / "q").string()));
    EXPECT_FALSE(fs::exists(Dir() / "q"));
    EXPECT_FALSE(fs::exists(Dir().string() + "?"));

    // A plain file where a folder is needed makes the call fail.
    Put(Dir() / "file", {1});
    EXPECT_FALSE(TNCommon::MakeDirectories((Dir() / "file" / "sub").string()))
        << "a folder that cannot be made is reported";
}

// Seconds since midnight of the local time, to bracket the time in a name.
int SecondOfDay(std::time_t t) {
    // localtime_r fills the caller's struct instead of the shared static buffer that localtime
    // uses.
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

TEST_F(CommonFiles, TempFileNameUsesTheProvidersFolderAndTheTimeOfDay) {
    int boxes = 0;
    const auto previous = platform::SetMessageHandler([&boxes](const platform::MessageRequest&) {
        ++boxes;
        return platform::MessageAnswer::Ok;
    });
    const std::string folder = (Dir() / "Temp").string() + "/";
    TNCommon common;
    int asked = 0;
    // Counts calls, so the test can check that the provider is asked once per name.
    common.SetTempFolderProvider([&] {
        ++asked;
        return folder;
    });

    const std::time_t before = std::time(nullptr);
    const std::string name = common.MakeTempFileName("web");
    const std::time_t after = std::time(nullptr);
    platform::SetMessageHandler(previous);

    EXPECT_EQ(asked, 1);
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(fs::is_directory(folder)) << "the temporary folder is created";
    // Expected form: folder, prefix, underscore, two digits each for hours, minutes and seconds, a
    // final number of two or three digits, then .tmp. For example, 14:05:09 gives web_140509
    // followed by that number.
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        name, match, std::regex(folder + "web_(\\d\\d)(\\d\\d)(\\d\\d)(\\d{2,3})\\.tmp")))
        << name;
    const int second = std::stoi(match[1]) * 3600 + std::stoi(match[2]) * 60 + std::stoi(match[3]);
    // The time in the name must fall between the clock readings taken before and after the call.
    // The check is skipped when midnight passes between them, because the second of the day wraps
    // to zero.
    if (SecondOfDay(before) <= SecondOfDay(after)) { // not across midnight
        EXPECT_GE(second, SecondOfDay(before));
        EXPECT_LE(second, SecondOfDay(after));
    }
    EXPECT_LT(std::stoi(match[4]), 1000);
}

TEST(TNCommon, ParsingNumbers) {
    struct Case {
        const char* text;
        std::uint32_t digits;
        std::int32_t integer;
        bool isInteger;
    };
    // ParseDigits collects every digit and ignores everything else. ParseInt does the same but is
    // negative when the text starts with "-". IsInteger accepts only an optional leading minus
    // followed by digits. For example, "-12a3" gives 123, -123 and false, while "a1-2b3" stays
    // positive because its minus is not first.
    const Case cases[] = {
        {"-12a3", 123, -123, false},
        {"a1-2b3", 123, 123, false},
        {"1-2", 12, 12, false},
        {"0042", 42, 42, true},
        {"-7", 7, -7, true},
        {"-", 0, 0, false},
        {"", 0, 0, false},
        {" 5", 5, 5, false},
        {"+5", 5, 5, false},
        {"--5", 5, -5, false},
        {"2147483647", 2147483647u, 2147483647, true},
        {"-2147483648", 2147483648u, INT32_MIN, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TNCommon::ParseDigits(c.text), c.digits) << c.text;
        EXPECT_EQ(TNCommon::ParseInt(c.text), c.integer) << c.text;
        EXPECT_EQ(TNCommon::IsInteger(c.text), c.isInteger) << c.text;
    }
    EXPECT_EQ(TNCommon::ParseDigits(nullptr), 0u);
    EXPECT_EQ(TNCommon::ParseInt(nullptr), 0);
    EXPECT_FALSE(TNCommon::IsInteger(nullptr));
}

TEST(TNCommon, SplitHundredsTruncatesTowardZero) {
    struct Case {
        int value, crowns, hundredths;
    };
    // Both parts take the sign of the value, as C++ integer division and remainder do: -1234 gives
    // -12 and -34.
    const Case cases[] = {{1234, 12, 34},    {5, 0, 5},   {100, 1, 0},  {0, 0, 0},
                          {-1234, -12, -34}, {-5, 0, -5}, {-100, -1, 0}};
    for (const Case& c : cases) {
        // Starts at 99 so the test sees that the remainder is written even when it is zero.
        int remainder = 99;
        EXPECT_EQ(TNCommon::SplitHundreds(c.value, remainder), c.crowns) << c.value;
        EXPECT_EQ(remainder, c.hundredths) << c.value;
    }
}

TEST(TNCommon, ContainsForeignChar) {
    // True when the text holds a byte outside the allowed set. An empty or null text has none, and
    // any character is foreign to an empty set.
    EXPECT_FALSE(TNCommon::ContainsForeignChar("abba", "ab"));
    EXPECT_TRUE(TNCommon::ContainsForeignChar("abc", "ab"));
    EXPECT_FALSE(TNCommon::ContainsForeignChar("", "ab"));
    EXPECT_FALSE(TNCommon::ContainsForeignChar(nullptr, "ab"));
    EXPECT_TRUE(TNCommon::ContainsForeignChar("a", ""));
    EXPECT_TRUE(TNCommon::ContainsForeignChar("\xE8", "abc")) << "bytes above 127 count too";
}

TEST(TNCommon, CheckEmailCodes) {
    struct Case {
        const char* text;
        int code;
    };
    // 0 for null, -1 empty, -2 no at sign, -3 more than one, -4 at sign first, -5 at sign last. -6
    // means a character other than an ASCII letter, digit, underscore, dot or hyphen, including a
    // trailing space. -7 means no dot after the at sign, -8 fewer than two characters after the
    // last dot, and 1 a valid address.
    const Case cases[] = {
        {nullptr, 0},
        {"", -1},
        {"jan.novak.seznam.cz", -2},
        {"jan@novak@seznam.cz", -3},
        {"@seznam.cz", -4},
        {"jan.novak@", -5},
        {"jan novak@seznam.cz", -6},
        {"jan.novak@seznam.cz ", -6},
        {"jan.n\xE1vak@seznam.cz", -6},
        {"jan+novak@seznam.cz", -6},
        {"jan.novak@seznamcz", -7},
        {"jan.novak@seznam.c", -8}, // last "." is second-to-last
        {"jan.novak@seznam.", -8},  // last "." is last
        {"jan@a.b.c", -8},
        {"jan@.cz", -9}, // three characters after "@"
        {"jan@x.cz", 1},
        {"j@seznam.cz", 1},
        {"jan_novak-1@mail.seznam.cz", 1},
        {"a.b@cd.ef", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNCommon::CheckEmail(c.text, false), c.code) << (c.text ? c.text : "(null)");
}

TEST(TNCommon, CheckPassword) {
    const std::string letters35(35, 'a');
    struct Case {
        std::string text;
        bool ok;
    };
    // Accepted: 3 to 35 characters, letters and digits only. Two or 36 characters, punctuation, a
    // space or a byte above 127 fail.
    const Case cases[] = {
        {"ab", false},     {"abc", true},      {letters35, true}, {letters35 + "b", false},
        {"heslo!", false}, {"Heslo123", true}, {"hes lo", false}, {"h\xE9slo", false},
        {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(TNCommon::CheckPassword(c.text.c_str()), c.ok) << c.text;
    EXPECT_FALSE(TNCommon::CheckPassword(nullptr));
}

// The collation file installed next to the test programs.
fs::path CollationFile() {
    // Resolves the running test binary through /proc, so the table is found wherever the tests are
    // run from.
    return fs::canonical("/proc/self/exe").parent_path() / "znaky.dat";
}

class Collation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(CollationFile()));
        common.LoadCollation(CollationFile());
    }
    // Reduces a comparison to -1, 0 or 1, so the assertions depend only on its sign.
    int Sign(const char* a, const char* b) const {
        const int result = common.CompareCollated(a, b);
        return (result > 0) - (result < 0);
    }
    TNCommon common;
};

TEST_F(Collation, EveryCharacterHasARank) {
    // The ranked part of the table must hold 255 distinct bytes, none of them zero. A zero byte
    // would tie with the end of a text. The space comes first.
    std::set<unsigned char> ranked(common.collation, common.collation + TNCommon::kCollationRanked);
    EXPECT_EQ(ranked.count(0), 0u) << "the end of a text must rank below every character";
    EXPECT_EQ(ranked.size(), 255u);
    EXPECT_EQ(common.collation[0], ' ');
}

TEST_F(Collation, CzechAlphabeticalOrder) {
    // Windows-1250 bytes: \xC8 Č, \x8A Š, \xE1 á, \xF8 ř, \xFD ý, \xC1 Á, \x8E Ž, \xE8 č.
    const char* ordered[] = {
        "",
        " ",
        "1",
        "Adam",
        "Ale\x9A",
        "\xC1ja",
        "Bed\xF8ich",
        "Cyril",
        "\xC8"
        "\xE1p",
        "\xC8"
        "ech",
        "David",
        "Dvorsk\xFD",
        "Dvo\xF8\xE1k",
        "Eva",
        "Hana",
        "Svoboda",
        "Svobodov\xE1",
        "\x8A\xE1rka",
        "Zuzana",
        "\x8Eofie",
    };
    // Every pair is checked in both directions. The list puts Č, Ř and Š after C, R and S as
    // letters of their own, so a word with r comes before the same stem with ř.
    const int n = static_cast<int>(std::size(ordered));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(common.CompareCollated(ordered[i], ordered[i]), 0) << ordered[i];
        for (int j = i + 1; j < n; ++j) {
            EXPECT_LT(common.CompareCollated(ordered[i], ordered[j]), 0)
                << ordered[i] << " < " << ordered[j];
            EXPECT_GT(common.CompareCollated(ordered[j], ordered[i]), 0)
                << ordered[j] << " > " << ordered[i];
        }
    }
}

TEST_F(Collation, CaseAndAccentsOrderWithinALetter) {
    // Within a letter, capital comes before small and plain before accented, yet every form of a
    // letter comes before the next letter. Digits come before letters, and punctuation before
    // digits.
    EXPECT_EQ(Sign("A", "a"), -1);
    EXPECT_EQ(Sign("a", "\xC1"), -1); // Á
    EXPECT_EQ(Sign("\xE1", "B"), -1); // á
    EXPECT_EQ(Sign("c", "\xE8"), -1); // č
    EXPECT_EQ(Sign("u", "\xF9"), -1); // ů
    EXPECT_EQ(Sign("9", "A"), -1);
    EXPECT_EQ(Sign(",", "0"), -1);
}

TEST_F(Collation, MissingTextsCountAsEmpty) {
    // A null text compares like an empty one.
    EXPECT_EQ(common.CompareCollated(nullptr, nullptr), 0);
    EXPECT_EQ(common.CompareCollated(nullptr, ""), 0);
    EXPECT_EQ(Sign(nullptr, "a"), -1);
}

TEST(TNCommon, WithoutATableOnlyLengthsDecide) {
    TNCommon common;
    // Loading from a missing file leaves every rank zero.
    common.LoadCollation(fs::temp_directory_path() / "no-such-folder" / "znaky.dat");
    for (unsigned char c : common.collation)
        ASSERT_EQ(c, 0);
    // With every rank at zero, texts of equal length compare equal whatever they hold.
    EXPECT_EQ(common.CompareCollated("", ""), 0);
    EXPECT_EQ(common.CompareCollated("abc", "xyz"), 0);
    // The shorter text's zero byte has the only rank (0); every other character has -1.
    EXPECT_GT(common.CompareCollated("ab", "abc"), 0);
    EXPECT_LT(common.CompareCollated("abc", "ab"), 0);
}

TEST_F(CommonFiles, ShortTableLeavesTheRestZero) {
    // A two-byte file fills only the first two ranks. The rest, including the 'x' placed at index
    // 10 beforehand, is cleared to zero.
    Put(Dir() / "znaky.dat", {'b', 'a'});
    TNCommon common;
    common.collation[10] = 'x';
    common.LoadCollation(Dir() / "znaky.dat");
    EXPECT_EQ(common.collation[0], 'b');
    EXPECT_EQ(common.collation[1], 'a');
    EXPECT_EQ(common.collation[10], 0);
    // 'a' is listed second here, so it ranks after 'b', and the comparison gives exactly 1.
    EXPECT_EQ(common.CompareCollated("a", "b"), 1);
    EXPECT_EQ(common.CompareCollated("b", "a"), -1);
}

TEST(TNCommon, UrlEncodeFollowsTheStringRule) {
    // Letters and digits pass unchanged and a space becomes "+". Every other byte, including "-",
    // "_", ".", "~" and bytes above 127, becomes "%" and two capital hex digits.
    EXPECT_EQ(TNCommon::UrlEncode("a b-\xE8"), "a+b%2D%E8");
    EXPECT_EQ(TNCommon::UrlEncode("Az09_.~"), "Az09%5F%2E%7E");
    // A string_view with an explicit length lets the zero byte through instead of ending the text.
    EXPECT_EQ(TNCommon::UrlEncode(std::string_view("\0\xFF", 2)), "%00%FF");
    EXPECT_EQ(TNCommon::UrlEncode(""), "");
}

TEST(TNCommon, Sha1Hex) {
    // Lowercase hex SHA-1 for short input, for empty input, and for a million bytes that span many
    // 64-byte blocks.
    EXPECT_EQ(TNCommon::Sha1Hex("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(TNCommon::Sha1Hex("", 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    const std::string million(1000000, 'a');
    EXPECT_EQ(TNCommon::Sha1Hex(million.data(), million.size()),
              "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(TNCommon, IdleTimeCountsFromTheLastInput) {
    const std::int64_t now = platform::TickCountMs();
    // Moving the last input back 5.5 s gives 5 or 6 idle seconds, depending on rounding and the
    // time that passes. LastInputSeconds is that tick in whole seconds.
    platform::SetLastInputTickMs(now - 5500);
    EXPECT_GE(TNCommon::IdleSeconds(), 5);
    EXPECT_LE(TNCommon::IdleSeconds(), 6);
    EXPECT_EQ(TNCommon::LastInputSeconds(), (now - 5500) / 1000);

    // Noting input resets the idle time to 0.
    platform::NoteUserInput();
    EXPECT_EQ(TNCommon::IdleSeconds(), 0);
}

} // namespace
