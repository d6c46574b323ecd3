#include "addressbook/TNArchiv.h"
#include "addressbook/TNKontakty.h"

#include "TestFiles.h"
#include "core/TNCommon.h"
#include "storage/TNDirs.h"

#include <gtest/gtest.h>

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
    EXPECT_FALSE(contacts.Save()) << "nobody is signed in yet";
    EXPECT_FALSE(archive.Save());

    ASSERT_TRUE(dirs->ResolveUserPaths());
    contacts.SetFiles(*dirs);
    archive.SetFiles(*dirs);
    EXPECT_EQ(contacts.files().current, user / "contacts-dorin.dat");
    EXPECT_EQ(contacts.files().legacy, user / "contacts.dat");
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

} // namespace
