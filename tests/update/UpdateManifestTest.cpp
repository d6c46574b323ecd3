/*
 * Tests the update manifest checks: which file names and folders are accepted, how a manifest is
 * parsed for one expected version, and that signature checks refuse malformed input. A manifest,
 * as these tests write it, is a header line, a version line and tab-separated file lines of hash,
 * size, folder and name, each ending in a newline. The "?" folder stands for the program folder
 * itself.
 */
#include "update/UpdateManifest.h"

#include <gtest/gtest.h>

namespace {

using update::ParseManifest;

// 64 lowercase hex characters; the same length in uppercase is refused further down.
const std::string kHash(64, 'a');

TEST(UpdateManifestTest, OnlyNamesAndFoldersThatStayInsideTheProgramFolderAreSafe) {
    for (const char* name : {"dorin", "info.wav", "a-b_c.1"})
        EXPECT_TRUE(update::SafeName(name)) << name;
    // Refused are an empty name, a leading dot, any separator, a drive colon, an absolute path and
    // a space.
    for (const char* name : {"", ".hidden", "..", "../x", "a/b", "a\\b", "C:x", "/etc", "a b"})
        EXPECT_FALSE(update::SafeName(name)) << name;
    for (const char* folder : {"?", "Sounds", "Sounds\\Cz"})
        EXPECT_TRUE(update::SafeFolder(folder)) << folder;
    // Refused are empty and absolute folders, a parent step at any level, a drive, an empty part
    // between or after backslashes, and a forward slash.
    for (const char* folder : {"", "/tmp", "..", "Sounds\\..", "C:\\x", "a\\\\b", "a\\", "a/b"})
        EXPECT_FALSE(update::SafeFolder(folder)) << folder;
}

TEST(UpdateManifestTest, AManifestGivesItsFilesOnlyWhenWholeAndForTheVersion) {
    const std::string good = "DorinUpdate 1\nversion\t410\nfile\t" + kHash +
                             "\t600000\t?\tdorin\nfile\t" + kHash + "\t5\tSounds\\Cz\tinfo.wav\n";
    const auto files = ParseManifest(good, 410);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ((*files)[0].size, 600000);
    EXPECT_EQ((*files)[1].folder, "Sounds\\Cz");
    // Each list holds the files' names or folders in manifest order, each followed by ';'.
    EXPECT_EQ(update::FileListOf(*files), "dorin;info.wav;");
    EXPECT_EQ(update::FolderListOf(*files), "?;Sounds\\Cz;");

    const std::string line = "file\t" + kHash + "\t5\t?\tx\n";
    // Each manifest differs from a valid one by a single fault, so each fault alone is enough for
    // refusal.
    const std::string refused[] = {
        good.substr(0, good.size() - 1),        // last line not ended
        "DorinUpdate 2\nversion\t410\n" + line, // unknown form
        "DorinUpdate 1\nversion\t410\n",        // no file
        "DorinUpdate 1\nversion\t410\nfile\t" + kHash + "\t-5\t?\tx\n",
        "DorinUpdate 1\nversion\t410\nfile\t" + std::string(64, 'A') + "\t5\t?\tx\n",
        "DorinUpdate 1\nversion\t410\nfile\t" + kHash + "\t5\t?\t../x\n",
        "DorinUpdate 1\nversion\t410\nfile\t" + kHash + "\t5\t/tmp\tx\n",
        "DorinUpdate 1\nversion\t410\n" + line + line, // one name twice
        "DorinUpdate 1\nversion\t410\nfile\t" + kHash + "\t5\t?\tx\textra\n",
    };
    for (const std::string& manifest : refused)
        EXPECT_FALSE(ParseManifest(manifest, 410)) << manifest;
    // A whole manifest is still refused when its version differs from the one asked for.
    EXPECT_FALSE(ParseManifest(good, 411));
}

TEST(UpdateManifestTest, ASignatureOrKeyOfAnotherFormNeverVerifies) {
    EXPECT_FALSE(update::SignatureValid("", "m", std::string(128, '0')));
    EXPECT_FALSE(update::SignatureValid(std::string(64, '0'), "m", ""));
    // Input that is not hex fails even at the lengths the other cases use.
    EXPECT_FALSE(update::SignatureValid(std::string(64, 'g'), "m", std::string(128, '0')));
    EXPECT_FALSE(update::SignatureValid(std::string(64, '0'), "m", std::string(128, '0')));
}

} // namespace
