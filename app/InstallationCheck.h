#pragma once

#include "storage/TNDirs.h"

#include <filesystem>
#include <string>

// What the program finds of its installation at start: the shipped data files and the deployment
// file, looked up as the program itself looks them up. Started with "-check-installation", the
// client prints this once its sign-in window shows and ends, so that a package can be checked
// without a person at the screen.
struct InstallationCheck {
    static constexpr const char* kSwitch = "-check-installation";

    std::filesystem::path collationFile;  // empty: not found
    std::filesystem::path soundsFolder;   // empty: a sound file is missing
    std::filesystem::path deploymentFile; // empty: none, the compiled defaults hold

    static InstallationCheck Of(const TNFolderRoots& roots);
    // Every shipped data file was found.
    bool Complete() const { return !collationFile.empty() && !soundsFolder.empty(); }
    // One "name: path" line per item; "missing" or "none" for what was not found.
    std::string Report() const;
};
