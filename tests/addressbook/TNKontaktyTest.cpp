/*
 * Checks the contact store TNKontakty against real files in a temporary folder. It covers the
 * exact bytes written in layout version 3, which fields survive a save and reload and which are
 * rebuilt, the conversion of versions 1 and 2, and files that are foreign or cut short. It also
 * covers the sorted visible list, deletion marks, capacity and lookups by phone and server id. The
 * fixture points one store at three paths, and Reloaded loads a second store from the same paths,
 * so it sees only what reached the disk. Expected bytes are built field by field with
 * testfiles::Bytes, so any change in field order or width shows as a mismatch.
 */
#include "addressbook/TNKontakty.h"

#include "TestFiles.h"
#include "core/TNCommon.h"
#include "core/Win1250.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testfiles::Bytes;

namespace {

// The three paths play different parts in the tests below. current is the file written by Save.
// legacy is an older file that is converted and then removed. oldest, in another folder, is
// converted but left where it is.
class ContactsTest : public ::testing::Test {
protected:
    ContactsTest() {
        files.current = folder / "user/contacts-dorin.dat";
        files.legacy = folder / "user/contacts.dat";
        files.oldest = folder / "Admin/Contacts/contacts.dat";
        contacts.SetFiles(files);
    }

    // A store of its own reading the same files.
    std::unique_ptr<TNKontakty> Reloaded(bool* needsUpload = nullptr) {
        // The new store holds no contacts of its own, so after Load everything in it came from the
        // files. Through upload, Load reports whether any contact it read still needs sending.
        auto other = std::make_unique<TNKontakty>(common);
        other->SetFiles(files);
        bool upload = false;
        other->Load(upload);
        if (needsUpload)
            *needsUpload = upload;
        return other;
    }

    // Returns names in visible-list order, mapping each row to a storage index through VisibleAt,
    // converted to UTF-8 so failures print readable text.
    std::vector<std::string> VisibleNames() const {
        std::vector<std::string> names;
        for (int row = 0; row < contacts.visibleCount(); ++row)
            names.push_back(ToUtf8(contacts[contacts.VisibleAt(row)].fullName.view()));
        return names;
    }

    TempFolder folder;
    TNCommon common;
    TNKontakty::Files files;
    // common is declared above this member, and members are built in declaration order, so common
    // is already constructed when the store receives it.
    TNKontakty contacts{common};
};

// The test never sets modified, yet the record's modified byte is expected to be 1, so a contact
// created by Add starts out modified. The gate 2 stored in the phone's itemInfo is written as the
// 2-byte number after the phone text.
TEST_F(ContactsTest, NewContactIsWrittenInTheVersionThreeLayout) {
    const int i = contacts.Add(TNString("Jan"));
    contacts[i].phone().Assign("123456789");
    contacts[i].itemInfo[TNKontakt::kPhoneItem] = 2;
    contacts.lastContactsSync = 0x01020304;
    ASSERT_TRUE(contacts.Save());

    // Layout: the 19-byte header, lastContactsSync, a zero word and the contact count 1, then the
    // record. Texts carry 8- or 16-bit length prefixes. A birthday that was never set is written
    // as 1 1 1980. The item list has count 2, and each item has a 4-byte id, a type byte, a name,
    // a value and a 2-byte number.
    const std::string expected = Bytes()
                                     .Header("KalveraContacts", 3)
                                     .Number(0x01020304, 4)
                                     .Number(0, 4)
                                     .Number(1, 4)
                                     // serverId, syncStamp, modified, deletePending, title
                                     .Number(0, 4)
                                     .Number(0, 4)
                                     .Number(1, 1)
                                     .Number(0, 1)
                                     .Number(0, 1)
                                     .Text("Jan", 8)
                                     .Text("", 8)
                                     .Number(0, 1)
                                     .Text("", 16)
                                     // groups, anniversaries, anniversary id and type, birthday
                                     .Number(0, 2)
                                     .Number(1, 2)
                                     .Number(0, 4)
                                     .Number(1, 1)
                                     .Date(1, 1, 1980)
                                     .Number(0, 1)
                                     // two items: phone with its gate, e-mail
                                     .Number(2, 2)
                                     .Number(0, 4)
                                     .Number(1, 1)
                                     .Text("", 8)
                                     .Text("123456789", 8)
                                     .Number(2, 2)
                                     .Number(0, 4)
                                     .Number(50, 1)
                                     .Text("", 8)
                                     .Text("", 8)
                                     .Number(0, 2)
                                     .str();
    EXPECT_EQ(testfiles::ReadAll(files.current), expected);
}

// Stored fields come back exactly as set. These include a serverId above the signed 32-bit range
// and a negative syncStamp, which exercise the width and sign of those fields. The counts, item
// types, item names and legacyNumber are not stored, so after a reload they show what the loader
// rebuilds: no groups, one anniversary, two items of phone and e-mail type, an empty name and 0.
TEST_F(ContactsTest, RoundTripKeepsStoredFieldsAndFixesTheOnesTheFileDoesNotKeep) {
    TNKontakt& c = contacts[contacts.Add(Cz("Čeněk Žluťoučký"))];
    c.serverId = 4000000000U;
    c.syncStamp = -5;
    c.modified = false;
    c.deletePending = true;
    c.title = 3;
    c.whoIsIt.Assign("kolega");
    c.showWhoIsIt = true;
    c.note.Assign(std::string(40000, 'n'));
    c.anniversaryId = 77;
    c.anniversaryType = 1;
    c.birthday.SetDate(29, 2, 2012);
    c.notify = true;
    c.itemId = {11, 12};
    c.phone().Assign("777888999");
    c.itemInfo = {4, 9};
    c.email().Assign("cenek@example.cz");
    // Not kept by the file.
    c.groupsCount = 5;
    c.anniversariesCount = 3;
    c.itemsCount = 7;
    c.itemType = {8, 9};
    c.itemName[0].Assign("mobil");
    c.legacyNumber = 42;
    // The copy is taken before saving, so the comparisons below do not read the same object they
    // check.
    const TNKontakt original = c;
    contacts.lastContactsSync = 1368000000;
    ASSERT_TRUE(contacts.Save());

    bool needsUpload = true;
    const auto loadedStore = Reloaded(&needsUpload);
    const TNKontakty& loaded = *loadedStore;
    EXPECT_FALSE(needsUpload) << "no contact is modified";
    EXPECT_EQ(loaded.lastContactsSync, 1368000000);
    ASSERT_EQ(loaded.count(), 1);
    const TNKontakt& r = loaded[0];
    EXPECT_EQ(r.serverId, original.serverId);
    EXPECT_EQ(r.syncStamp, -5);
    EXPECT_FALSE(r.modified);
    EXPECT_TRUE(r.deletePending);
    EXPECT_EQ(r.title, 3);
    EXPECT_EQ(r.fullName, original.fullName);
    EXPECT_EQ(r.whoIsIt, original.whoIsIt);
    EXPECT_TRUE(r.showWhoIsIt);
    EXPECT_EQ(r.note, original.note);
    EXPECT_EQ(r.anniversaryId, 77U);
    EXPECT_EQ(r.birthday.day, 29);
    EXPECT_EQ(r.birthday.month, 2);
    EXPECT_EQ(r.birthday.year, 2012);
    EXPECT_TRUE(r.notify);
    EXPECT_EQ(r.itemId, original.itemId);
    EXPECT_EQ(r.phone(), original.phone());
    EXPECT_EQ(r.email(), original.email());
    // gateId reads the phone item's info value, 4. The e-mail item's 9 is not kept and loads as 0.
    EXPECT_EQ(r.gateId(), 4);
    EXPECT_EQ(r.itemInfo[TNKontakt::kEmailItem], 0);
    EXPECT_EQ(r.groupsCount, 0);
    EXPECT_EQ(r.anniversariesCount, 1);
    EXPECT_EQ(r.itemsCount, 2);
    EXPECT_EQ(r.itemType[0], TNKontakt::kPhoneType);
    EXPECT_EQ(r.itemType[1], TNKontakt::kEmailType);
    EXPECT_EQ(r.itemName[0].length(), 0);
    EXPECT_EQ(r.legacyNumber, 0);
}

// Names have an 8-bit length prefix and notes a 16-bit one, so 300 and 70000 bytes are cut to 255
// and 65535. If the written prefix disagreed with the bytes that follow it, the second record
// would be read from the wrong place, and the checks on "Druhy" would catch that.
TEST_F(ContactsTest, TextsLongerThanTheirPrefixAreCutAndTheRecordsAfterThemStayIntact) {
    contacts[contacts.Add(TNString(std::string(300, 'x')))].note.Assign(std::string(70000, 'y'));
    contacts[contacts.Add(TNString("Druhy"))].phone().Assign("123");
    ASSERT_TRUE(contacts.Save());

    const auto loadedStore = Reloaded();
    const TNKontakty& loaded = *loadedStore;
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded[0].fullName.length(), 255);
    EXPECT_EQ(loaded[0].note.length(), 65535);
    EXPECT_EQ(loaded[1].fullName, TNString("Druhy"));
    EXPECT_EQ(loaded[1].phone(), TNString("123"));
}

TEST_F(ContactsTest, RemovedContactsAreNeitherCountedNorWritten) {
    contacts.Add(TNString("Ada"));
    contacts[contacts.Add(TNString("Bob"))].removed = true;
    contacts.Add(TNString("Cyril"));
    ASSERT_TRUE(contacts.Save());

    // The offset skips the 19-byte header and the two 4-byte numbers before the count, 2+15+2+8 =
    // 27 bytes. The count found there must be 2, not the 3 contacts held in memory.
    EXPECT_EQ(testfiles::ReadAll(files.current).substr(2 + 15 + 2 + 8, 4),
              Bytes().Number(2, 4).str());
    const auto loadedStore = Reloaded();
    const TNKontakty& loaded = *loadedStore;
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded[0].fullName, TNString("Ada"));
    EXPECT_EQ(loaded[1].fullName, TNString("Cyril"));
}

// Clearing modified on Ada is not enough, because Bob is still modified from Add. One modified
// contact in the file makes Load ask for an upload.
TEST_F(ContactsTest, ModifiedContactAsksForUpload) {
    contacts.Add(TNString("Ada"));
    contacts.Add(TNString("Bob"));
    contacts[0].modified = false;
    ASSERT_TRUE(contacts.Save());
    bool needsUpload = false;
    Reloaded(&needsUpload);
    EXPECT_TRUE(needsUpload);
}

// With empty Files, Save fails and Load reads nothing. Load also clears needsUpload, and the
// contact added in memory is kept.
TEST_F(ContactsTest, WithoutAUserNothingIsReadOrWritten) {
    contacts.SetFiles(TNKontakty::Files{});
    contacts.Add(TNString("Ada"));
    EXPECT_FALSE(contacts.Save());
    bool needsUpload = true;
    contacts.Load(needsUpload);
    EXPECT_FALSE(needsUpload);
    EXPECT_EQ(contacts.count(), 1) << "the store is left as it was";
}

// A version 4 header is not a layout this store reads. Load keeps the in-memory contact, does not
// fall back to converting the legacy file, and leaves that file in place. The next Save keeps an
// exact copy of the foreign bytes beside the newly written file.
TEST_F(ContactsTest, AForeignFileLeavesTheStoreAndIsKeptBesideOnTheNextSave) {
    std::filesystem::create_directories(files.current.parent_path());
    const std::string foreign =
        Bytes().Header("KalveraContacts", 4).Raw(std::string(12, '\0')).str();
    testfiles::WriteAll(files.current, foreign);
    testfiles::WriteAll(files.legacy, "must not be converted");
    contacts.Add(TNString("Ada"));

    bool needsUpload = true;
    contacts.Load(needsUpload);
    EXPECT_FALSE(needsUpload);
    ASSERT_EQ(contacts.count(), 1);
    EXPECT_TRUE(std::filesystem::exists(files.legacy));

    ASSERT_TRUE(contacts.Save());
    testfiles::ExpectKeptBeside(files.current, foreign);
    EXPECT_EQ(Reloaded()->count(), 1);
}

// Bytes of a "contacts.dat" of the first program's layouts (versions 1 and 2).
std::string OlderFile(int version, int declaredCount = 2) {
    Bytes b;
    // A version 1 or 2 file: the header, a 4-byte word and the declared record count, followed by
    // records in the older field order.
    b.Header("KalveraContacts", version).Number(0xAAAAAAAA, 4).Number(declaredCount, 4);
    b.Number(0xBBBBBBBB, 4);
    struct Row {
        const char* name;
        int day, month, year, notify, number;
        const char* text;
        int prefix;
        const char* phone;
        int gate;
        const char* email;
        const char* note;
    };
    const Row rows[] = {
        {"Jan Novák", 24, 12, 1975, 1, 314, "stará data", 0, "603123456", 2, "jan@example.cz",
         "poznámka"},
        {"Eva", 1, 1, 1980, 0, -1, "", 1, "", 0, "", ""},
    };
    for (const Row& r : rows) {
        // The name, the older text and the note are written as Windows-1250 bytes. Phone and
        // e-mail are plain ASCII and are written unchanged.
        b.Number(0xCCCCCCCC, 4).Text(ToWin1250(r.name), 8).Number(7, 1);
        b.Date(r.day, r.month, r.year).Number(static_cast<std::uint32_t>(r.notify), 1);
        // Only version 2 records carry this 4-byte number, which the loader keeps as legacyNumber.
        // In version 1 the notify byte is followed directly by the text with a 32-bit prefix.
        if (version == 2)
            b.Number(static_cast<std::uint32_t>(r.number), 4);
        b.Text(ToWin1250(r.text), 32).Number(static_cast<std::uint32_t>(r.prefix), 2);
        b.Text(r.phone, 8).Number(static_cast<std::uint32_t>(r.gate), 2).Text(r.email, 8);
        b.Text(ToWin1250(r.note), 16);
    }
    return b.str();
}

// The same checks apply to a freshly converted store and to its reload, which is passed as version
// 3. Converted contacts are marked modified and have serverId 0, so they count as not yet
// uploaded. prefixIndex and legacyNumber hold the older values only in memory and read as 0 after
// the version 3 round trip.
void ExpectConvertedRows(const TNKontakty& store, int version) {
    ASSERT_EQ(store.count(), 2);
    const TNKontakt& jan = store[0];
    EXPECT_EQ(jan.fullName, Cz("Jan Novák"));
    EXPECT_EQ(jan.title, 0);
    EXPECT_EQ(jan.birthday.day, 24);
    EXPECT_EQ(jan.birthday.month, 12);
    EXPECT_EQ(jan.birthday.year, 1975);
    EXPECT_TRUE(jan.notify);
    EXPECT_EQ(jan.phone(), TNString("603123456"));
    EXPECT_EQ(jan.gateId(), 2);
    EXPECT_EQ(jan.email(), TNString("jan@example.cz"));
    EXPECT_EQ(jan.note, Cz("poznámka"));
    EXPECT_TRUE(jan.modified);
    EXPECT_EQ(jan.serverId, 0U);
    EXPECT_EQ(store[1].fullName, TNString("Eva"));
    EXPECT_TRUE(store[1].modified);
    // Kept in memory from the older forms, never written.
    EXPECT_EQ(store[1].prefixIndex, version < 3 ? 1 : 0);
    EXPECT_EQ(store[1].legacyNumber, version == 2 ? -1 : 0);
}

// Each pass clears the folder first, so the previous version's converted current file cannot be
// loaded in place of the older file.
TEST_F(ContactsTest, OlderContactsFileIsConvertedSavedAndDeleted) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(files.legacy.parent_path());
        testfiles::WriteAll(files.legacy, OlderFile(version));

        TNKontakty store(common);
        store.SetFiles(files);
        bool needsUpload = false;
        store.Load(needsUpload);
        EXPECT_TRUE(needsUpload);
        ExpectConvertedRows(store, version);
        EXPECT_EQ(store[0].legacyText, Cz("stará data"));

        // Once converted, the legacy file is gone and the current file begins with a version 3
        // header, so a later Load reads that file and does not convert again.
        EXPECT_FALSE(std::filesystem::exists(files.legacy));
        EXPECT_EQ(testfiles::ReadAll(files.current).substr(0, 19),
                  Bytes().Header("KalveraContacts", 3).str());
        bool reloadUpload = false;
        const auto reloaded = Reloaded(&reloadUpload);
        ExpectConvertedRows(*reloaded, 3);
        // The saved contacts are still marked modified, so a reload before any upload still asks
        // for one.
        EXPECT_TRUE(reloadUpload);
        EXPECT_EQ((*reloaded)[0].legacyText.length(), 0) << "never written";
    }
}

// With no user file present, the oldest file is read and converted. The result is saved, but
// unlike the legacy file it is not deleted.
TEST_F(ContactsTest, OldestContactsFileIsConvertedAndLeftInPlace) {
    std::filesystem::create_directories(files.oldest.parent_path());
    testfiles::WriteAll(files.oldest, OlderFile(2));
    bool needsUpload = false;
    contacts.Load(needsUpload);
    EXPECT_TRUE(needsUpload);
    ExpectConvertedRows(contacts, 2);
    EXPECT_TRUE(std::filesystem::exists(files.oldest));
    EXPECT_EQ(Reloaded()->count(), 2);
}

// A legacy file whose magic is not recognised still ends the search. Nothing is loaded, the oldest
// file is not tried, no current file is written, and the legacy file stays.
TEST_F(ContactsTest, OldestFileIsNotTriedWhileAnOlderUserFileExists) {
    std::filesystem::create_directories(files.legacy.parent_path());
    std::filesystem::create_directories(files.oldest.parent_path());
    testfiles::WriteAll(files.legacy, Bytes().Header("SomethingElse", 2).str());
    testfiles::WriteAll(files.oldest, OlderFile(2));
    bool needsUpload = true;
    contacts.Load(needsUpload);
    EXPECT_FALSE(needsUpload);
    EXPECT_EQ(contacts.count(), 0);
    EXPECT_FALSE(std::filesystem::exists(files.current));
    EXPECT_TRUE(std::filesystem::exists(files.legacy));
}

// Removing the last three bytes damages the second record, so only Jan is converted. The damaged
// file is kept under an ".unreadable-" name instead of being deleted, and the one converted
// contact is saved and reloads.
TEST_F(ContactsTest, OlderFileCutShortIsConvertedAsFarAsItGoesAndKeptBeside) {
    std::filesystem::create_directories(files.legacy.parent_path());
    const std::string whole = OlderFile(2);
    testfiles::WriteAll(files.legacy, whole.substr(0, whole.size() - 3));
    bool needsUpload = false;
    contacts.Load(needsUpload);
    EXPECT_TRUE(needsUpload);
    ASSERT_EQ(contacts.count(), 1);
    EXPECT_EQ(contacts[0].fullName, Cz("Jan Novák"));
    EXPECT_FALSE(std::filesystem::exists(files.legacy));
    EXPECT_EQ(
        testfiles::FilesStartingWith(files.legacy.parent_path(), "contacts.dat.unreadable-").size(),
        1U);
    EXPECT_EQ(Reloaded()->count(), 1);
}

// A count of -1 is written as an unsigned 32-bit value and asks for billions of records. The
// reader stops at the end of the data and keeps the two whole records.
TEST_F(ContactsTest, AnAbsurdRecordCountReadsOnlyWhatTheFileHolds) {
    std::filesystem::create_directories(files.legacy.parent_path());
    testfiles::WriteAll(files.legacy, OlderFile(1, -1));
    bool needsUpload = false;
    contacts.Load(needsUpload);
    EXPECT_EQ(contacts.count(), 2);
}

// The collation file must exist for the order checks. Storage indexes 2 and 6 are both "Eva", and
// the phones "first" and "second" show that they stay in storage order, at visible rows 4 and 5.
TEST_F(ContactsTest, VisibleListIsInCzechOrderAndStable) {
    ASSERT_TRUE(std::filesystem::exists(DORIN_COLLATION_FILE));
    common.LoadCollation(DORIN_COLLATION_FILE);
    for (const char* name : {"Žaneta", "Adam", "Eva", "Čeněk", "Zdeněk", "Cyril", "Eva", "adam"})
        contacts.Add(Cz(name));
    contacts[2].phone().Assign("first");
    contacts[6].phone().Assign("second");
    contacts.BuildVisible(TNKontakty::kSortByName, false);
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"Adam", "adam", "Cyril", "Čeněk", "Eva",
                                                        "Eva", "Zdeněk", "Žaneta"}));
    EXPECT_EQ(contacts[contacts.VisibleAt(4)].phone(), TNString("first"));
    EXPECT_EQ(contacts[contacts.VisibleAt(5)].phone(), TNString("second"));
    EXPECT_EQ(contacts.appliedColumn(), 0);
    // Eight contacts give rows 0 to 7, so VisibleAt returns -1 for row 8 and for -1.
    EXPECT_EQ(contacts.VisibleAt(8), -1);
    EXPECT_EQ(contacts.VisibleAt(-1), -1);

    // Any other order is the storage order.
    contacts.BuildVisible(TNKontakty::kSortByName, true);
    EXPECT_EQ(VisibleNames().front(), "Žaneta");
    EXPECT_TRUE(contacts.appliedDescending());
}

// Of 60 names, every third (i = 0, 3, ..., 57) is Šárka, and each contact's syncStamp records its
// insertion order. The 40 Evas must come first with rising stamps, so a large tie group keeps its
// storage order.
TEST_F(ContactsTest, ManyEqualNamesKeepTheirStorageOrder) {
    common.LoadCollation(DORIN_COLLATION_FILE);
    for (int i = 0; i < 60; ++i)
        contacts[contacts.Add(Cz(i % 3 == 0 ? "Šárka" : "Eva"))].syncStamp = i;
    contacts.BuildVisible(TNKontakty::kSortByName, false);
    int previous = -1;
    for (int row = 0; row < 40; ++row) {
        const TNKontakt& c = contacts[contacts.VisibleAt(row)];
        EXPECT_EQ(c.fullName, TNString("Eva"));
        EXPECT_GT(c.syncStamp, previous);
        previous = c.syncStamp;
    }
    // Row 40 is the first Šárka, i = 0, and row 59 the last, i = 57.
    EXPECT_EQ(contacts[contacts.VisibleAt(40)].syncStamp, 0);
    EXPECT_EQ(contacts[contacts.VisibleAt(59)].syncStamp, 57);
}

// BuildVisible leaves out deletePending contacts, and ListedCount agrees with it. Removed contacts
// are left out as well.
TEST_F(ContactsTest, PendingAndRemovedContactsAreNotShownNorCounted) {
    contacts.Add(TNString("Ada"));
    contacts[contacts.Add(TNString("Bob"))].deletePending = true;
    contacts.Add(TNString("Cyril"));
    contacts.BuildVisible(0, false);
    EXPECT_EQ(contacts.visibleCount(), 2);
    EXPECT_EQ(contacts.ListedCount(), 2);
    contacts[0].removed = true;
    contacts.BuildVisible(0, false);
    EXPECT_EQ(VisibleNames(), std::vector<std::string>{"Cyril"});
}

// MarkForDeletion refuses indexes outside the store. For a valid index it sets deletePending and
// modified and clears removed. The contact disappears from the visible list but is still saved,
// and after a reload it still asks for an upload.
TEST_F(ContactsTest, ADeletionIsHiddenAtOnceAndWaitsForTheServiceAcrossARestart) {
    contacts.Add(TNString("Ada"));
    const int bob = contacts.Add(TNString("Bob"));
    contacts[bob].modified = false;
    contacts[bob].removed = true; // a stale flag must not hide the deletion from the service
    EXPECT_FALSE(contacts.MarkForDeletion(7));
    EXPECT_FALSE(contacts.MarkForDeletion(-1));
    ASSERT_TRUE(contacts.MarkForDeletion(bob));
    EXPECT_TRUE(contacts[bob].deletePending);
    EXPECT_TRUE(contacts[bob].modified);
    EXPECT_FALSE(contacts[bob].removed);
    contacts.BuildVisible(0, false);
    EXPECT_EQ(VisibleNames(), std::vector<std::string>{"Ada"});

    ASSERT_TRUE(contacts.Save());
    bool needsUpload = false;
    const auto reloaded = Reloaded(&needsUpload);
    ASSERT_EQ(reloaded->count(), 2);
    EXPECT_TRUE((*reloaded)[1].deletePending);
    EXPECT_TRUE((*reloaded)[1].modified);
    EXPECT_TRUE(needsUpload);
}

// MarkAllModified sets modified on every contact except removed ones, and a deletePending contact
// is marked too.
TEST_F(ContactsTest, MarkingAllForUploadLeavesRemovedContactsAlone) {
    for (const char* name : {"Ada", "Bob", "Cyril"})
        contacts[contacts.Add(TNString(name))].modified = false;
    contacts[1].removed = true;
    contacts[2].deletePending = true;
    contacts.MarkAllModified();
    EXPECT_TRUE(contacts[0].modified);
    EXPECT_FALSE(contacts[1].modified);
    EXPECT_TRUE(contacts[2].modified);
}

// Filling the store to kMaxContacts leaves no room. Marking one contact for deletion frees a slot,
// because HasRoom counts only listed contacts.
TEST_F(ContactsTest, CapacityCountsOnlyListedContacts) {
    for (int i = 0; i < TNKontakty::kMaxContacts; ++i)
        contacts.Add(TNString("x"));
    EXPECT_FALSE(contacts.HasRoom());
    contacts[500].deletePending = true;
    EXPECT_TRUE(contacts.HasRoom());
    EXPECT_EQ(TNKontakty::CapacityMessage(),
              Cz("Nelze přidat další kontakty do Adresáře!\nMaximální počet kontaktů je 1000.\n\n"
                 "Pokud Vám kapacita nestačí, kontaktujte, prosíme, naši technickou podporu."));
    EXPECT_EQ(TNKontakty::CapacityCaption(), Cz("Nelze přidat další kontakty"));
}

// FindByPhone looks for a whole-number match from storage index start onward and returns the first
// one found. "123456789" from 0 finds B at 1, from 2 finds C, and from 3 finds nothing. A shorter
// number or a differently prefixed one does not match, a negative start searches from 0, and
// deletePending or removed contacts never match.
TEST_F(ContactsTest, FindByPhoneMatchesExactlyFromTheStart) {
    contacts[contacts.Add(TNString("A"))].phone().Assign("+420123456789");
    contacts[contacts.Add(TNString("B"))].phone().Assign("123456789");
    contacts[contacts.Add(TNString("C"))].phone().Assign("123456789");
    contacts[contacts.Add(TNString("D"))].serverId = 99;
    // Deleted by the user, and gone at the service: nobody's number any more.
    const int deleted = contacts.Add(TNString("E"));
    contacts[deleted].phone().Assign("555000111");
    contacts.MarkForDeletion(deleted);
    const int removed = contacts.Add(TNString("F"));
    contacts[removed].phone().Assign("555000222");
    contacts[removed].removed = true;
    const struct {
        const char* number;
        int start;
        int expected;
    } cases[] = {
        {"123456789", 0, 1},     {"123456789", 2, 2},  {"123456789", 3, -1}, {"12345678", 0, -1},
        {"+420123456789", 0, 0}, {"123456789", -4, 1}, {"555000111", 0, -1}, {"555000222", 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contacts.FindByPhone(TNString(c.number), c.start), c.expected)
            << c.number << " from " << c.start;
    // FindByServerId returns the storage index of the contact with that server id, or -1 when
    // there is none.
    EXPECT_EQ(contacts.FindByServerId(99), 3);
    EXPECT_EQ(contacts.FindByServerId(98), -1);
}

} // namespace
