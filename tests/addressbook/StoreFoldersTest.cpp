/*
 * Checks that the contacts and archive stores take their file locations from a TNDirs built over
 * folder roots inside a temporary folder, and that every file and folder the program writes there
 * is readable by its owner alone. The fixture fixes the folder names, the file names and a user
 * key, but does not resolve the user paths; each test calls ResolveUserPaths itself, and the
 * stores' SetFiles must follow it. OwnerOnlyTest adds a known umask around each test so that modes
 * can be compared exactly.
 */
#include "addressbook/TNArchiv.h"
#include "addressbook/TNKontakty.h"

#include "TestFiles.h"
#include "core/TNCommon.h"
#include "core/TNFile.h"
#include "storage/SafeFile.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNUsers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class StoreFoldersTest : public ::testing::Test {
protected:
    StoreFoldersTest() {
        TNFolderRoots roots;
        roots.dataHome = temp / "home/.local/share";
        roots.programFolder = temp / "usb/Apps/App";
        roots.config = temp / "home/.config";
        dirs = std::make_unique<TNDirs>(roots);
        dirs->SetFolderNames("Kalvera", "Dorin");
        dirs->SetFileNames("setup-dorin.dat", "contacts-dorin.dat");
        dirs->SetUserKey("jan@example.cz");
        // The expected folders: the data home joined with the first folder name, then that folder
        // joined with the user key.
        brand = roots.dataHome / "Kalvera";
        user = brand / "jan@example.cz";
    }

    TempFolder temp;
    std::unique_ptr<TNDirs> dirs;
    fs::path brand;
    fs::path user;
};

TEST_F(StoreFoldersTest, StoresUseTheSignedInUsersFilesAndTheOlderLocations) {
    TNCommon common;
    TNKontakty contacts(common);
    TNArchiv archive;
    contacts.SetFiles(*dirs);
    archive.SetFiles(*dirs);
    // Before ResolveUserPaths the stores have no user folder to write into, so Save refuses.
    EXPECT_FALSE(contacts.Save()) << "nobody is signed in yet";
    EXPECT_FALSE(archive.Save());

    ASSERT_TRUE(dirs->ResolveUserPaths());
    // SetFiles is called again because each store keeps the paths it was given; the earlier call
    // happened before any user was resolved.
    contacts.SetFiles(*dirs);
    archive.SetFiles(*dirs);
    EXPECT_EQ(contacts.files().current, user / "contacts-dorin.dat");
    EXPECT_EQ(contacts.files().legacy, user / "contacts.dat");
    // The oldest contacts file and the older archive lie under the brand folder's Admin tree, not
    // under the user folder, so they can be found before any user has signed in.
    EXPECT_EQ(contacts.files().oldest, brand / "Admin/Contacts/contacts.dat");
    EXPECT_EQ(archive.files().current, user / "sms-archive.dat");
    EXPECT_EQ(archive.files().older, brand / "Admin/Mail/sms-archive.dat");

    contacts.Add(TNString("Ada"));
    archive.Add(0, TNString("123456789"), true, TNString("Ahoj"), TNString(), 4);
    EXPECT_TRUE(contacts.Save());
    EXPECT_TRUE(archive.Save());
    EXPECT_TRUE(fs::exists(user / "contacts-dorin.dat"));
    EXPECT_TRUE(fs::exists(user / "sms-archive.dat"));
}

// Under the usual umask 022 every other account could read the address book and the sent texts:
// the program's folders are created 0700 and its files written 0600, and a folder or file left
// with a wider mode by an older version is tightened at its next save.
class OwnerOnlyTest : public StoreFoldersTest {
protected:
    // Under 022, a plain create would leave folders at 0755 and files at 0644, so 0700 and 0600
    // can only come from the program itself; the destructor restores the previous mask for the
    // tests that follow.
    OwnerOnlyTest() : previousMask_(::umask(022)) {}
    ~OwnerOnlyTest() override { ::umask(previousMask_); }

    // As a number, so that a failure prints it readably.
    static unsigned ModeOf(const fs::path& path) {
        // Masking with perms::mask keeps only the permission bits, so the result compares directly
        // with 0700 or 0600.
        return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
    }

private:
    mode_t previousMask_;
};

constexpr unsigned kOwnerFolder = 0700;
constexpr unsigned kOwnerFile = 0600;

TEST_F(OwnerOnlyTest, EveryStoreOfTheUserIsReadableByTheUserAlone) {
    ASSERT_TRUE(dirs->ResolveUserPaths());
    TNCommon common;
    TNKontakty contacts(common);
    TNArchiv archive;
    contacts.SetFiles(*dirs);
    archive.SetFiles(*dirs);
    contacts.Add(TNString("Ada"));
    archive.Add(0, TNString("123456789"), true, TNString("Ahoj"), TNString(), 4);
    TNSetup setup("KalveraSetup", 800, 600);
    TNUsers users;
    // At least one account is added because TNUsers::Save returns false and writes nothing when
    // its list is empty.
    users.SetUser("jan", "jan@example.cz", false, "");
    ASSERT_TRUE(contacts.Save());
    ASSERT_TRUE(archive.Save());
    ASSERT_TRUE(setup.Save(dirs->settingsFile()));
    ASSERT_TRUE(users.Save(dirs->UsersFilePath()));
    // The log file goes through WriteFileSafely with three bytes, so it is held to the same 0600
    // rule as the stores.
    ASSERT_TRUE(WriteFileSafely(dirs->LogFilePath(),
                                [](TNFile& file) { return file.WriteBytes("log", 3); }));

    for (const fs::path& folder : {brand, user})
        EXPECT_EQ(ModeOf(folder), kOwnerFolder) << folder;
    for (const fs::path& file : {contacts.files().current, archive.files().current,
                                 dirs->settingsFile(), dirs->UsersFilePath(), dirs->LogFilePath()})
        EXPECT_EQ(ModeOf(file), kOwnerFile) << file;
}

TEST_F(OwnerOnlyTest, AnOlderVersionsOpenFolderAndFileAreTightenedAtTheNextSave) {
    // These steps reproduce an older version's layout: both folders at 0755 and an existing
    // contacts file at 0644 holding three bytes of junk.
    fs::create_directories(user);
    fs::permissions(brand, static_cast<fs::perms>(0755));
    fs::permissions(user, static_cast<fs::perms>(0755));
    testfiles::WriteAll(user / "contacts-dorin.dat", "old");
    fs::permissions(user / "contacts-dorin.dat", static_cast<fs::perms>(0644));
    ASSERT_TRUE(dirs->ResolveUserPaths());
    TNCommon common;
    TNKontakty contacts(common);
    contacts.SetFiles(*dirs);
    contacts.Add(TNString("Ada"));
    ASSERT_TRUE(contacts.Save());
    // Only the user folder and the contacts file are checked; the brand folder was also opened to
    // 0755, but its mode is not asserted here.
    EXPECT_EQ(ModeOf(user), kOwnerFolder);
    EXPECT_EQ(ModeOf(user / "contacts-dorin.dat"), kOwnerFile);
}

} // namespace
