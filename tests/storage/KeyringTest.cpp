#include "platform/ProtectedData.h"
#include "platform/SecretStore.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNUsers.h"
#include "tests/net/ScopedVariable.h"
#include "tests/storage/RecordBytes.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/KeyringDesktop.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using recordbytes::Complemented;

namespace {

constexpr const char* kSetupMagic = "KalveraAppSetup";
const std::string kKeyringMarker("\x01KR1:", 5);
const std::string kFileMarker("\x01PD1:", 5);

// The users file and the settings file of one account, each with its remembered passwords.
class KeyringTest : public KeyringDesktopTest {
protected:
    void SetUp() override {
        platform::SetProtectionKeyFile(config / "Kalvera" / "protected-data.key");
        platform::SetKeyringAllowed(true);
        platform::SetKeyringFallbackListener([this] { ++notices; });
    }
    void TearDown() override { platform::SetKeyringFallbackListener({}); }

    void SaveAll() {
        TNUsers users;
        users.currentIndex = users.SetUser("jan@example.cz", "jan@example.cz", true, "Heslo123");
        ASSERT_TRUE(users.Save(usersFile));
        TNSetup setup{kSetupMagic, 1280, 1024};
        setup.SetText("Proxy_Pass", "proxyHeslo", TNSetupItem::kText8);
        setup.SetText("SMSmanagerPass", "smsHeslo", TNSetupItem::kText8);
        ASSERT_TRUE(setup.Save(settingsFile));
    }
    // Reads both files and writes them again, as a run of the program does.
    void LoadAndSaveAll() {
        TNUsers users;
        users.Load(usersFile);
        ASSERT_TRUE(users.Save(usersFile));
        TNSetup setup{kSetupMagic, 1280, 1024};
        setup.Load(settingsFile);
        ASSERT_TRUE(setup.Save(settingsFile));
    }
    struct Secrets {
        std::string account, proxy, smsManager;
        bool operator==(const Secrets&) const = default;
    };
    Secrets LoadAll() const {
        TNUsers users;
        users.Load(usersFile);
        TNSetup setup{kSetupMagic, 1280, 1024};
        setup.Load(settingsFile);
        return {users.count() > 0 ? users[0].savedPassword.str() : "", setup.GetText("Proxy_Pass"),
                setup.GetText("SMSmanagerPass")};
    }
    const Secrets kSaved{"Heslo123", "proxyHeslo", "smsHeslo"};

    // Where each file keeps its passwords: no password in clear, and the marker of one form.
    void ExpectFilesHold(const std::string& marker) const {
        for (const fs::path& file : {usersFile, settingsFile}) {
            SCOPED_TRACE(file.filename().string());
            // The files keep their texts complemented.
            const std::string bytes = TempFolder::ReadFile(file);
            for (const char* secret : {"Heslo123", "proxyHeslo", "smsHeslo"})
                EXPECT_EQ(bytes.find(Complemented(secret)), std::string::npos) << secret;
            EXPECT_NE(bytes.find(Complemented(marker)), std::string::npos);
            const std::string other = marker == kKeyringMarker ? kFileMarker : kKeyringMarker;
            EXPECT_EQ(bytes.find(Complemented(other)), std::string::npos);
        }
    }
    std::string UsersEntry() const { return usersFile.string() + "#jan@example.cz"; }
    std::string SettingsEntry(const char* key) const { return settingsFile.string() + "#" + key; }

    KeyringDesktop desktop;
    TempFolder config;
    TempFolder data;
    fs::path usersFile = data / "users-online.dat";
    fs::path settingsFile = data / "jan@example.cz" / "setup-dorin.dat";
    std::atomic<int> notices{0};
};

TEST_F(KeyringTest, AnUnlockedKeyringTakesThePasswordsAndTheFilesOnlySayWhere) {
    ASSERT_TRUE(desktop.busOk());
    ASSERT_TRUE(desktop.StartKeyring());
    SaveAll();
    ExpectFilesHold(kKeyringMarker);
    EXPECT_EQ(KeyringDesktop::Lookup(UsersEntry()), "Heslo123");
    EXPECT_EQ(KeyringDesktop::Lookup(SettingsEntry("Proxy_Pass")), "proxyHeslo");
    EXPECT_EQ(KeyringDesktop::Lookup(SettingsEntry("SMSmanagerPass")), "smsHeslo");
    EXPECT_EQ(LoadAll(), kSaved);

    // A password no longer remembered leaves the keyring too.
    TNUsers users;
    users.Load(usersFile);
    users.SetUser("jan@example.cz", "jan@example.cz", false, "");
    ASSERT_TRUE(users.Save(usersFile));
    EXPECT_EQ(KeyringDesktop::Lookup(UsersEntry()), "");
    EXPECT_EQ(LoadAll().account, "");
    EXPECT_EQ(notices, 0);
}

// Passwords kept in the file by an earlier version or a run without a keyring move into the
// keyring at the next save, and back into the file form in portable mode.
TEST_F(KeyringTest, MovingBetweenTheFileAndTheKeyringKeepsThePasswords) {
    ASSERT_TRUE(desktop.StartKeyring());
    platform::SetKeyringAllowed(false);
    SaveAll();
    ExpectFilesHold(kFileMarker);

    platform::SetKeyringAllowed(true);
    LoadAndSaveAll();
    ExpectFilesHold(kKeyringMarker);
    EXPECT_EQ(KeyringDesktop::Lookup(SettingsEntry("Proxy_Pass")), "proxyHeslo");
    EXPECT_EQ(LoadAll(), kSaved);

    platform::SetKeyringAllowed(false);
    LoadAndSaveAll();
    ExpectFilesHold(kFileMarker);
    EXPECT_EQ(LoadAll(), kSaved);
    EXPECT_EQ(notices, 0);
}

// A program on a portable disk keeps its passwords in its own files; back on the computer's disk
// they move into the keyring.
TEST_F(KeyringTest, APortableDiskKeepsThePasswordsInTheFileForm) {
    ASSERT_TRUE(desktop.StartKeyring());
    TempFolder installation;
    const TNFolderRoots roots = InstallationRoots(installation.path());
    std::ofstream(roots.programFolder / TNDirs::kPortableFlagFileName, std::ios::binary) << '\x01';
    TNDirs dirs(roots);
    ASSERT_TRUE(dirs.ReadPortableFlag());
    SaveAll();
    ExpectFilesHold(kFileMarker);

    ASSERT_TRUE(dirs.SwitchMode(false));
    LoadAndSaveAll();
    ExpectFilesHold(kKeyringMarker);
    EXPECT_EQ(LoadAll(), kSaved);
}

// A keyring gone from the desktop: what the program still holds goes to the file form; what it
// could not read stays pointed at the keyring, and is there again once the keyring is back.
TEST_F(KeyringTest, AKeyringThatGoesAwayLosesNothing) {
    ASSERT_TRUE(desktop.StartKeyring());
    SaveAll();
    TNUsers users;
    users.Load(usersFile);
    ASSERT_EQ(users[0].savedPassword.str(), "Heslo123");

    desktop.StopKeyring();
    const Secrets unread = LoadAll();
    EXPECT_EQ(unread, (Secrets{}));
    LoadAndSaveAll();
    ExpectFilesHold(kKeyringMarker);

    ASSERT_TRUE(desktop.StartKeyring());
    EXPECT_EQ(LoadAll(), kSaved);

    desktop.StopKeyring();
    ASSERT_TRUE(users.Save(usersFile));
    EXPECT_NE(TempFolder::ReadFile(usersFile).find(Complemented(kFileMarker)), std::string::npos);
    EXPECT_EQ(LoadAll().account, "Heslo123");
    // Nothing answers on the bus: a desktop without a keyring, which is no fault to report.
    EXPECT_EQ(notices, 0);
}

// No keyring on the desktop: the file form, as before there was one, and nothing to report.
TEST_F(KeyringTest, WithoutAKeyringThePasswordsStayInTheFileForm) {
    const struct {
        const char* name;
        bool bus;
    } cases[] = {{"no session bus", false}, {"a bus without a keyring", true}};
    ASSERT_TRUE(desktop.busOk());
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", c.bus ? address.c_str() : nullptr);
        SaveAll();
        ExpectFilesHold(kFileMarker);
        EXPECT_EQ(LoadAll(), kSaved);
    }
    EXPECT_EQ(notices, 0);
}

// A keyring that owns its name but never answers: the save and the read return after the bound,
// the passwords go to the file form, and the notice is given once. Last in this file, as the
// program asks such a keyring nothing more for the rest of the run.
TEST_F(KeyringTest, AKeyringThatDoesNotAnswerFallsBackWithTheNotice) {
    ASSERT_TRUE(desktop.StartKeyring());
    desktop.FreezeKeyring();
    SaveAll();
    ExpectFilesHold(kFileMarker);
    EXPECT_EQ(LoadAll(), kSaved);
    EXPECT_EQ(notices, 1);
}

} // namespace
