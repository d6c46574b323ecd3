/*
 * Checks that platform::Protect turns a value into marked text that does not hold it in clear,
 * under a key in the file named by SetProtectionKeyFile. Unprotect gives the value back, passes
 * unmarked text through, and yields empty on any failure. The first Protect creates the key file
 * with 32 bytes and owner-only access; a damaged key file is moved aside and replaced. The last
 * two tests check the Folders helpers.
 */
#include "platform/ProtectedData.h"
#include "platform/Folders.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class ProtectedDataTest : public ::testing::Test {
protected:
    // Each test points at a key file in its own fresh folder that does not exist yet, so the first
    // Protect creates it.
    void SetUp() override { platform::SetProtectionKeyFile(keyFile); }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string Protected(const std::string& plain) {
        std::string stored;
        EXPECT_TRUE(platform::Protect(plain, stored));
        return stored;
    }

    TempFolder config;
    // Declared after config, so config is built first and this path can be formed from it.
    fs::path keyFile = config / "Kalvera" / "protected-data.key";
};

TEST_F(ProtectedDataTest, AValueComesBackAndIsNeverStoredInClear) {
    // The non-ASCII bytes check that the value comes back byte for byte.
    const std::string plain = "Heslo s mezerou a \xE8\xF8 znaky";
    const std::string stored = Protected(plain);
    EXPECT_TRUE(platform::IsProtected(stored));
    EXPECT_EQ(stored.find("Heslo"), std::string::npos);
    EXPECT_EQ(stored.substr(0, 5), std::string("\x01PD1:"));
    // Fresh randomness every time: equal passwords do not give equal stored values.
    EXPECT_NE(Protected(plain), stored);
    std::string back;
    EXPECT_TRUE(platform::Unprotect(stored, back));
    EXPECT_EQ(back, plain);
}

TEST_F(ProtectedDataTest, TheKeyIsReadableByTheUserAlone) {
    Protected("x");
    struct stat info {};
    ASSERT_EQ(::stat(keyFile.c_str(), &info), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
}

TEST_F(ProtectedDataTest, PlainValuesOfEarlierVersionsPassThrough) {
    // back starts as "old" to show that Unprotect overwrites it.
    std::string back = "old";
    EXPECT_TRUE(platform::Unprotect("stareHeslo", back));
    EXPECT_EQ(back, "stareHeslo");
    EXPECT_FALSE(platform::IsProtected("stareHeslo"));
    std::string stored = "old";
    EXPECT_TRUE(platform::Protect("", stored));
    EXPECT_EQ(stored, "");
    EXPECT_TRUE(platform::Unprotect("", back));
    EXPECT_EQ(back, "");
}

TEST_F(ProtectedDataTest, AValueThatCannotBeOpenedReadsAsEmpty) {
    const std::string stored = Protected("tajne heslo");
    struct Case {
        const char* name;
        std::string value;
    };
    std::string flipped = stored;
    // Index 10 lies past the five-character marker, in the encoded part. Choosing between 'A' and
    // 'B' makes sure the character really changes.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    // Four base64 characters decode to three bytes, too few to hold a tag.
    const Case cases[] = {{"tampered", flipped},
                          {"cut", stored.substr(0, stored.size() - 4)},
                          {"not base64", stored.substr(0, 5) + "!!!!"},
                          {"marker only", stored.substr(0, 5)},
                          {"too short to hold a tag", stored.substr(0, 5) + "AAAA"}};
    for (const Case& c : cases) {
        // Starts as "x" so the test can see a failing Unprotect clear the output.
        std::string back = "x";
        EXPECT_FALSE(platform::Unprotect(c.value, back)) << c.name;
        EXPECT_EQ(back, "") << c.name;
    }
}

TEST_F(ProtectedDataTest, AnotherKeyCannotOpenTheValue) {
    const std::string stored = Protected("tajne heslo");
    TempFolder other;
    platform::SetProtectionKeyFile(other / "key");
    std::string back;
    EXPECT_FALSE(platform::Unprotect(stored, back));
    EXPECT_EQ(back, "");
    // Reading alone never creates a key.
    EXPECT_FALSE(fs::exists(other / "key"));
}

TEST_F(ProtectedDataTest, ADamagedKeyIsKeptBesideAndReplaced) {
    fs::create_directories(keyFile.parent_path());
    // A five-byte key instead of a 32-byte one makes the file damaged.
    std::ofstream(keyFile) << "short";
    const std::string stored = Protected("x");
    EXPECT_EQ(TempFolder::ReadFile(keyFile.string() + ".unreadable"), "short");
    EXPECT_EQ(fs::file_size(keyFile), 32u);
    std::string back;
    EXPECT_TRUE(platform::Unprotect(stored, back));
    EXPECT_EQ(back, "x");
}

TEST_F(ProtectedDataTest, WithoutAKeyFileNothingIsProtected) {
    // An empty key path makes Protect fail and clear whatever stored held.
    platform::SetProtectionKeyFile({});
    std::string stored = "x";
    EXPECT_FALSE(platform::Protect("heslo", stored));
    EXPECT_EQ(stored, "");
}

TEST(Folders, TheExecutableFolderHoldsThisTest) {
    const fs::path folder = platform::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::exists(folder / "protecteddata_tests"));
}

TEST(Folders, AMountPointHoldsEvenAPathNotCreatedYet) {
    TempFolder temp;
    const fs::path missing = temp / "not/yet/there";
    const fs::path mount = platform::MountPointOf(missing);
    ASSERT_FALSE(mount.empty());
    EXPECT_TRUE(fs::is_directory(mount));
    // rfind at position 0 tests that the mount point is a prefix of the missing path.
    EXPECT_EQ(missing.string().rfind(mount.string(), 0), 0u);
    EXPECT_EQ(platform::MountPointOf("/"), fs::path("/"));
}

} // namespace
