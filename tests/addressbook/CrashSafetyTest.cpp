// A file cut short at any byte (a crash of an older program, a full disk, a bad copy) must load
// without a crash and without a made-up record, and must survive beside the new file at the next
// save.
#include "addressbook/TNArchiv.h"
#include "addressbook/TNKontakty.h"

#include "TestFiles.h"
#include "core/TNCommon.h"
#include "core/Win1250.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each cut of `whole` is written to `file`; check(cut, completeRecords) loads and saves it.
// recordEnds[i] is the file size just after record i.
template <typename Check>
void ForEveryCut(const std::string& whole, const std::vector<std::size_t>& recordEnds,
                 const std::filesystem::path& file, Check check) {
    // Every proper prefix is tried, from the empty file to one byte short of the whole; the whole
    // file itself is never written here.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        std::size_t complete = 0;
        // complete counts the records that end at or before the cut; with recordEnds {50, 80, 120}
        // and a cut at 80, the loop stops at 2 because record 1 ends exactly there.
        while (complete < recordEnds.size() && recordEnds[complete] <= cut)
            ++complete;
        testfiles::WriteAll(file, std::string_view(whole).substr(0, cut));
        check(whole.substr(0, cut), static_cast<int>(complete));
        // Files named after the store file with a further suffix, the copies kept beside it, are
        // removed so that the next cut's ExpectKeptBeside sees only its own.
        for (const auto& kept :
             testfiles::FilesStartingWith(file.parent_path(), file.filename().string() + "."))
            std::filesystem::remove(kept);
        // An ASSERT failing inside check aborts only that lambda; this stops the loop at the first
        // such cut instead of repeating the failure for every byte.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// One flipped bit in a record count (contacts 4 to 0, archive 3 to 2) leaves whole records after
// the declared ones: the file is not complete, and the next save keeps it beside.
TEST(CrashSafetyTest, ARecordCountThatEndsBeforeTheFileKeepsTheFileBeside) {
    TempFolder folder;
    TNCommon common;
    const TNKontakty::Files contactFiles{folder / "contacts-dorin.dat", folder / "contacts.dat",
                                         folder / "oldest.dat"};
    const TNArchiv::Files archiveFiles{folder / "sms-archive.dat", folder / "older.dat"};
    {
        // The stores are built in a nested scope so that both files are written and closed before
        // they are damaged.
        TNKontakty contacts(common);
        contacts.SetFiles(contactFiles);
        for (const char* name : {"Adam", "Bára", "Cyril", "Dana"})
            contacts.Add(Cz(name));
        ASSERT_TRUE(contacts.Save());
        TNArchiv archive;
        archive.SetFiles(archiveFiles);
        for (int i = 0; i < 3; ++i)
            archive.Add(0, TNString("60000000" + std::to_string(i)), false, TNString("text"),
                        TNString(), 4);
        ASSERT_TRUE(archive.Save());
    }
    struct Case {
        std::filesystem::path file;
        std::string magic;
        // The count's byte lies countOffset bytes past the header.
        std::size_t countOffset; // after the header
        char damagedCount;
        // The lambda loads the damaged file, saves it and returns the number of records that were
        // loaded.
        std::function<int()> loadAndSave; // the records loaded; saves after loading
    };
    const std::vector<Case> cases{
        {contactFiles.current, TNKontakty::kMagic, 8, 0,
         [&] {
             TNKontakty store(common);
             store.SetFiles(contactFiles);
             bool needsUpload = false;
             store.Load(needsUpload);
             EXPECT_TRUE(store.Save());
             return store.count();
         }},
        {archiveFiles.current, TNArchiv::kMagic, 4, 2,
         [&] {
             TNArchiv store;
             store.SetFiles(archiveFiles);
             store.Load();
             EXPECT_TRUE(store.Save());
             return store.count();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        std::string bytes = testfiles::ReadAll(c.file);
        // The header is taken as two bytes, the magic text and two more bytes; one byte of the
        // count is overwritten there with damagedCount.
        bytes[2 + c.magic.size() + 2 + c.countOffset] = c.damagedCount;
        testfiles::WriteAll(c.file, bytes);
        // Only the declared records are loaded (0 contacts, 2 messages), even though whole records
        // follow them.
        EXPECT_EQ(c.loadAndSave(), c.damagedCount);
        // The file that was read incompletely must survive beside the new one after the save, byte
        // for byte as damaged.
        testfiles::ExpectKeptBeside(c.file, bytes);
    }
}

TEST(CrashSafetyTest, ContactsFileCutAtEveryByte) {
    TempFolder folder;
    TNCommon common;
    const TNKontakty::Files files{folder / "contacts-dorin.dat", folder / "contacts.dat",
                                  folder / "oldest.dat"};
    TNKontakty original(common);
    original.SetFiles(files);
    original.lastContactsSync = 123456;
    const char* names[] = {"Adam", "Čeněk Žluťoučký", "Eva"};
    std::vector<std::size_t> recordEnds;
    ASSERT_TRUE(original.Save());
    // Saved before any contact exists, so bodyStart is the size of a file with no records.
    const std::size_t bodyStart = std::filesystem::file_size(files.current);
    for (int i = 0; i < 3; ++i) {
        TNKontakt& c = original[original.Add(Cz(names[i]))];
        c.serverId = 100U + static_cast<std::uint32_t>(i);
        c.phone().Assign(std::to_string(600000000 + i).c_str());
        c.email().Assign(i == 1 ? "cenek@example.cz" : "");
        // Notes of 0, 7 and 14 characters give the records different lengths.
        c.note.Assign(std::string(static_cast<std::size_t>(i) * 7, 'p'));
        // Only the first contact is left unmodified, which drives the needsUpload check below.
        c.modified = i != 0;
        ASSERT_TRUE(original.Save());
        recordEnds.push_back(std::filesystem::file_size(files.current));
    }
    // The first record must add bytes, so that a cut between bodyStart and recordEnds[0] is a
    // partly written record.
    ASSERT_GT(recordEnds[0], bodyStart);
    const std::string whole = testfiles::ReadAll(files.current);

    ForEveryCut(whole, recordEnds, files.current, [&](const std::string& cut, int complete) {
        TNKontakty store(common);
        store.SetFiles(files);
        bool needsUpload = false;
        store.Load(needsUpload);
        ASSERT_EQ(store.count(), complete);
        for (int i = 0; i < complete; ++i) {
            EXPECT_EQ(store[i].serverId, original[i].serverId);
            EXPECT_EQ(store[i].fullName, original[i].fullName);
            EXPECT_EQ(store[i].phone(), original[i].phone());
            EXPECT_EQ(store[i].email(), original[i].email());
            EXPECT_EQ(store[i].note, original[i].note);
        }
        // needsUpload is expected only once record 1, the first marked as modified, has loaded
        // whole, that is when complete is 2 or 3.
        EXPECT_EQ(needsUpload, complete > 1);

        // A save after the cut must keep the cut file beside, and the new file must hold the
        // loaded records plus this one.
        store.Add(TNString("after the cut"));
        ASSERT_TRUE(store.Save());
        testfiles::ExpectKeptBeside(files.current, cut);
        TNKontakty reloaded(common);
        reloaded.SetFiles(files);
        reloaded.Load(needsUpload);
        EXPECT_EQ(reloaded.count(), complete + 1);
    });
}

TEST(CrashSafetyTest, ArchiveFileCutAtEveryByte) {
    TempFolder folder;
    const TNArchiv::Files files{folder / "sms-archive.dat", folder / "older.dat"};
    TNArchiv original;
    original.SetFiles(files);
    std::vector<std::size_t> recordEnds;
    const char* texts[] = {"Ahoj", "Dobrý den,\r\nžluťoučký kůň", ""};
    for (int i = 0; i < 3; ++i) {
        // withoutPrefix, gate and the presence of a name differ per message; only the second has a
        // name.
        original.Add(i, TNString(std::to_string(700000000 + i)), true, Cz(texts[i]),
                     i == 1 ? Cz("Čeněk") : TNString(), 4 + i);
        ASSERT_TRUE(original.Save());
        recordEnds.push_back(std::filesystem::file_size(files.current));
    }
    const std::string whole = testfiles::ReadAll(files.current);

    ForEveryCut(whole, recordEnds, files.current, [&](const std::string& cut, int complete) {
        TNArchiv store;
        store.SetFiles(files);
        store.Load();
        ASSERT_EQ(store.count(), complete);
        for (int i = 0; i < complete; ++i) {
            EXPECT_EQ(store[i].id, original[i].id);
            EXPECT_EQ(store[i].sentAt.Compare(original[i].sentAt), 0);
            EXPECT_EQ(store[i].withoutPrefix, original[i].withoutPrefix);
            EXPECT_EQ(store[i].number, original[i].number);
            EXPECT_EQ(store[i].gateId, original[i].gateId);
            EXPECT_EQ(store[i].name, original[i].name);
            EXPECT_EQ(store[i].text, original[i].text);
        }
        store.BuildView(TNArchiv::kSortByTime, false);
        // The view built from a partial load holds exactly the messages that loaded.
        EXPECT_EQ(store.viewCount(), complete);

        ASSERT_TRUE(store.Save());
        testfiles::ExpectKeptBeside(files.current, cut);
        TNArchiv reloaded;
        reloaded.SetFiles(files);
        reloaded.Load();
        // Nothing is added before saving, so the reload finds the same complete count.
        EXPECT_EQ(reloaded.count(), complete);
    });
}

} // namespace
