/*
 * Checks the byte layout TNSetupItem writes and reads back, and the header and RecordFile helpers
 * that wrap such items in a settings file. The helpers in the anonymous namespace build expected
 * bytes. They write one item to item.dat through TNFile and read it back, reusing one TempFolder
 * that each case overwrites. The item tests pin the width each type keeps, the complemented key,
 * the list and array layouts, and what a damaged item leaves behind. The RecordFile tests check
 * that a refused version is kept as an .unreadable- copy on the next write and that stale .tmp-
 * files are cleaned up.
 */
#include "storage/TNSetupItem.h"
#include "core/TNCommon.h"
#include "core/TNFile.h"
#include "storage/SafeFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds a byte string from ints; each one is cast to char, so only its low eight bits are kept,
// and 0xFF becomes the single byte 0xFF.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// The key as stored: 8-bit length, then each byte complemented.
std::string StoredKey(const std::string& key) {
    // The length takes one byte, so this helper only suits keys of up to 255 bytes; the keys used
    // here are at most ten.
    std::string s(1, static_cast<char>(key.size()));
    for (char c : key)
        s.push_back(static_cast<char>(255 - static_cast<unsigned char>(c)));
    return s;
}

// Writes the item to a fresh item.dat and returns its bytes; the inner block closes and destroys
// the TNFile before the read, so all of its output is on disk.
std::string WriteToBytes(const TempFolder& folder, const TNSetupItem& item) {
    {
        TNFile file(folder / "item.dat", TNFile::Mode::Write);
        EXPECT_TRUE(item.WriteItem(file));
        EXPECT_TRUE(file.Close());
    }
    return folder.Read("item.dat");
}

// Overwrites item.dat with the given bytes and reads one item back; expectOk says whether ReadItem
// should succeed, so damaged input can be checked without failing the test.
TNSetupItem ReadFromBytes(const TempFolder& folder, const std::string& bytes,
                          bool expectOk = true) {
    folder.Write("item.dat", bytes);
    TNFile file(folder / "item.dat", TNFile::Mode::Read);
    TNSetupItem item;
    EXPECT_EQ(item.ReadItem(file), expectOk);
    return item;
}

// Builds an item of the given type and key; value defaults to 0, and every other field keeps
// TNSetupItem's default.
TNSetupItem Item(std::int32_t type, const char* key, std::int32_t value = 0) {
    TNSetupItem item;
    item.type = type;
    item.key.Assign(key);
    item.value = value;
    return item;
}

} // namespace

TEST(TNSetupItem, NumbersKeepOnlyTheirTypesWidth) {
    struct Case {
        std::int32_t type;
        std::int32_t value;
        std::string valueBytes;
        std::int32_t readBack;
    };
    // Each case gives the value's bytes on disk and its value on reading. 300 keeps only its low
    // byte: 300 - 256 = 44 = 0x2C. 70000 keeps its low 16 bits: 70000 - 65536 = 4464 = 0x1170,
    // written low byte first as 0x70 0x11. -1 fills all four bytes, and a bool writes 1 for any
    // nonzero value, so 7 reads back as 1.
    const Case cases[] = {
        {TNSetupItem::kSmallInt, 300, Bytes({0x2C}), 44},
        {TNSetupItem::kInt16, 70000, Bytes({0x70, 0x11}), 4464},
        {TNSetupItem::kInt32, -1, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), -1},
        {TNSetupItem::kBool, 1, Bytes({0x01}), 1},
        {TNSetupItem::kBool, 7, Bytes({0x01}), 1},
        {TNSetupItem::kBool, 0, Bytes({0x00}), 0},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::string bytes = WriteToBytes(folder, Item(c.type, "Archivovat", c.value));
        // The expected layout is the type as one byte, then the stored key, then the value bytes;
        // the trailing << c.type names the failing case.
        EXPECT_EQ(bytes, Bytes({c.type}) + StoredKey("Archivovat") + c.valueBytes) << c.type;
        EXPECT_EQ(ReadFromBytes(folder, bytes).value, c.readBack) << c.type;
    }
}

TEST(TNSetupItem, BooleanArchivovatIsExactlyTheseBytes) {
    TempFolder folder;
    const std::string bytes = WriteToBytes(folder, Item(TNSetupItem::kBool, "Archivovat", 1));
    // 0x04 is the boolean type as the case above writes it, and 0x0A is the key's length of ten;
    // ~c gives the same complement as StoredKey's 255 - c.
    std::string expected = Bytes({0x04, 0x0A});
    for (char c : std::string("Archivovat"))
        expected.push_back(static_cast<char>(~c));
    expected.push_back(0x01);
    EXPECT_EQ(bytes, expected);
}

TEST(TNSetupItem, TextListOfTwoEntries) {
    TempFolder folder;
    TNSetupItem item = Item(TNSetupItem::kTextList8, "L");
    ASSERT_TRUE(item.ResizeStringList(2));
    item.stringList[0].Assign("a");
    const std::string bytes = WriteToBytes(folder, item);
    // After type 0x6F and the key come the entry count 2 as four bytes, low first, then each entry
    // as an 8-bit length followed by complemented bytes. So "a" is 1 then 0x9E (255 - 0x61), and
    // the untouched second entry is just the length 0.
    EXPECT_EQ(bytes, Bytes({0x6F}) + StoredKey("L") + Bytes({2, 0, 0, 0, 1, 0x9E, 0}));

    const TNSetupItem back = ReadFromBytes(folder, bytes);
    ASSERT_EQ(back.stringList.count(), 2);
    // Reading sets value to the entry count, 2 here.
    EXPECT_EQ(back.value, 2);
    EXPECT_EQ(back.stringList[0].view(), "a");
    EXPECT_EQ(back.stringList[1].length(), 0);
}

TEST(TNSetupItem, RoundTripOfEveryValueType) {
    TempFolder folder;
    // Each of the three text types must give back the same UTF-8 text, including its two-byte á.
    for (std::int32_t type : {50, 51, 52}) {
        TNSetupItem item = Item(type, "Text");
        item.text.Assign("Zpráva");
        EXPECT_EQ(ReadFromBytes(folder, WriteToBytes(folder, item)).text.view(), "Zpráva");
    }
    for (std::int32_t type : {90, 91, 92}) {
        TNSetupItem item = Item(type, "When");
        item.time.SetDate(7, 5, 2013);
        item.time.hour = 14;
        item.time.minute = 3;
        item.time.second = 9;
        const TNSetupItem back = ReadFromBytes(folder, WriteToBytes(folder, item));
        // The time types keep different parts: the checks expect 90 to keep the date but not the
        // seconds, 91 the seconds but not the date, and only 92 to give back a time equal in every
        // field.
        EXPECT_EQ(back.time.Compare(item.time) == 0, type == 92) << type;
        if (type != 91) {
            EXPECT_EQ(back.time.day, 7);
        }
        if (type != 90) {
            EXPECT_EQ(back.time.second, 9);
        }
    }
    struct ArrayCase {
        std::int32_t type;
        std::int32_t element;
        std::int32_t readBack;
    };
    // Element width follows the array type: 100 keeps -5 whole, 101 keeps the low byte of 300
    // (44), and 102 keeps the low 16 bits of 65537 = 65536 + 1, which is 1.
    for (const ArrayCase& c :
         {ArrayCase{100, -5, -5}, ArrayCase{101, 300, 44}, ArrayCase{102, 65537, 1}}) {
        TNSetupItem item = Item(c.type, "Arr");
        ASSERT_TRUE(item.ResizeIntArray(3));
        item.intArray[1] = c.element;
        const TNSetupItem back = ReadFromBytes(folder, WriteToBytes(folder, item));
        ASSERT_EQ(back.intArray.size(), 3u) << c.type;
        EXPECT_EQ(back.intArray[1], c.readBack) << c.type;
    }
}

// A type outside the known ones writes only its type byte and key and drops value 99; reading
// consumes no value bytes and still succeeds, leaving the trailing "rest" unread and value at 0.
TEST(TNSetupItem, UnknownTypeCarriesOnlyTypeAndKey) {
    TempFolder folder;
    const std::string bytes = WriteToBytes(folder, Item(7, "K", 99));
    EXPECT_EQ(bytes, Bytes({7}) + StoredKey("K"));
    const TNSetupItem back = ReadFromBytes(folder, bytes + "rest");
    EXPECT_EQ(back.type, 7);
    EXPECT_EQ(back.key.view(), "K");
    EXPECT_EQ(back.value, 0);
}

TEST(TNSetupItem, ResizeRulesFollowTheType) {
    TNSetupItem item = Item(TNSetupItem::kInt32, "N", 5);
    // ResizeIntArray refuses a type that is not an array, and the next check shows it clears value
    // even though it fails.
    EXPECT_FALSE(item.ResizeIntArray(2));
    EXPECT_EQ(item.value, 0);
    item.type = TNSetupItem::kIntArray32;
    // A negative size is refused; growing from two to three keeps 4 and 5 and fills the new slot
    // with 0.
    EXPECT_FALSE(item.ResizeIntArray(-1));
    ASSERT_TRUE(item.ResizeIntArray(2));
    item.intArray = {4, 5};
    ASSERT_TRUE(item.ResizeIntArray(3));
    EXPECT_EQ(item.intArray, (std::vector<std::int32_t>{4, 5, 0}));

    TNSetupItem copy;
    copy.CopyFrom(item);
    EXPECT_EQ(copy.intArray, item.intArray);
    // CopyFrom copies the key and the elements, and value equals the element count, 3, which the
    // resize keeps in step.
    EXPECT_EQ(copy.value, 3);
    EXPECT_EQ(copy.key.view(), "N");

    EXPECT_FALSE(item.ResizeStringList(1)) << "an array item holds no list";
    // The refused list resize clears value here too.
    EXPECT_EQ(item.value, 0);
}

TEST(TNSetupItem, DamagedItemsFailCleanly) {
    TempFolder folder;
    TNSetupItem list = Item(TNSetupItem::kTextList32, "L");
    ASSERT_TRUE(list.ResizeStringList(2));
    list.stringList[0].Assign("first");
    list.stringList[1].Assign("second");
    const std::string whole = WriteToBytes(folder, list);
    // Every prefix of a valid two-entry list, from the empty file up to one byte short, must fail
    // and leave the item at its defaults: type 0 and no entries, so a failed read leaves no
    // half-read item.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const TNSetupItem back = ReadFromBytes(folder, whole.substr(0, cut), false);
        EXPECT_EQ(back.type, 0) << "cut at " << cut;
        EXPECT_EQ(back.stringList.count(), 0) << "cut at " << cut;
    }
    // A count of four thousand million elements in a file of a few bytes.
    const std::string absurd =
        Bytes({TNSetupItem::kIntArray32}) + StoredKey("A") + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1});
    // The declared count of 0xFFFFFFFF has only one element byte behind it, so the read fails and
    // the array stays empty.
    EXPECT_EQ(ReadFromBytes(folder, absurd, false).intArray.size(), 0u);
}

TEST(FileHeader, SettingsHeaderBytesAndVersionCheck) {
    TempFolder folder;
    ASSERT_TRUE(WriteFileSafely(folder / "setup.dat", [](TNFile& file) {
        return TNCommon::WriteFileHeader("KalveraAppSetup", 2, file);
    }));
    const std::string header = folder.Read("setup.dat");
    // The header is the magic's length in two bytes, low first (15 = 0x0F), then the magic with no
    // terminator, then the version in two bytes.
    EXPECT_EQ(header, Bytes({0x0F, 0}) + "KalveraAppSetup" + Bytes({2, 0}));

    TNFile file(folder / "setup.dat", TNFile::Mode::Read);
    // ReadFileHeader returns the version when the magic matches and 0 for another magic; each
    // check opens its own TNFile, so both start at offset 0.
    EXPECT_EQ(TNCommon::ReadFileHeader("KalveraAppSetup", file), 2);
    TNFile other(folder / "setup.dat", TNFile::Mode::Read);
    EXPECT_EQ(TNCommon::ReadFileHeader("KalveraContacts", other), 0);
}

TEST(RecordFile, VersionItDoesNotKnowIsIgnoredAndKeptBeforeTheNextWrite) {
    TempFolder folder;
    const auto path = folder / "setup-dorin.dat";
    folder.Write("setup-dorin.dat", Bytes({0x0F, 0}) + "KalveraAppSetup" + Bytes({3, 0}) + "body");
    RecordFile store;
    bool bodyRead = false;
    // The file declares version 3 while the reader accepts only {2}, so Read reports Incomplete
    // and never calls the body callback.
    EXPECT_EQ(
        store.Read(path, "KalveraAppSetup", {2}, [&](TNFile&, int) { return bodyRead = true; }),
        RecordFile::Outcome::Incomplete);
    EXPECT_FALSE(bodyRead);

    ASSERT_TRUE(store.Write(path, "KalveraAppSetup", 2, [](TNFile&) { return true; }));
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("setup-dorin.dat.unreadable-", 0) == 0) {
            ++kept;
            // substr(17) skips the two length bytes and the fifteen magic bytes, so the check sees
            // the version bytes 3, 0 followed by the body.
            EXPECT_EQ(TempFolder::ReadFile(entry.path()).substr(17), std::string("\3\0body", 6));
        }
    }
    EXPECT_EQ(kept, 1);
    // The file itself now holds only the new header, because the body callback writes nothing.
    EXPECT_EQ(folder.Read("setup-dorin.dat"), Bytes({0x0F, 0}) + "KalveraAppSetup" + Bytes({2, 0}));

    // Once written whole, later writes replace it without keeping copies.
    ASSERT_TRUE(store.Write(path, "KalveraAppSetup", 2, [](TNFile&) { return true; }));
    // Two entries remain, the kept copy and the file: the second write made no further copy.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator{}),
              2);
}

TEST(RecordFile, BytesAfterTheDeclaredBodyAreNotAWholeReadAndAreKeptBeside) {
    TempFolder folder;
    const auto path = folder / "a.dat";
    // The header has the one-byte magic "M" and version 1, followed by a four-byte body and four
    // extra bytes.
    const std::string damaged = Bytes({1, 0}) + "M" + Bytes({1, 0}) + "body" + "rest";
    folder.Write("a.dat", damaged);
    RecordFile store;
    // Reads exactly four body bytes, so anything after them is left over and the read is not
    // Complete.
    const auto readBody = [](TNFile& file, int) {
        char body[4];
        return file.ReadBytes(body, sizeof body);
    };
    EXPECT_EQ(store.Read(path, "M", {1}, readBody), RecordFile::Outcome::Incomplete);
    ASSERT_TRUE(store.Write(path, "M", 1, [](TNFile& file) { return file.WriteBytes("body", 4); }));
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().filename().string().starts_with("a.dat.unreadable-")) {
            ++kept;
            EXPECT_EQ(TempFolder::ReadFile(entry.path()), damaged);
        }
    EXPECT_EQ(kept, 1);
    // The rewritten file holds exactly the four body bytes, so the same reader now gets Complete.
    EXPECT_EQ(store.Read(path, "M", {1}, readBody), RecordFile::Outcome::Complete);
}

// What a data folder holds beside a store's file after its writers crashed, and what must stay.
TEST(RecordFile, LoadAndSaveRemoveOnlyTheStoresOwnStaleTemporaryFiles) {
    TempFolder folder;
    const auto path = folder / "a.dat";
    // These names resemble temporaries but must survive: an empty or non-numeric suffix, another
    // infix, another store's file, the kept unreadable copy, and a name with a prefix.
    const std::vector<std::string> others{"a.dat.tmp-",
                                          "a.dat.tmp-12x",
                                          "a.dat.tmpx-1",
                                          "b.dat.tmp-1",
                                          "a.dat.unreadable-20260101-000000",
                                          "xa.dat.tmp-1"};
    for (const auto& name : others)
        folder.Write(name, "keep");
    // Recreates the two stale temporaries, a.dat.tmp- followed only by digits, so that Read and
    // Write are each checked for removing them.
    const auto stale = [&] {
        for (const char* name : {"a.dat.tmp-1", "a.dat.tmp-987654321"})
            folder.Write(name, "stale");
    };
    // A writer still at work (another instance) holds the lock on its temporary file.
    folder.Write("a.dat.tmp-55", "in progress");
    // Holds an exclusive flock on a.dat.tmp-55 through this descriptor; while the lock is held,
    // the store must leave that file in place.
    const int writer = ::open((folder / "a.dat.tmp-55").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            found.insert(entry.path().filename().string());
        return found;
    };
    std::set<std::string> expected(others.begin(), others.end());
    expected.insert("a.dat.tmp-55");

    RecordFile store;
    stale();
    // Read of a missing a.dat still clears the stale files; its result is not checked.
    store.Read(path, "M", {1}, [](TNFile&, int) { return true; });
    EXPECT_EQ(names(), expected);
    stale();
    ASSERT_TRUE(store.Write(path, "M", 1, [](TNFile&) { return true; }));
    expected.insert("a.dat");
    EXPECT_EQ(names(), expected);

    // Once the writer is gone its file is debris too.
    ::close(writer);
    expected.erase("a.dat.tmp-55");
    // Once the lock is released, the file is removed like any other stale one; the return value
    // counts removals, 1 here.
    EXPECT_EQ(RemoveStaleTemporaries(path), 1);
    EXPECT_EQ(names(), expected);
}

TEST(RecordFile, FailedWriteLeavesTheOldFileUntouched) {
    TempFolder folder;
    folder.Write("a.dat", "old contents");
    RecordFile store;
    // The callback fails, so Write returns false, a.dat keeps its bytes, and its temporary is
    // gone, leaving one entry in the folder.
    EXPECT_FALSE(store.Write(folder / "a.dat", "M", 1, [](TNFile&) { return false; }));
    EXPECT_EQ(folder.Read("a.dat"), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator{}),
              1)
        << "no temporary file left behind";
}
