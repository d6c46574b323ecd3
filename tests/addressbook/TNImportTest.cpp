/*
 * Checks how TNImport turns a text file of numbers into a list of entries by writing real files in
 * a temporary folder and reading the entries back. The cases expect CR, LF, comma and semicolon
 * each to end an entry and empty tokens to be dropped, while spaces, tabs and NUL bytes stay
 * inside an entry. Each import replaces the list. A missing or oversized file returns its status
 * code and leaves the list from the previous import untouched.
 */
#include "addressbook/TNImport.h"

#include "TestFiles.h"
#include "core/Win1250.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the entries into plain strings in index order, so a whole list compares with one
// EXPECT_EQ and prints readably when it fails.
std::vector<std::string> Entries(const TNImport& list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list.count(); ++i)
        entries.push_back(list[i].str());
    return entries;
}

// Each case overwrites the same file and imports it into a fresh list. For example "1\r2\n3,4;5"
// gives five entries because every separator cuts, while ",,123456789,," gives one because the
// empty tokens between commas are skipped.
TEST(ImportTest, EverySeparatorCutsAndEmptyTokensAreSkipped) {
    const struct {
        std::string content;
        std::vector<std::string> expected;
    } cases[] = {
        {"123456789\r\n987654321\r\n", {"123456789", "987654321"}},
        {"123456789;987654321", {"123456789", "987654321"}},
        {",,123456789,,", {"123456789"}},
        {" 123 456 789 ", {" 123 456 789 "}},
        {"", {}},
        {"\n\r,;", {}},
        {"1\r2\n3,4;5", {"1", "2", "3", "4", "5"}},
        {"a\tb\n", {"a\tb"}},
        {std::string("1\0002\n3", 5), {std::string("1\0002", 3), "3"}},
    };
    TempFolder folder;
    // The NUL case builds its strings with explicit lengths of 5 and 3, since a plain literal
    // would end at the NUL. It expects the NUL to stay inside the first 3-byte entry.
    for (const auto& c : cases) {
        testfiles::WriteAll(folder / "numbers.txt", c.content);
        TNImport list;
        EXPECT_EQ(list.ImportFile(folder / "numbers.txt"), TNImport::kImported);
        // Streaming the content labels a failure with the case that produced it.
        EXPECT_EQ(Entries(list), c.expected) << c.content;
    }
}

// After b.txt is imported on top of a.txt only "4" remains, so ImportFile does not append. Clear
// then leaves no entries.
TEST(ImportTest, ANewFileReplacesTheList) {
    TempFolder folder;
    testfiles::WriteAll(folder / "a.txt", "1,2,3");
    testfiles::WriteAll(folder / "b.txt", "4");
    TNImport list;
    list.ImportFile(folder / "a.txt");
    list.ImportFile(folder / "b.txt");
    EXPECT_EQ(Entries(list), std::vector<std::string>{"4"});
    list.Clear();
    EXPECT_EQ(list.count(), 0);
}

TEST(ImportTest, UnreadableOrOversizedFileLeavesTheList) {
    TempFolder folder;
    testfiles::WriteAll(folder / "a.txt", "1;2");
    TNImport list;
    list.ImportFile(folder / "a.txt");

    EXPECT_EQ(list.ImportFile(folder / "missing.txt"), TNImport::kCannotOpen);
    testfiles::WriteAll(folder / "huge.txt", "");
    // resize_file makes the empty file one byte longer than the limit without writing any data,
    // which is enough for the size check to refuse it with kTooLarge.
    std::filesystem::resize_file(folder / "huge.txt", TNImport::kMaxFileBytes + 1);
    EXPECT_EQ(list.ImportFile(folder / "huge.txt"), TNImport::kTooLarge);
    // Neither failed import changed the two entries read from a.txt.
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"1", "2"}));

    EXPECT_EQ(TNImport::MemoryErrorMessage(),
              Cz("Nepodařilo se alokovat paměť pro import kontaktů.\nBuď nemáte v počítači "
                 "dostatek volné paměti RAM nebo se jedná o technickou závadu aplikace.\nPro více "
                 "informací kontaktujte technickou podporu."));
    EXPECT_EQ(TNImport::Caption(), TNString("Import"));
}

TEST(ImportTest, ResizeKeepsEntriesAndAddsEmptyOnes) {
    TempFolder folder;
    testfiles::WriteAll(folder / "a.txt", "1;2");
    TNImport list;
    list.ImportFile(folder / "a.txt");
    // Growing to 3 keeps both entries and appends an empty one. Shrinking to 1 keeps the first
    // entry, and a negative size is refused with false.
    ASSERT_TRUE(list.Resize(3));
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"1", "2", ""}));
    ASSERT_TRUE(list.Resize(1));
    EXPECT_EQ(Entries(list), std::vector<std::string>{"1"});
    EXPECT_FALSE(list.Resize(-1));
}

} // namespace
