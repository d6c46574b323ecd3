/*
 * Checks InstallationCheck against a program tree built in a temporary folder. With no data files,
 * the check is incomplete and reports each item missing. Once the collation table, every named
 * sound and the system deployment file are written, it is complete and reports their paths.
 * Removing a single sound makes it incomplete again.
 */
#include "app/InstallationCheck.h"

#include "app/TZvuk.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// An installation under <temp>/usr: what it finds, and the report that names what is missing.
TEST(InstallationCheck, ReportsWhatTheInstalledProgramFindsAndWhatIsMissing) {
    TempFolder temp;
    TNFolderRoots roots;
    roots.programFolder = temp / "usr/bin";
    roots.config = temp / "home/.config";
    roots.systemConfig = temp / "etc";
    // Of never receives this path, so the check must locate the shared folder from the roots
    // alone.
    const fs::path shared = temp / "usr/share/dorin";
    fs::create_directories(roots.programFolder);
    fs::create_directories(shared / "Sounds");
    const auto put = [](const fs::path& file) { std::ofstream(file) << "x"; };

    const InstallationCheck empty = InstallationCheck::Of(roots);
    EXPECT_FALSE(empty.Complete());
    EXPECT_EQ(empty.Report(), "collation: missing\nsounds: missing\ndeployment: none\n");

    put(shared / "znaky.dat");
    // Sounds with an empty file name are skipped, and the report names the Sounds folder rather
    // than each file.
    for (int sound = 0; sound < TZvuk::kSoundCount; ++sound)
        if (!TZvuk::SoundFile(sound).empty())
            put(shared / TZvuk::SoundFile(sound));
    fs::create_directories(roots.systemConfig / "dorin");
    put(roots.systemConfig / "dorin/deployment.ini");
    const InstallationCheck found = InstallationCheck::Of(roots);
    EXPECT_TRUE(found.Complete());
    EXPECT_EQ(found.Report(), "collation: " + (shared / "znaky.dat").string() +
                                  "\nsounds: " + (shared / "Sounds").string() + "\ndeployment: " +
                                  (temp / "etc/dorin/deployment.ini").string() + "\n");

    // One sound missing is a damaged installation.
    fs::remove(shared / TZvuk::SoundFile(TZvuk::kSent));
    EXPECT_FALSE(InstallationCheck::Of(roots).Complete());
}

} // namespace
