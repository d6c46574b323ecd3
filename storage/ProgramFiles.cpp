/*
 * Lists the candidate places for shipped data files and for the deployment file, and picks the
 * first one that exists. Each candidate is built from roots the caller provides, and empty roots
 * are skipped.
 */
#include "storage/ProgramFiles.h"

#include <system_error>

namespace fs = std::filesystem;

namespace program_files {

namespace {

// An empty path counts as absent, and any filesystem error counts as not found.
bool Exists(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

// Unknown roots add no candidate, so nothing is looked for relative to the current directory.
void AddUnder(std::vector<fs::path>& candidates, const fs::path& base, const fs::path& rest) {
    if (!base.empty())
        candidates.push_back((base / rest).lexically_normal());
}

} // namespace

std::vector<fs::path> DataFolders(const TNFolderRoots& roots) {
    std::vector<fs::path> folders;
    // The program folder itself is searched first, then ../share/dorin beside it, normalized so
    // "bin/../share" becomes "share".
    if (!roots.programFolder.empty())
        folders.push_back(roots.programFolder);
    AddUnder(folders, roots.programFolder, fs::path("..") / "share" / kProgramName);
    return folders;
}

fs::path DataFolderHolding(const TNFolderRoots& roots, const fs::path& name) {
    const fs::path found = FindDataFile(roots, name);
    // With no match, the program folder is returned, so callers report a missing file there.
    return found.empty() ? roots.programFolder : found.parent_path();
}

fs::path FindDataFile(const TNFolderRoots& roots, const fs::path& name) {
    for (const fs::path& folder : DataFolders(roots))
        if (Exists(folder / name))
            return folder / name;
    return {};
}

std::vector<fs::path> DeploymentFiles(const TNFolderRoots& roots) {
    std::vector<fs::path> files;
    AddUnder(files, roots.programFolder, kDeploymentFileName);
    // The user and system configuration roots get a dorin subfolder, while the program folder
    // holds the file directly.
    AddUnder(files, roots.config, fs::path(kProgramName) / kDeploymentFileName);
    AddUnder(files, roots.systemConfig, fs::path(kProgramName) / kDeploymentFileName);
    return files;
}

fs::path FindDeploymentFile(const TNFolderRoots& roots) {
    for (const fs::path& file : DeploymentFiles(roots))
        if (Exists(file))
            return file;
    return {};
}

} // namespace program_files
