/*
 * Tests the message archive: its exact byte layout, a save and reload of every stored field, the
 * sorted view and its stability for equal times, deletion through a view row, id numbering, and
 * loading from the older location, a foreign file or an impossible message count. The fixture
 * points the archive at a current file under a user folder and an older file under an Admin
 * folder, both inside a temporary folder. Reloaded reads the saved state into a fresh archive so
 * that each check depends on what reached the disk.
 */
#include "addressbook/TNArchiv.h"

#include "TestFiles.h"
#include "core/Win1250.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testfiles::Bytes;

namespace {

// An archive of one message: sent on 7 May 2013 at 14:03:09 to 123456789 through gate 2, the text
// "Ahoj" and no name.
std::string ArchiveOfOneMessage(std::uint32_t nextId, std::uint32_t id) {
    // The second 4-byte number is the message count, as the absurd-count test below shows by
    // setting it to 0xFFFFFFFF; nextId follows it, then each message's id, its raw time bytes, and
    // its texts, each with an 8- or 16-bit length prefix.
    return Bytes()
        .Header("KalveraSMSArchive", 1)
        .Number(0, 4)
        .Number(1, 4)
        .Number(nextId, 4)
        .Number(id, 4)
        .Raw("\x07\x05\xDD\x07\x0E\x03\x09")
        .Number(0, 2)
        .Text("123456789", 8)
        .Number(2, 2)
        .Text("", 8)
        .Text("Ahoj", 16)
        .str();
}

class ArchiveTest : public ::testing::Test {
protected:
    ArchiveTest() {
        files.current = folder / "user/sms-archive.dat";
        files.older = folder / "Admin/Mail/sms-archive.dat";
        archive.SetFiles(files);
    }

    // Adds a message sent on 7 May 2013 at the given time.
    int AddAt(int hour, int minute, const char* text) {
        // Add stamps the current time, as StampNowDatesTheMessage shows, so the date and time are
        // overwritten afterwards to make the order in the view predictable.
        const int i = archive.Add(0, TNString("123456789"), false, TNString(text), TNString(), 4);
        TNTime& t = archive[i].sentAt;
        t.SetDate(7, 5, 2013);
        t.hour = static_cast<std::uint16_t>(hour);
        t.minute = static_cast<std::uint16_t>(minute);
        t.second = 0;
        return i;
    }

    std::vector<std::string> ViewTexts() const {
        std::vector<std::string> texts;
        for (int row = 0; row < archive.viewCount(); ++row)
            texts.push_back(archive[archive.ViewAt(row)].text.str());
        return texts;
    }

    std::unique_ptr<TNArchiv> Reloaded() {
        auto other = std::make_unique<TNArchiv>();
        other->SetFiles(files);
        other->Load();
        return other;
    }

    TempFolder folder;
    TNArchiv::Files files;
    TNArchiv archive;
};

TEST_F(ArchiveTest, MessageIsWrittenInTheArchiveLayout) {
    // With nextId at 41, the added message gets id 41 and the file records 42 as the next id,
    // matching ArchiveOfOneMessage(42, 41).
    archive.nextId = 41;
    const int i = archive.Add(0, TNString("123456789"), false, TNString("Ahoj"), TNString(), 2);
    TNTime& t = archive[i].sentAt;
    t.SetDate(7, 5, 2013);
    t.hour = 14;
    t.minute = 3;
    t.second = 9;
    ASSERT_TRUE(archive.Save());

    const std::string expected = ArchiveOfOneMessage(42, 41);
    EXPECT_EQ(testfiles::ReadAll(files.current), expected);
}

TEST_F(ArchiveTest, RoundTripKeepsEveryStoredField) {
    const int i = archive.Add(1, TNString("+421900111222"), true, Cz("Dobrý den,\r\nžluťoučký kůň"),
                              Cz("Čeněk"), 6);
    // The 300-character number exceeds an 8-bit length prefix and the 70000-character text exceeds
    // a 16-bit one; after reloading, they come back as 255 and 65535 characters.
    archive.Add(0, TNString(std::string(300, '9')), true, TNString(std::string(70000, 't')),
                TNString(), 4);
    const TNZprava& sent = archive[i];
    ASSERT_TRUE(archive.Save());

    const auto loaded = Reloaded();
    ASSERT_EQ(loaded->count(), 2);
    // Two adds starting from 0 give ids 0 and 1, so nextId becomes 2.
    EXPECT_EQ(loaded->nextId, 2);
    const TNZprava& r = (*loaded)[0];
    EXPECT_EQ(r.id, 0);
    EXPECT_EQ(r.sentAt.Compare(sent.sentAt), 0);
    EXPECT_EQ(r.withoutPrefix, 1);
    EXPECT_EQ(r.number, sent.number);
    EXPECT_EQ(r.gateId, 6);
    EXPECT_EQ(r.name, sent.name);
    EXPECT_EQ(r.text, sent.text);
    EXPECT_FALSE(r.marked);
    // Texts longer than their prefix can count are cut, and the record stays readable.
    EXPECT_EQ((*loaded)[1].number.length(), 255);
    EXPECT_EQ((*loaded)[1].text.length(), 65535);
    EXPECT_EQ((*loaded)[1].id, 1);
    // A freshly loaded archive reports dirty, so its first BuildView really builds a view.
    EXPECT_TRUE(loaded->dirty());
}

TEST_F(ArchiveTest, ViewShowsTheNewestFirstAndKeepsEqualTimesInStorageOrder) {
    AddAt(10, 0, "ten");
    AddAt(11, 0, "eleven");
    AddAt(9, 0, "nine");
    AddAt(10, 0, "ten again");
    EXPECT_TRUE(archive.BuildView(TNArchiv::kSortByTime, false));
    // Newest first: the two 10:00 messages keep their storage order in both directions, so the
    // sort is stable, not merely reversed.
    EXPECT_EQ(ViewTexts(), (std::vector<std::string>{"eleven", "ten", "ten again", "nine"}));
    EXPECT_TRUE(archive.BuildView(TNArchiv::kSortByTime, true));
    EXPECT_EQ(ViewTexts(), (std::vector<std::string>{"nine", "ten", "ten again", "eleven"}));
    // With column 0 the view simply follows storage order.
    EXPECT_TRUE(archive.BuildView(0, false)) << "another column";
    EXPECT_EQ(ViewTexts(), (std::vector<std::string>{"ten", "eleven", "nine", "ten again"}));
    // A row past the last one yields -1 and does not read out of range.
    EXPECT_EQ(archive.ViewAt(4), -1);
}

TEST_F(ArchiveTest, ManyEqualTimesKeepTheirStorageOrder) {
    // In 60 messages, every third is at 9:00 and the rest at 10:00; gateId records each message's
    // storage position, so any reordering of equal times shows up as a gateId that does not rise.
    for (int i = 0; i < 60; ++i)
        archive[AddAt(i % 3 == 0 ? 9 : 10, 0, "")].gateId = i;
    archive.BuildView(TNArchiv::kSortByTime, false);
    ASSERT_EQ(archive.viewCount(), 60);
    for (int row = 1; row < 60; ++row) {
        const TNZprava& before = archive[archive.ViewAt(row - 1)];
        const TNZprava& here = archive[archive.ViewAt(row)];
        EXPECT_GE(before.sentAt.hour, here.sentAt.hour);
        if (before.sentAt.hour == here.sentAt.hour) {
            EXPECT_LT(before.gateId, here.gateId) << "row " << row;
        }
    }
}

TEST_F(ArchiveTest, AnArchiveStoredInTimeOrderKeepsEqualTimesInStorageOrder) {
    const struct {
        std::vector<int> hours; // of the messages in storage order
        std::vector<std::string> newestFirst;
    } cases[] = {
        {{}, {}},
        {{10}, {"0"}},
        {{10, 10, 10}, {"0", "1", "2"}},
        {{9, 9, 12}, {"2", "0", "1"}},
        {{9, 10, 10, 11, 11, 11, 12}, {"6", "3", "4", "5", "1", "2", "0"}},
    };
    for (const auto& c : cases) {
        // DeleteAll empties the list between cases; it also saves, as
        // NumberingGoesOnAfterDeletingEverything checks.
        archive.DeleteAll();
        std::vector<std::string> storageOrder;
        for (const int hour : c.hours) {
            storageOrder.push_back(std::to_string(storageOrder.size()));
            AddAt(hour, 0, storageOrder.back().c_str());
        }
        archive.BuildView(TNArchiv::kSortByTime, false);
        EXPECT_EQ(ViewTexts(), c.newestFirst) << c.hours.size() << " messages";
        archive.BuildView(TNArchiv::kSortByTime, true);
        // The hours in each case already rise in storage order, so the ascending view must equal
        // storage order exactly.
        EXPECT_EQ(ViewTexts(), storageOrder) << c.hours.size() << " messages";
    }
}

TEST_F(ArchiveTest, TheViewOfAReadArchiveFollowsItsTimesAndLaterChanges) {
    AddAt(10, 0, "ten");
    AddAt(9, 0, "nine");
    AddAt(11, 0, "eleven");
    ASSERT_TRUE(archive.Save());
    const auto loaded = Reloaded();
    loaded->BuildView(TNArchiv::kSortByTime, false);
    const auto texts = [&] {
        std::vector<std::string> shown;
        for (const int index : loaded->view())
            shown.push_back((*loaded)[index].text.str());
        return shown;
    };
    EXPECT_EQ(texts(), (std::vector<std::string>{"eleven", "ten", "nine"}));

    // A time changed in place counts once something marks the view for a new build.
    (*loaded)[1].sentAt.hour = 12;
    loaded->Add(0, TNString("1"), false, TNString("old"), TNString(), 4);
    loaded->BuildView(TNArchiv::kSortByTime, false);
    EXPECT_EQ(texts(), (std::vector<std::string>{"nine", "eleven", "ten", "old"}));
}

TEST_F(ArchiveTest, ViewIsBuiltOnlyWhenSomethingChanged) {
    AddAt(10, 0, "ten");
    // BuildView returns true when it built a new view and clears dirty; the repeated call with the
    // same column and direction returns false because nothing changed.
    EXPECT_TRUE(archive.BuildView(1, false));
    EXPECT_FALSE(archive.dirty());
    EXPECT_FALSE(archive.BuildView(1, false));
    AddAt(11, 0, "eleven");
    EXPECT_TRUE(archive.dirty());
    EXPECT_TRUE(archive.BuildView(1, false));
    EXPECT_EQ(ViewTexts(), (std::vector<std::string>{"eleven", "ten"}));
    EXPECT_EQ(archive.appliedColumn(), 1);
    EXPECT_FALSE(archive.appliedAscending());
}

TEST_F(ArchiveTest, DeleteAtRemovesTheMessageShownThereAndSaves) {
    AddAt(10, 0, "ten");
    AddAt(11, 0, "eleven");
    AddAt(9, 0, "nine");
    AddAt(12, 0, "noon");
    archive.BuildView(1, false);
    // DeleteAt takes a view row, so 4 (past the end of four rows) and -1 fail; row 1 of the
    // time-descending view is "eleven", not storage index 1.
    EXPECT_FALSE(archive.DeleteAt(4));
    EXPECT_FALSE(archive.DeleteAt(-1));
    ASSERT_TRUE(archive.DeleteAt(1)); // "eleven"
    EXPECT_EQ(ViewTexts(), (std::vector<std::string>{"noon", "ten", "nine"}));
    // After the deletion the view has already been rebuilt, and the reload shows the file was
    // saved with the rest in storage order.
    EXPECT_FALSE(archive.dirty());

    const auto loaded = Reloaded();
    ASSERT_EQ(loaded->count(), 3);
    EXPECT_EQ((*loaded)[0].text.str(), "ten");
    EXPECT_EQ((*loaded)[1].text.str(), "nine");
    EXPECT_EQ((*loaded)[2].text.str(), "noon");
}

TEST_F(ArchiveTest, NumberingGoesOnAfterDeletingEverything) {
    AddAt(10, 0, "a");
    AddAt(11, 0, "b");
    archive.BuildView(1, false);
    archive.DeleteAll();
    EXPECT_EQ(archive.count(), 0);
    EXPECT_EQ(archive.viewCount(), 0);
    EXPECT_EQ(Reloaded()->count(), 0) << "saved at once";

    const int i = AddAt(12, 0, "c");
    // Ids continue after DeleteAll: "a" and "b" took 0 and 1, so "c" gets 2 and the saved nextId
    // is 3.
    EXPECT_EQ(archive[i].id, 2);
    ASSERT_TRUE(archive.Save());
    const auto loaded = Reloaded();
    EXPECT_EQ(loaded->nextId, 3);
    EXPECT_EQ((*loaded)[0].id, 2);
}

TEST_F(ArchiveTest, StampNowDatesTheMessage) {
    TNTime before;
    before.SetNow();
    const int i = archive.Add(0, TNString("1"), true, TNString("x"), TNString(), 4);
    TNTime after;
    after.SetNow();
    EXPECT_GE(archive[i].sentAt.Compare(before), 0);
    EXPECT_LE(archive[i].sentAt.Compare(after), 0);
}

TEST_F(ArchiveTest, OlderArchiveIsReadSavedAndLeftInPlace) {
    std::filesystem::create_directories(files.older.parent_path());
    // Only the older location holds an archive; Load reads it, writes the current file byte for
    // byte the same, and leaves the older file in place.
    const std::string older = ArchiveOfOneMessage(8, 7);
    testfiles::WriteAll(files.older, older);
    archive.Load();
    ASSERT_EQ(archive.count(), 1);
    EXPECT_EQ(archive.nextId, 8);
    EXPECT_EQ(archive[0].text.str(), "Ahoj");
    EXPECT_EQ(testfiles::ReadAll(files.current), older);
    EXPECT_EQ(testfiles::ReadAll(files.older), older);
}

TEST_F(ArchiveTest, NoArchiveAnywhereWritesNothing) {
    archive.Load();
    EXPECT_EQ(archive.count(), 0);
    // With no archive in either location, Load writes nothing and leaves the list empty.
    EXPECT_FALSE(std::filesystem::exists(files.current));
}

TEST_F(ArchiveTest, AForeignFileLeavesTheArchiveAndIsKeptBesideOnTheNextSave) {
    std::filesystem::create_directories(files.current.parent_path());
    // A valid header with a different magic; Load rejects it and leaves the one message already
    // added in memory.
    const std::string foreign =
        Bytes().Header("KalveraContacts", 1).Raw(std::string(12, '\0')).str();
    testfiles::WriteAll(files.current, foreign);
    AddAt(10, 0, "kept");
    archive.Load();
    ASSERT_EQ(archive.count(), 1);

    ASSERT_TRUE(archive.Save());
    // The save does not overwrite the foreign file without a trace: it keeps it beside the new
    // one, and the new file reloads with one message.
    testfiles::ExpectKeptBeside(files.current, foreign);
    EXPECT_EQ(Reloaded()->count(), 1);
}

TEST_F(ArchiveTest, AnAbsurdCountReadsOnlyWhatTheFileHolds) {
    std::filesystem::create_directories(files.current.parent_path());
    // The count claims 0xFFFFFFFF messages, but only one record follows; Load reads that one and
    // stops at the end of the file.
    testfiles::WriteAll(files.current, Bytes()
                                           .Header("KalveraSMSArchive", 1)
                                           .Number(0, 4)
                                           .Number(0xFFFFFFFF, 4)
                                           .Number(1, 4)
                                           .Number(0, 4)
                                           .Raw("\x07\x05\xDD\x07\x0E\x03\x09")
                                           .Number(0, 2)
                                           .Text("1", 8)
                                           .Number(4, 2)
                                           .Text("", 8)
                                           .Text("", 16)
                                           .str());
    archive.Load();
    EXPECT_EQ(archive.count(), 1);
}

TEST_F(ArchiveTest, WithoutAUserNothingIsWritten) {
    // Empty paths: Save returns false, and Load leaves the added message in memory.
    archive.SetFiles(TNArchiv::Files{});
    AddAt(10, 0, "x");
    EXPECT_FALSE(archive.Save());
    archive.Load();
    EXPECT_EQ(archive.count(), 1);
}

} // namespace
