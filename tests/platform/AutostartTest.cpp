// The start-up entry as a desktop entry file in the autostart folder.
#include "platform/Autostart.h"
#include "platform/Folders.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Counts entries without looking at them. directory_iterator throws if the folder is missing, so a
// count of zero also proves the folder itself was kept.
int FilesIn(const fs::path& folder) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

TEST(AutostartTest, EnablingTwiceLeavesOneEntryAndDisablingRemovesIt) {
    TempFolder folder;
    // The folder does not exist yet, so enabling must create it.
    const fs::path autostart = folder / "config/autostart"; // not there yet
    const platform::Autostart entry(autostart, "Kalvera SMS Virnel");
    // The file name is the display name with each space turned into '-', followed by ".desktop".
    EXPECT_EQ(entry.File(), autostart / "Kalvera-SMS-Virnel.desktop");

    ASSERT_TRUE(entry.Set(true, "/opt/kalvera/dorin", "-autorun"));
    // Enabling a second time rewrites the same file rather than adding another.
    ASSERT_TRUE(entry.Set(true, "/opt/kalvera/dorin", "-autorun"));
    EXPECT_EQ(FilesIn(autostart), 1);
    EXPECT_EQ(TempFolder::ReadFile(entry.File()),
              "[Desktop Entry]\nType=Application\nName=Kalvera SMS Virnel\n"
              "Exec=\"/opt/kalvera/dorin\" \"-autorun\"\nTerminal=false\n");
    EXPECT_TRUE(entry.Exists());

    ASSERT_TRUE(entry.Set(false, "/opt/kalvera/dorin", "-autorun"));
    EXPECT_FALSE(entry.Exists());
    EXPECT_EQ(FilesIn(autostart), 0);
    EXPECT_TRUE(entry.Set(false, "/opt/kalvera/dorin", "-autorun")) << "nothing to remove is fine";
}

// A path is one quoted argument; the characters the Exec key reserves are escaped, so a folder
// name can neither split the command nor expand into something else.
TEST(AutostartTest, TheExecLineQuotesAndEscapesThePath) {
    // Inside the quotes, $, `, " and backslash each get an escaping backslash, and each backslash
    // is then doubled again for the file. So $ appears as two backslashes before it, and one
    // backslash becomes four; % becomes %%. A path holding a line break, or an empty path, gives
    // an empty line.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/home/jan/SMS Virnel/dorin", R"("/home/jan/SMS Virnel/dorin" "-autorun")"},
        {"/home/jan/$HOME`id`/dorin", R"("/home/jan/\\$HOME\\`id\\`/dorin" "-autorun")"},
        {"/home/jan/\"q\"/dorin", R"("/home/jan/\\"q\\"/dorin" "-autorun")"},
        {"/home/jan/a\\b/dorin", R"("/home/jan/a\\\\b/dorin" "-autorun")"},
        {"/home/jan/100%/dorin", R"("/home/jan/100%%/dorin" "-autorun")"},
        {"/home/jan/line\nExec=rm/dorin", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::Autostart::ExecLine(c.path, "-autorun"), c.exec) << c.path;
}

TEST(AutostartTest, APathThatCannotBeWrittenLeavesNoEntry) {
    TempFolder folder;
    const platform::Autostart entry(folder.path(), "Kalvera SMS Virnel");
    ASSERT_TRUE(entry.Set(true, "/opt/kalvera/dorin", "-autorun"));
    // The failing Set removed the entry written just before, so no stale entry remains.
    EXPECT_FALSE(entry.Set(true, "/opt/line\nbreak/dorin", "-autorun"));
    EXPECT_FALSE(entry.Exists()) << "the old entry was removed and none written";

    // An empty folder gives an empty file path, and Set fails without writing anywhere.
    const platform::Autostart none({}, "Kalvera SMS Virnel");
    EXPECT_FALSE(none.Set(true, "/opt/kalvera/dorin", "-autorun"));
    EXPECT_TRUE(none.File().empty());
}

TEST(AutostartTest, TheFolderFollowsXdgConfigHome) {
    TempFolder folder;
    // The value is copied into before right away, because setenv may invalidate the pointer that
    // getenv returned.
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string before = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    // The folder is autostart under ConfigHome, which follows XDG_CONFIG_HOME. The variable is
    // restored right after, so later tests see the old environment.
    EXPECT_EQ(platform::Autostart::FolderIn(platform::ConfigHome()), folder / "autostart");
    if (saved != nullptr)
        ::setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    // An empty config home gives an empty folder rather than a relative "autostart" path.
    EXPECT_TRUE(platform::Autostart::FolderIn({}).empty());
}

} // namespace
