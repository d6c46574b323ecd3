#pragma once

#include "storage/TNDirs.h"

#include <filesystem>
#include <vector>

// Where the program finds the files it ships and the file that tells it where its service is.
// The one place that knows both layouts: the build folder, where everything lies next to the
// executable, and an installation under a prefix, where the executable is in <prefix>/bin and
// the data files in <prefix>/share/dorin.
namespace program_files {

// The name of the program's folders under share/, the user's configuration folder and /etc.
inline constexpr const char* kProgramName = "dorin";
inline constexpr const char* kDeploymentFileName = "deployment.ini";

// The folders that may hold the shipped data files (the collation table, the sounds), in the
// order they are searched: next to the executable, then ../share/dorin beside its folder.
std::vector<std::filesystem::path> DataFolders(const TNFolderRoots& roots);
// The first data folder that holds `name` (a file or a folder); the program folder when none
// does, so that a missing file is looked for and reported where the build folder keeps it.
std::filesystem::path DataFolderHolding(const TNFolderRoots& roots,
                                        const std::filesystem::path& name);
// The path of `name` in the first data folder that holds it; empty when none does.
std::filesystem::path FindDataFile(const TNFolderRoots& roots, const std::filesystem::path& name);

// The deployment files in the order they are searched: next to the executable, in the user's
// configuration folder (~/.config/dorin), then system-wide (/etc/dorin).
std::vector<std::filesystem::path> DeploymentFiles(const TNFolderRoots& roots);
// The first of them that exists; empty when there is none and the compiled defaults hold.
std::filesystem::path FindDeploymentFile(const TNFolderRoots& roots);

} // namespace program_files
