/*
 * Exercises the folder resolver against a fake machine built under a temporary folder. Local mode
 * puts each user's files under the data home; portable mode puts them under the mount root of the
 * disk holding the program; a flag file beside the program picks the mode. The tests follow the
 * order the class needs: folder and file names first, then a user key, then ResolveUserPaths, with
 * ReadPortableFlag and SwitchMode changing the mode in between. Static helpers for creating and
 * emptying folders, the temporary-folder hook into TNCommon and the error message for an
 * unwritable flag are checked as well.
 */
#include "storage/TNDirs.h"

#include "core/TNCommon.h"
#include "core/Win1250.h"
#include "platform/Messages.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fake machine: a data home, documents, desktop and configuration folder of the user, and a
// removable disk mounted at "usb" that holds the program in Apps/App.
class TNDirsTest : public ::testing::Test {
protected:
    // Only these three folders are made here. User folders, Update folders and the portable Users
    // folder that the tests later find on disk must therefore be created by the class itself.
    TNDirsTest() {
        for (const fs::path& folder : {roots.dataHome, roots.programFolder, roots.config})
            fs::create_directories(folder);
    }
    // The destructor body runs before the members are destroyed, so the working directory leaves
    // the temporary tree before that tree is removed. The error_code overload keeps the destructor
    // from throwing.
    ~TNDirsTest() override {
        std::error_code error;
        fs::current_path(startFolder, error);
    }

    // The program folder sits two levels below mountRoot, so portable paths land under temp/usb,
    // well apart from the home folders used in local mode.
    TNFolderRoots MakeRoots() const {
        TNFolderRoots made;
        made.dataHome = temp / "home/.local/share";
        made.documents = temp / "home/Documents";
        made.desktop = temp / "home/Desktop";
        made.programFolder = temp / "usb/Apps/App";
        made.mountRoot = temp / "usb";
        made.config = temp / "home/.config";
        return made;
    }

    // The directories of the identity block, as the main window gives them.
    void Name(TNDirs& target) const {
        // Folder names come first and file names second. The first folder name appears in every
        // path below; the second names the shared Update and installation-id folders.
        target.SetFolderNames("Kalvera", "Dorin");
        target.SetFileNames("setup-dorin.dat", "contacts-dorin.dat");
    }

    // Binary mode writes flag bytes such as '\0' exactly as given, with no newline translation.
    void WriteFlag(const std::string& bytes) const {
        std::ofstream(roots.programFolder / "portable.dat", std::ios::binary) << bytes;
    }

    // Member order matters. startFolder is captured before anything changes the directory, roots
    // is built from temp, and dirs from roots, each initialised after the one it uses.
    fs::path startFolder = fs::current_path();
    TempFolder temp;
    TNFolderRoots roots = MakeRoots();
    TNDirs dirs{roots};
    const std::string user = "jan@example.cz";
};

// Every per-user file sits in dataHome/<first name>/<user key>, which ResolveUserPaths creates.
// The users list and the older Admin files live one level up, and documents and desktop pass
// through from the roots unchanged.
TEST_F(TNDirsTest, LocalModeKeepsUserFilesUnderTheDataHome) {
    Name(dirs);
    dirs.SetUserKey(user);
    ASSERT_TRUE(dirs.ResolveUserPaths());
    const fs::path home = roots.dataHome / "Kalvera";
    const fs::path folder = home / user;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(dirs.userFolder(), folder);
    EXPECT_EQ(dirs.settingsFile(), folder / "setup-dorin.dat");
    EXPECT_EQ(dirs.contactsFile(), folder / "contacts-dorin.dat");
    EXPECT_EQ(dirs.archiveFile(), folder / "sms-archive.dat");
    EXPECT_EQ(dirs.userUpdateFolder(), folder / "Update");
    EXPECT_EQ(dirs.userTempFolder(), folder / "Temp");
    EXPECT_EQ(dirs.LogFilePath(), folder / "sms_log.txt");
    EXPECT_EQ(dirs.UsersFilePath(), home / "users-online.dat");
    EXPECT_EQ(dirs.legacyContactsFile(), folder / "contacts.dat");
    EXPECT_EQ(dirs.oldestContactsFile(), home / "Admin/Contacts/contacts.dat");
    EXPECT_EQ(dirs.oldArchiveFile(), home / "Admin/Mail/sms-archive.dat");
    EXPECT_EQ(dirs.documentsFolder(), roots.documents);
    EXPECT_EQ(dirs.desktopFolder(), roots.desktop);
}

// A fresh TNDirs reads the flag written beforehand. Portable users live in mountRoot/<first
// name>/Users/<key>, while the protection key file stays in the local configuration folder.
TEST_F(TNDirsTest, PortableModeKeepsUserFilesAtTheRootOfTheDiskThatHoldsTheProgram) {
    WriteFlag("\x01");
    TNDirs portable(roots);
    Name(portable);
    ASSERT_TRUE(portable.ReadPortableFlag());
    portable.SetUserKey(user);
    ASSERT_TRUE(portable.ResolveUserPaths());
    const fs::path users = roots.mountRoot / "Kalvera/Users";
    EXPECT_EQ(portable.settingsFile(), users / user / "setup-dorin.dat");
    EXPECT_EQ(portable.UsersFilePath(), users / "users-online.dat");
    EXPECT_TRUE(fs::is_directory(users / user));
    // The key of the protected values never travels with the disk.
    EXPECT_EQ(portable.protectionKeyFile(), roots.config / "Kalvera" / "protected-data.key");
}

// With mountRoot cleared, the class must find an existing folder. The rfind at position 0 is a
// starts-with check that it contains the program folder.
TEST_F(TNDirsTest, TheMountPointIsFoundWhenNotGiven) {
    TNFolderRoots system = roots;
    system.mountRoot.clear();
    TNDirs found(system);
    const fs::path mount = found.mountRoot();
    ASSERT_FALSE(mount.empty());
    EXPECT_TRUE(fs::is_directory(mount));
    EXPECT_EQ(roots.programFolder.string().rfind(mount.string(), 0), 0u)
        << mount << " does not hold " << roots.programFolder;
}

// Each case removes the flag and optionally rewrites it. Only a first byte of 1 counts, and
// trailing bytes are ignored. ReadPortableFlag also sets portableMode to what it returned.
TEST_F(TNDirsTest, OnlyAFlagByteOfOneMeansPortable) {
    struct Case {
        const char* name;
        std::string bytes;
        bool write;
        bool portable;
    };
    const Case cases[] = {{"missing", "", false, false},
                          {"empty", "", true, false},
                          {"zero", std::string(1, '\0'), true, false},
                          {"one", "\x01", true, true},
                          {"two", "\x02", true, false},
                          {"one then more", "\x01\x05", true, true}};
    for (const Case& c : cases) {
        fs::remove(roots.programFolder / "portable.dat");
        if (c.write)
            WriteFlag(c.bytes);
        EXPECT_EQ(dirs.ReadPortableFlag(), c.portable) << c.name;
        EXPECT_EQ(dirs.portableMode(), c.portable) << c.name;
    }
}

// Without SetUserKey every user path stays empty and the temporary folder cannot be resolved
// either.
TEST_F(TNDirsTest, WithoutASignedInUserNoUserPathExists) {
    Name(dirs);
    EXPECT_FALSE(dirs.ResolveUserPaths());
    EXPECT_TRUE(dirs.settingsFile().empty());
    EXPECT_TRUE(dirs.contactsFile().empty());
    EXPECT_TRUE(dirs.archiveFile().empty());
    EXPECT_TRUE(dirs.LogFilePath().empty());
    EXPECT_TRUE(dirs.legacyContactsFile().empty());
    EXPECT_FALSE(dirs.ResolveTempFolder());
}

// Dot names and keys holding a separator are refused, so the resolved folder always sits directly
// under the users folder.
TEST_F(TNDirsTest, AUserKeyCannotLeadOutOfTheUsersFolder) {
    Name(dirs);
    for (const char* key : {"..", ".", "../jan@example.cz", "a/b@example.cz"}) {
        dirs.SetUserKey(key);
        EXPECT_FALSE(dirs.ResolveUserPaths()) << key;
        EXPECT_TRUE(dirs.settingsFile().empty()) << key;
    }
}

// Without Name even paths that need no user fail, and 0 stands for an unreadable installation id.
TEST_F(TNDirsTest, WithoutTheIdentityNamesNoDataPathExists) {
    dirs.SetUserKey(user);
    EXPECT_FALSE(dirs.ResolveUserPaths());
    EXPECT_TRUE(dirs.UsersFilePath().empty());
    EXPECT_FALSE(dirs.ResolveSharedUpdateFolder());
    EXPECT_EQ(dirs.ReadInstallationId(), 0u);
    EXPECT_FALSE(dirs.WriteInstallationId(5));
}

// The shared Update folder is All Users/<second name>/Update, below the data home in local mode
// and below the portable Users folder after SwitchMode. It is created in both modes.
TEST_F(TNDirsTest, SharedUpdateFolderInBothModes) {
    Name(dirs);
    ASSERT_TRUE(dirs.ResolveSharedUpdateFolder());
    const fs::path local = roots.dataHome / "Kalvera/All Users/Dorin/Update";
    EXPECT_EQ(dirs.sharedUpdateFolder(), local);
    EXPECT_TRUE(fs::is_directory(local));

    ASSERT_TRUE(dirs.SwitchMode(true));
    ASSERT_TRUE(dirs.ResolveSharedUpdateFolder());
    const fs::path portable = roots.mountRoot / "Kalvera/Users/All Users/Dorin/Update";
    EXPECT_EQ(dirs.sharedUpdateFolder(), portable);
    EXPECT_TRUE(fs::is_directory(portable));
}

// The id is stored little-endian with no header: 0x12345678 becomes bytes 78 56 34 12. It stays in
// the local file after switching to portable, and a file of any other length than four bytes, here
// two, reads as 0.
TEST_F(TNDirsTest, InstallationIdIsFourBytesWithoutHeaderSharedByBothModes) {
    Name(dirs);
    EXPECT_EQ(dirs.ReadInstallationId(), 0u);
    ASSERT_TRUE(dirs.WriteInstallationId(0x12345678u));
    const fs::path file = roots.dataHome / "Kalvera/Dorin/instid.dat";
    EXPECT_EQ(TempFolder::ReadFile(file), "\x78\x56\x34\x12");
    ASSERT_TRUE(dirs.SwitchMode(true));
    EXPECT_EQ(dirs.ReadInstallationId(), 0x12345678u);

    std::ofstream(file, std::ios::binary) << "\x01\x02";
    EXPECT_EQ(dirs.ReadInstallationId(), 0u);
}

// The flag is written as a single byte, 1 or 0. The user paths are recomputed from the already set
// key on every switch, and files of the previous mode are left in place.
TEST_F(TNDirsTest, SwitchingModesWritesTheFlagAndMovesTheUserPaths) {
    Name(dirs);
    dirs.SetUserKey(user);
    ASSERT_TRUE(dirs.ResolveUserPaths());
    const fs::path local = dirs.settingsFile();
    std::ofstream(local) << "local settings";

    ASSERT_TRUE(dirs.SwitchMode(true));
    EXPECT_TRUE(dirs.portableMode());
    EXPECT_EQ(TempFolder::ReadFile(roots.programFolder / "portable.dat"), "\x01");
    EXPECT_EQ(dirs.settingsFile(), roots.mountRoot / "Kalvera/Users" / user / "setup-dorin.dat");
    EXPECT_TRUE(fs::exists(local)); // the old mode's files stay where they are

    ASSERT_TRUE(dirs.SwitchMode(false));
    EXPECT_FALSE(dirs.portableMode());
    EXPECT_EQ(TempFolder::ReadFile(roots.programFolder / "portable.dat"), std::string(1, '\0'));
    EXPECT_EQ(dirs.settingsFile(), local);
}

// SwitchMode resolves the user paths even on failure, so settingsFile is the local one. The
// message is compared in Windows-1250 by its start and end only, since the middle holds the folder
// path.
TEST_F(TNDirsTest, AFlagThatCannotBeWrittenLeavesLocalModeAndExplainsWhy) {
    // A program folder below a plain file cannot take the flag, whatever the user's rights.
    std::ofstream(temp / "file") << "x";
    TNFolderRoots broken = roots;
    broken.programFolder = temp / "file" / "App";
    TNDirs dirs2(broken);
    Name(dirs2);
    dirs2.SetUserKey(user);
    RecordedMessages messages;

    // A direct WritePortableFlag call fails without any message; only SwitchMode reports the
    // failure.
    EXPECT_FALSE(dirs2.WritePortableFlag(false));
    EXPECT_TRUE(messages.messages.empty());

    EXPECT_FALSE(dirs2.SwitchMode(true));
    EXPECT_FALSE(dirs2.portableMode());
    EXPECT_EQ(dirs2.settingsFile(), roots.dataHome / "Kalvera" / user / "setup-dorin.dat");
    ASSERT_EQ(messages.messages.size(), 1u);
    const platform::MessageRequest& message = messages.messages[0];
    EXPECT_EQ(message.title, "Chyba");
    EXPECT_EQ(message.icon, platform::MessageIcon::Error);
    const std::string start =
        ToWin1250("Do soubor \"portable.dat\" se nepodařilo zapsat informaci o nastavení!\nBuď "
                  "není tato instalace programu umístěna na flash disku nebo nemáte právo "
                  "zapisovat instalační složky ");
    EXPECT_EQ(message.text.substr(0, start.size()), start);
    EXPECT_TRUE(message.text.ends_with(ToWin1250(" nebo je disk plný.")));
}

// A directory under the flag's name makes the write fail. The switch is then refused, the mode
// stays portable and the settings path is unchanged.
TEST_F(TNDirsTest, LeavingPortableModeWithoutTheFlagKeepsTheDataWhereTheNextStartLooks) {
    Name(dirs);
    dirs.SetUserKey(user);
    ASSERT_TRUE(dirs.SwitchMode(true));
    const fs::path portableSettings = dirs.settingsFile();
    // A folder in the flag's place: no file can be written there.
    fs::remove(roots.programFolder / "portable.dat");
    fs::create_directory(roots.programFolder / "portable.dat");
    RecordedMessages messages;

    EXPECT_FALSE(dirs.SwitchMode(false));
    EXPECT_TRUE(dirs.portableMode());
    EXPECT_EQ(dirs.settingsFile(), portableSettings);
    ASSERT_EQ(messages.messages.size(), 1u);
    // The message names the program folder the flag belongs in.
    EXPECT_NE(messages.messages[0].text.find(roots.programFolder.string()), std::string::npos);
}

// Works in local mode too: it returns and creates mountRoot/<first name>/Users.
TEST_F(TNDirsTest, PortableFolderIsPrepared) {
    Name(dirs);
    const fs::path folder = dirs.PreparePortableFolder();
    EXPECT_EQ(folder, roots.mountRoot / "Kalvera/Users");
    EXPECT_TRUE(fs::is_directory(folder));
}

// Creating an existing folder again succeeds. A level below a plain file and an empty path both
// fail.
TEST_F(TNDirsTest, EnsureDirectoryCreatesEveryMissingLevel) {
    const fs::path deep = temp / "a/b/c/d";
    EXPECT_TRUE(TNDirs::EnsureDirectory(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(TNDirs::EnsureDirectory(deep));
    std::ofstream(temp / "plain") << "x";
    EXPECT_FALSE(TNDirs::EnsureDirectory(temp / "plain/below"));
    EXPECT_FALSE(TNDirs::EnsureDirectory({}));
}

// The argument checks come before any disk access. Paths shorter than two characters and empty
// patterns are refused, while a missing folder or a pattern matching nothing returns
// kNothingMatched and deletes nothing.
TEST_F(TNDirsTest, DeleteFolderContentsRefusesBadArgumentsAndMissingFolders) {
    EXPECT_EQ(TNDirs::DeleteFolderContents("", "*.*", true, true), TNDirs::kFolderTooShort);
    EXPECT_EQ(TNDirs::DeleteFolderContents("a", "*.*", true, true), TNDirs::kFolderTooShort);
    EXPECT_EQ(TNDirs::DeleteFolderContents(temp.path(), "", true, true), TNDirs::kEmptyPattern);
    EXPECT_EQ(TNDirs::DeleteFolderContents(temp / "missing", "*.*", true, true),
              TNDirs::kNothingMatched);
    std::ofstream(temp / "keep.dat") << "x";
    EXPECT_EQ(TNDirs::DeleteFolderContents(temp.path(), "*.tmp", false, true),
              TNDirs::kNothingMatched);
    EXPECT_TRUE(fs::exists(temp / "keep.dat"));
}

// "*.*" matches names without a dot such as README. With recursion and folder removal the whole
// tree goes, and even an already empty folder counts as kDeleted.
TEST_F(TNDirsTest, DeleteFolderContentsEmptiesAndRemovesAFolderTree) {
    const fs::path update = temp / "Update";
    fs::create_directories(update / "Sounds/deep");
    std::ofstream(update / "update.dat") << "x";
    std::ofstream(update / "README") << "x";
    std::ofstream(update / "Sounds/info.wav") << "x";
    std::ofstream(update / "Sounds/deep/x.bin") << "x";
    EXPECT_EQ(TNDirs::DeleteFolderContents(update, "*.*", true, true), TNDirs::kDeleted);
    EXPECT_FALSE(fs::exists(update));
    // An empty folder still matches, as "." always did.
    fs::create_directories(update);
    EXPECT_EQ(TNDirs::DeleteFolderContents(update, "*.*", true, true), TNDirs::kDeleted);
    EXPECT_FALSE(fs::exists(update));
}

// Without recursion only matching top-level files go. Asking to remove the folder still returns
// kDeleted even though the non-empty sub keeps the folder in place.
TEST_F(TNDirsTest, DeleteFolderContentsWithoutRecursionKeepsSubfolders) {
    const fs::path folder = temp / "Temp";
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "a.tmp") << "x";
    std::ofstream(folder / "b.txt") << "x";
    std::ofstream(folder / "sub/c.tmp") << "x";
    EXPECT_EQ(TNDirs::DeleteFolderContents(folder, "*.tmp", false, false), TNDirs::kDeleted);
    EXPECT_FALSE(fs::exists(folder / "a.tmp"));
    EXPECT_TRUE(fs::exists(folder / "b.txt"));
    EXPECT_TRUE(fs::exists(folder / "sub/c.tmp"));
    EXPECT_EQ(TNDirs::DeleteFolderContents(folder, "*.*", false, true), TNDirs::kDeleted);
    EXPECT_TRUE(fs::exists(folder / "sub/c.tmp")); // the folder could not go while sub remains
}

// The link inside the folder is removed as a link; the folder it points to and its file remain.
TEST_F(TNDirsTest, DeleteFolderContentsRemovesLinksButNeverWhatTheyPointAt) {
    const fs::path outside = temp / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "precious.txt") << "x";
    const fs::path folder = temp / "Update";
    fs::create_directories(folder);
    fs::create_directory_symlink(outside, folder / "link");
    EXPECT_EQ(TNDirs::DeleteFolderContents(folder, "*.*", true, true), TNDirs::kDeleted);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
}

TEST_F(TNDirsTest, TemporaryFilesGoIntoTheUsersTempFolder) {
    Name(dirs);
    TNCommon common;
    dirs.RegisterTempFolderProvider(common);
    {
        RecordedMessages messages;
        common.MakeTempFileName("web");
        EXPECT_EQ(messages.messages.size(), 1u); // nobody signed in: no temporary folder
    }
    dirs.SetUserKey(user);
    ASSERT_TRUE(dirs.ResolveUserPaths());
    RecordedMessages messages;
    const std::string name = common.MakeTempFileName("web");
    const std::string folder = (roots.dataHome / "Kalvera" / user / "Temp").string() + "/web_";
    EXPECT_EQ(name.substr(0, folder.size()), folder);
    EXPECT_TRUE(name.ends_with(".tmp"));
    EXPECT_TRUE(fs::is_directory(dirs.tempFolder()));
    EXPECT_TRUE(messages.messages.empty());
}

// After the registering TNDirs is destroyed, the name starts directly with "web_", with no folder
// before it, and one message is shown.
TEST_F(TNDirsTest, TheTemporaryFolderProviderDoesNotOutliveTheFolders) {
    TNCommon common;
    {
        TNDirs gone(roots);
        Name(gone);
        gone.SetUserKey(user);
        gone.ResolveUserPaths();
        gone.RegisterTempFolderProvider(common);
    }
    RecordedMessages messages;
    EXPECT_EQ(common.MakeTempFileName("web").substr(0, 4), "web_");
    EXPECT_EQ(messages.messages.size(), 1u);
}

// The fixture destructor puts the working directory back afterwards.
TEST_F(TNDirsTest, GoToProgramFolderMakesItTheCurrentDirectory) {
    ASSERT_TRUE(dirs.GoToProgramFolder());
    EXPECT_EQ(fs::current_path(), roots.programFolder);
}

// The folder may be empty on a machine without one, so its form is checked only when present.
TEST(TNDiskoveSlozky, UserAppDataEndsWithASeparator) {
    const std::string folder = TNDiskoveSlozky::UserAppData();
    if (!folder.empty()) {
        EXPECT_EQ(folder.back(), '/');
        EXPECT_TRUE(fs::path(folder).is_absolute());
    }
}

} // namespace
