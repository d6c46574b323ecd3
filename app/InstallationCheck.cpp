/*
 * Checks the installation the way the program would find it. Of looks up the collation file, the
 * folder holding the sounds and the deployment file under the given roots; Report prints one line
 * for each.
 */
#include "app/InstallationCheck.h"

#include "app/TZvuk.h"
#include "core/TNCommon.h"
#include "storage/ProgramFiles.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

// True only when each sound with a file name is a regular file under the data folder. A sound
// whose name is empty is not checked, and a failed check counts as missing.
bool HoldsEverySound(const fs::path& dataFolder) {
    std::error_code error;
    for (int sound = 0; sound < TZvuk::kSoundCount; ++sound) {
        const fs::path file = TZvuk::SoundFile(sound);
        if (!file.empty() && !fs::is_regular_file(dataFolder / file, error))
            return false;
    }
    return true;
}

std::string Line(const char* name, const fs::path& path, const char* absent) {
    return std::string(name) + ": " + (path.empty() ? std::string(absent) : path.string()) + "\n";
}

} // namespace

InstallationCheck InstallationCheck::Of(const TNFolderRoots& roots) {
    InstallationCheck check;
    check.collationFile = program_files::FindDataFile(roots, TNCommon::kCollationFileName);
    const fs::path dataFolder = program_files::DataFolderHolding(roots, TZvuk::kSoundsFolder);
    // The sounds folder is recorded only when every sound is present, so one missing file leaves
    // it empty.
    if (HoldsEverySound(dataFolder))
        check.soundsFolder = dataFolder / TZvuk::kSoundsFolder;
    check.deploymentFile = program_files::FindDeploymentFile(roots);
    return check;
}

std::string InstallationCheck::Report() const {
    return Line("collation", collationFile, "missing") + Line("sounds", soundsFolder, "missing") +
           Line("deployment", deploymentFile, "none");
}
