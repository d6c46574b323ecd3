#include "storage/ProgramFiles.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A machine with a prefix (<temp>/usr) whose bin/ holds the program, the user's configuration
// folder and a system configuration folder; each case puts files where it says.
class ProgramFilesTest : public ::testing::Test {
protected:
    ProgramFilesTest() {
        roots.programFolder = temp / "usr/bin";
        roots.config = temp / "home/.config";
        roots.systemConfig = temp / "etc";
        fs::create_directories(roots.programFolder);
    }

    void Put(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }

    fs::path Shared() const { return temp / "usr/share/dorin"; }

    TempFolder temp;
    TNFolderRoots roots;
};

TEST_F(ProgramFilesTest, DataFilesAreFoundInTheBuildFolderAndUnderThePrefix) {
    struct Case {
        const char* name;
        bool besideProgram;
        bool underPrefix;
        bool expectBeside; // else under the prefix, when found at all
    };
    const Case cases[] = {
        {"build folder", true, false, true},
        {"installed", false, true, false},
        {"both: the copy beside the program wins", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temp.path() / "usr");
        fs::create_directories(roots.programFolder);
        if (c.besideProgram) {
            Put(roots.programFolder / "znaky.dat");
            Put(roots.programFolder / "Sounds/info.wav");
        }
        if (c.underPrefix) {
            Put(Shared() / "znaky.dat");
            Put(Shared() / "Sounds/info.wav");
        }
        const fs::path expected = c.expectBeside ? roots.programFolder : Shared();
        EXPECT_EQ(program_files::FindDataFile(roots, "znaky.dat"), expected / "znaky.dat");
        EXPECT_EQ(program_files::DataFolderHolding(roots, "Sounds"), expected);
    }
}

TEST_F(ProgramFilesTest, AMissingDataFileIsNotFoundAndLookedForBesideTheProgram) {
    Put(Shared() / "Sounds/info.wav"); // another file under the prefix does not count
    EXPECT_TRUE(program_files::FindDataFile(roots, "znaky.dat").empty());
    EXPECT_EQ(program_files::DataFolderHolding(roots, "znaky.dat"), roots.programFolder);

    // Without a known program folder nothing is looked for in the current directory.
    const fs::path start = fs::current_path();
    fs::current_path(roots.programFolder);
    Put(roots.programFolder / "znaky.dat");
    EXPECT_TRUE(program_files::FindDataFile(TNFolderRoots{}, "znaky.dat").empty());
    fs::current_path(start);
}

TEST_F(ProgramFilesTest, TheDeploymentFileBesideTheProgramThenTheUsersThenTheSystems) {
    const fs::path beside = roots.programFolder / "deployment.ini";
    const fs::path users = roots.config / "dorin/deployment.ini";
    const fs::path systems = roots.systemConfig / "dorin/deployment.ini";
    EXPECT_EQ(program_files::DeploymentFiles(roots),
              (std::vector<fs::path>{beside, users, systems}));

    EXPECT_TRUE(program_files::FindDeploymentFile(roots).empty()) << "none: compiled defaults";
    Put(systems);
    EXPECT_EQ(program_files::FindDeploymentFile(roots), systems);
    Put(users);
    EXPECT_EQ(program_files::FindDeploymentFile(roots), users);
    Put(beside);
    EXPECT_EQ(program_files::FindDeploymentFile(roots), beside);

    // A desktop that reports no configuration folder skips it.
    fs::remove(beside);
    roots.config.clear();
    EXPECT_EQ(program_files::FindDeploymentFile(roots), systems);
}

} // namespace
