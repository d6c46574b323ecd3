/*
 * Checks TNUsers, the list of accounts kept in users-online.dat. The tests cover how SetUser folds
 * the account key to lower case, the file layout Save writes, protected saved passwords, and what
 * Load does with foreign, cut or absurd files. The fixture sets a protection key file in its own
 * config folder and creates the Kalvera data folder. WriteUsersFile hand-writes a file of header,
 * current index, count and records built by Record, so Load can be fed old or damaged input.
 */
#include "storage/TNUsers.h"

#include "platform/ProtectedData.h"
#include "tests/storage/RecordBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace recordbytes;

namespace {

class TNUsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetProtectionKeyFile(config / "Kalvera" / "key");
        fs::create_directories(file.parent_path());
    }

    // A users file written by hand: header, current index, count, then the records as given.
    void WriteUsersFile(int current, int count, const std::string& records) const {
        // The index and count are written as four-byte unsigned values, so a test can write -1 or
        // a huge count.
        std::ofstream(file, std::ios::binary)
            << Header("KalveraUsersFile", 2) + U32(static_cast<std::uint32_t>(current)) +
                   U32(static_cast<std::uint32_t>(count)) + records;
    }
    static std::string Record(const std::string& name, const std::string& password,
                              bool autoLogin) {
        // A record is the key and the display name (given the same text here), then the password,
        // each with a one-byte length prefix, then one autoLogin byte.
        return Text(name, 1) + Text(name, 1) + Text(password, 1) +
               std::string(1, autoLogin ? '\x01' : '\0');
    }
    std::string FileBytes() const { return TempFolder::ReadFile(file); }

    TempFolder config;
    TempFolder data;
    fs::path file = data / "Kalvera" / "users-online.dat";
    TNUsers users;
};

TEST_F(TNUsersTest, AnAddressTypedInAnotherCaseIsTheSameAccountInLowerCase) {
    EXPECT_EQ(users.SetUser("Jan.Novak@Example.CZ", "Jan.Novak@Example.CZ", true, "heslo1"), 0);
    // The same key in another case updates index 0: the display name, autoLogin and password all
    // take this later call's values.
    EXPECT_EQ(users.SetUser("jan.novak@example.cz", "jan.novak@example.cz", false, ""), 0);
    ASSERT_EQ(users.count(), 1);
    EXPECT_EQ(users[0].userKey.str(), "jan.novak@example.cz");
    EXPECT_EQ(users[0].displayName.str(), "jan.novak@example.cz");
    EXPECT_FALSE(users[0].autoLogin);
    EXPECT_EQ(users[0].savedPassword.str(), "");
    EXPECT_EQ(users.FindByKey("JAN.NOVAK@EXAMPLE.cz"), 0);
    EXPECT_EQ(users.FindByKey("jan@example.cz"), -1);
    // Only ASCII letters change case: Windows-1250 capitals stay as they are.
    users.SetUser("\xC8"
                  "EK@example.cz",
                  "\xC8"
                  "EK@example.cz",
                  true, "");
    // 0xC8 stays as it is, only EK is lowered, and the lower-case 0xE8 form is not found.
    EXPECT_EQ(users[1].userKey.str(), "\xC8"
                                      "ek@example.cz");
    EXPECT_EQ(users.FindByKey("\xE8"
                              "ek@example.cz"),
              -1);
}

TEST_F(TNUsersTest, TheFileHoldsTheAccountsWithTheirPasswordProtected) {
    users.SetUser("a@example.cz", "a@example.cz", false, "");
    users.currentIndex = users.SetUser("Jan@Example.cz", "Jan@Example.cz", true, "tajneHeslo9");
    ASSERT_TRUE(users.Save(file));

    const std::string bytes = FileBytes();
    // Expected start: current index 1, count 2, the first record, then the second account's key
    // and name in lower case; the protected password follows, and the last byte is autoLogin 1.
    const std::string start = Header("KalveraUsersFile", 2) + U32(1) + U32(2) +
                              Record("a@example.cz", "", false) + Text("jan@example.cz", 1) +
                              Text("jan@example.cz", 1);
    EXPECT_EQ(bytes.substr(0, start.size()), start);
    EXPECT_EQ(bytes.back(), '\x01');
    EXPECT_FALSE(HoldsSecret(bytes, "tajneHeslo9"));

    TNUsers reloaded;
    ASSERT_TRUE(reloaded.Load(file));
    EXPECT_TRUE(reloaded.loaded);
    EXPECT_EQ(reloaded.currentIndex, 1);
    ASSERT_EQ(reloaded.count(), 2);
    EXPECT_EQ(reloaded[1].savedPassword.str(), "tajneHeslo9");
    EXPECT_TRUE(reloaded[1].autoLogin);
    EXPECT_EQ(reloaded[0].savedPassword.str(), "");
}

TEST_F(TNUsersTest, AfterSignOutTheAccountStaysWithoutPasswordOrAutomaticSignIn) {
    users.currentIndex = users.SetUser("jan@example.cz", "jan@example.cz", true, "heslo1");
    ASSERT_TRUE(users.Save(file));
    // Signing out clears the password and autoLogin but keeps the account and the current index;
    // the second Save rewrites the file to exactly this.
    TNUser& current = users[users.currentIndex];
    current.savedPassword.Clear();
    current.autoLogin = false;
    ASSERT_TRUE(users.Save(file));
    EXPECT_EQ(FileBytes(), Header("KalveraUsersFile", 2) + U32(0) + U32(1) +
                               Record("jan@example.cz", "", false));
}

TEST_F(TNUsersTest, AnEmptyListLeavesAnExistingFileUntouched) {
    WriteUsersFile(0, 1, Record("jan@example.cz", "", true));
    const std::string before = FileBytes();
    // Saving an empty list fails, and it neither changes an existing file nor creates a new one.
    EXPECT_FALSE(users.Save(file));
    EXPECT_EQ(FileBytes(), before);
    EXPECT_FALSE(users.Save(data / "none.dat"));
    EXPECT_FALSE(fs::exists(data / "none.dat"));
}

TEST_F(TNUsersTest, APlainPasswordOfAnEarlierVersionIsReadAndWrittenBackProtected) {
    WriteUsersFile(0, 1, Record("jan@example.cz", "stareHeslo", true));
    ASSERT_TRUE(users.Load(file));
    EXPECT_EQ(users[0].savedPassword.str(), "stareHeslo");
    ASSERT_TRUE(users.Save(file));
    EXPECT_FALSE(HoldsSecret(FileBytes(), "stareHeslo"));
    TNUsers reloaded;
    ASSERT_TRUE(reloaded.Load(file));
    EXPECT_EQ(reloaded[0].savedPassword.str(), "stareHeslo");
}

TEST_F(TNUsersTest, APasswordThatCannotBeUnprotectedReadsAsEmpty) {
    std::string stored;
    ASSERT_TRUE(platform::Protect("heslo1", stored));
    std::string tampered = stored;
    // Changes the character at index 8 of the protected form to x or y, whichever differs from it.
    tampered[8] = tampered[8] == 'x' ? 'y' : 'x';
    WriteUsersFile(1, 2,
                   Record("a@example.cz", tampered, true) + Record("b@example.cz", stored, true));
    ASSERT_TRUE(users.Load(file));
    ASSERT_EQ(users.count(), 2);
    EXPECT_EQ(users[0].savedPassword.str(), "");
    EXPECT_EQ(users[1].savedPassword.str(), "heslo1");

    // Another computer has another key: the account is there, the password is typed again.
    TempFolder otherConfig;
    platform::SetProtectionKeyFile(otherConfig / "key");
    TNUsers elsewhere;
    ASSERT_TRUE(elsewhere.Load(file));
    EXPECT_EQ(elsewhere[1].userKey.str(), "b@example.cz");
    EXPECT_EQ(elsewhere[1].savedPassword.str(), "");
}

TEST_F(TNUsersTest, AForeignOrMissingFileLeavesTheListAsItWas) {
    users.SetUser("jan@example.cz", "jan@example.cz", true, "");
    EXPECT_FALSE(users.Load(data / "missing.dat"));
    std::ofstream(file, std::ios::binary) << Header("KalveraUsersFile", 1) + U32(0) + U32(0);
    // A version 1 header is refused like a missing file; the list built by SetUser and the loaded
    // flag stay as they were.
    EXPECT_FALSE(users.Load(file));
    EXPECT_FALSE(users.loaded);
    EXPECT_EQ(users.count(), 1);
}

TEST_F(TNUsersTest, AFileCutShortKeepsTheAccountsBeforeTheCutAndIsKeptBesideOnSave) {
    const std::string records = Record("a@example.cz", "", true) + Record("b@example.cz", "", true);
    // Three bytes off the end break the second record: the first account stays and currentIndex
    // falls to -1.
    WriteUsersFile(1, 2, records.substr(0, records.size() - 3));
    const std::string cut = FileBytes();
    EXPECT_FALSE(users.Load(file));
    ASSERT_EQ(users.count(), 1);
    EXPECT_EQ(users[0].userKey.str(), "a@example.cz");
    EXPECT_EQ(users.currentIndex, -1); // it pointed at the lost account

    // Save keeps the cut file byte for byte under users-online.dat.unreadable-.
    ASSERT_TRUE(users.Save(file));
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("users-online.dat.unreadable-"))
            kept += TempFolder::ReadFile(entry.path()) == cut ? 1 : 0;
    EXPECT_EQ(kept, 1);
}

TEST_F(TNUsersTest, AnAbsurdAccountCountReadsNothing) {
    // A count of 0x7FFFFFFF is refused before any record is read, so even the whole first record
    // is not added.
    WriteUsersFile(0, 0x7FFFFFFF, Record("a@example.cz", "", true));
    EXPECT_FALSE(users.Load(file));
    EXPECT_EQ(users.count(), 0);
}

} // namespace
