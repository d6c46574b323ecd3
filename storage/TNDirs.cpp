/*
 * Finds and creates the folders and files of the program from roots given once: the desktop
 * folders, the users folder (the data home locally, or "<mount root>/<brand>/Users" in portable
 * mode), the signed-in user's folder with its files, and the shared update folder. Folder and file
 * names are set first, then ResolveUserPaths builds the user's paths after sign-in; EndUserPaths
 * clears them again. Every path field is read and written under mutex_, and the "Locked" helpers
 * expect the caller to hold it. The portable mode comes from a one-byte flag file beside the
 * executable and also decides whether the desktop keyring may hold secrets. Small files (the flag,
 * the installation id) are written through WriteFileSafely.
 */
#include "storage/TNDirs.h"

#include "core/TNCommon.h"
#include "core/TNFile.h"
#include "core/Win1250.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/ProtectedData.h"
#include "platform/SecretStore.h"
#include "storage/SafeFile.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Subfolder names: "Users" is used only under the mount root in portable mode, and "All
// Users/<product>/Update" is the shared update folder.
constexpr const char* kUsersSubfolder = "Users";
constexpr const char* kAllUsersSubfolder = "All Users";
constexpr const char* kUpdateSubfolder = "Update";
constexpr const char* kTempSubfolder = "Temp";

// A user key names one folder inside the users folder and must not lead anywhere else.
bool IsPlainFolderName(const std::string& name) {
    // Refuses empty names, "." and "..", and any name holding a slash, a backslash or a NUL, so a
    // key such as "a/b" cannot climb out of the users folder.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

// An empty base stays empty: data whose folder is unknown is neither read nor written.
fs::path Under(const fs::path& base, const fs::path& rest) {
    return base.empty() ? fs::path() : base / rest;
}

std::string WithTrailingSeparator(const fs::path& folder) {
    // Empty stays empty, so a missing folder never turns into "/". "/data" becomes "/data/", and
    // "/data/" stays as it is.
    if (folder.empty())
        return {};
    std::string text = folder.string();
    if (text.back() != '/')
        text += '/';
    return text;
}

// The names of a folder that match the pattern; "." and ".." count as matches, as they did in the
// old folder listing, so an existing folder always matches "*.*".
bool ListMatches(const fs::path& folder, const std::string& glob, std::vector<fs::path>& matches) {
    // fnmatch without FNM_PERIOD lets "*" match ".", so an existing empty folder counts as matched
    // for "*" but not for "*.txt".
    bool matched = fnmatch(glob.c_str(), ".", 0) == 0 || fnmatch(glob.c_str(), "..", 0) == 0;
    std::error_code error;
    // The directory iterator never lists "." or ".."; they affect only the result. A listing error
    // ends the loop, and the matches found so far are kept.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (fnmatch(glob.c_str(), it->path().filename().c_str(), 0) == 0) {
            matches.push_back(it->path());
            matched = true;
        }
    }
    return matched;
}

} // namespace

// The mount root is left empty here, so the constructor derives it from the program folder.
TNFolderRoots TNFolderRoots::FromSystem() {
    TNFolderRoots roots;
    roots.dataHome = platform::UserDataHome();
    roots.documents = platform::DocumentsFolder();
    roots.desktop = platform::DesktopFolder();
    roots.home = platform::HomeFolder();
    roots.programFolder = platform::ExecutableFolder();
    roots.config = platform::ConfigHome();
    roots.systemConfig = platform::SystemConfigFolder();
    return roots;
}

std::string TNDiskoveSlozky::UserAppData() {
    return WithTrailingSeparator(platform::UserDataHome());
}

TNDirs::TNDirs(const TNFolderRoots& roots)
    : programFolder_(roots.programFolder), dataHome_(roots.dataHome),
      documentsFolder_(roots.documents), desktopFolder_(roots.desktop), homeFolder_(roots.home),
      mountRoot_(roots.mountRoot), configFolder_(roots.config) {
    // Only derived when the roots name no mount root and the program folder is known.
    if (mountRoot_.empty() && !programFolder_.empty())
        mountRoot_ = platform::MountPointOf(programFolder_);
}

void TNDirs::SetFolderNames(const std::string& brandFolder, const std::string& productFolder) {
    {
        std::lock_guard lock(mutex_);
        brandFolder_ = brandFolder;
        productFolder_ = productFolder;
    }
    // The lock is released first because protectionKeyFile takes the same non-recursive mutex.
    const fs::path keyFile = protectionKeyFile();
    if (!keyFile.empty())
        platform::SetProtectionKeyFile(keyFile);
}

void TNDirs::SetFileNames(const std::string& settingsFileName,
                          const std::string& contactsFileName) {
    std::lock_guard lock(mutex_);
    settingsFileName_ = settingsFileName;
    contactsFileName_ = contactsFileName;
}

void TNDirs::SetUserKey(const std::string& userKey) {
    std::lock_guard lock(mutex_);
    userKey_ = userKey;
}

bool TNDirs::GoToProgramFolder() {
    fs::path folder;
    {
        std::lock_guard lock(mutex_);
        // Asked for lazily when the roots gave no program folder; still empty means false.
        if (programFolder_.empty())
            programFolder_ = platform::ExecutableFolder();
        folder = programFolder_;
    }
    std::error_code error;
    if (folder.empty())
        return false;
    fs::current_path(folder, error);
    return !error;
}

fs::path TNDirs::PortableUsersFolderLocked() const {
    // Empty without a brand folder or a mount root, so portable paths stay unknown rather than
    // relative.
    if (brandFolder_.empty())
        return {};
    return Under(mountRoot_, fs::path(brandFolder_) / kUsersSubfolder);
}

fs::path TNDirs::UsersFolderLocked() const {
    if (portableMode_)
        return PortableUsersFolderLocked();
    if (brandFolder_.empty())
        return {};
    return Under(dataHome_, brandFolder_);
}

// For example, with user key "anna" and brand "Kalvera", the user folder is "<data
// home>/Kalvera/anna" locally. A key that is no plain folder name, or an unknown users folder,
// returns false before any path is changed.
bool TNDirs::ResolveUserPaths() {
    std::lock_guard lock(mutex_);
    const fs::path users = UsersFolderLocked();
    if (!IsPlainFolderName(userKey_) || users.empty())
        return false;
    userFolder_ = users / userKey_;
    // A store whose folder cannot be created skips its write; the paths are known all the same.
    EnsureDirectory(userFolder_);
    userUpdateFolder_ = userFolder_ / kUpdateSubfolder;
    userTempFolder_ = userFolder_ / kTempSubfolder;
    // Cleared so the temporary-folder provider resolves the new user's temporary folder on its
    // next use instead of handing out the previous one.
    tempFolder_.clear();
    settingsFile_ = settingsFileName_.empty() ? fs::path() : userFolder_ / settingsFileName_;
    contactsFile_ = contactsFileName_.empty() ? fs::path() : userFolder_ / contactsFileName_;
    archiveFile_ = userFolder_ / kArchiveFileName;
    return true;
}

void TNDirs::EndUserPaths() {
    std::lock_guard lock(mutex_);
    userKey_.clear();
    for (fs::path* path : {&userFolder_, &userUpdateFolder_, &userTempFolder_, &tempFolder_,
                           &settingsFile_, &contactsFile_, &archiveFile_})
        path->clear();
}

bool TNDirs::ResolveSharedUpdateFolder() {
    std::lock_guard lock(mutex_);
    if (brandFolder_.empty() || productFolder_.empty())
        return false;
    const fs::path shared = fs::path(kAllUsersSubfolder) / productFolder_ / kUpdateSubfolder;
    // Locally "<data home>/<brand>/All Users/<product>/Update"; in portable mode the same "All
    // Users/..." part under the portable users folder.
    sharedUpdateFolder_ = portableMode_ ? Under(PortableUsersFolderLocked(), shared)
                                        : Under(dataHome_, fs::path(brandFolder_) / shared);
    return EnsureDirectory(sharedUpdateFolder_);
}

bool TNDirs::ResolveTempFolder() {
    std::lock_guard lock(mutex_);
    // On failure tempFolder_ stays empty, so the provider tries again on its next call.
    if (userTempFolder_.empty() || !EnsureDirectory(userTempFolder_))
        return false;
    tempFolder_ = userTempFolder_;
    return true;
}

void TNDirs::RegisterTempFolderProvider(TNCommon& common) {
    // The provider holds only a weak pointer to self_, which dies with this object; after that
    // lock() fails and the provider returns empty text. The lambda calls the locking accessors and
    // never holds mutex_ itself.
    common.SetTempFolderProvider([self = std::weak_ptr<TNDirs*>(self_)] {
        const std::shared_ptr<TNDirs*> alive = self.lock();
        if (!alive)
            return std::string();
        TNDirs& dirs = **alive;
        if (dirs.tempFolder().empty())
            dirs.ResolveTempFolder();
        return WithTrailingSeparator(dirs.tempFolder());
    });
}

fs::path TNDirs::UsersFilePath() const {
    return Under(usersFolder(), kUsersFileName);
}

fs::path TNDirs::LogFilePath() const {
    return Under(userFolder(), kLogFileName);
}

// Returns false for an empty path. mkdir errors are ignored; the final is_directory check alone
// decides the result.
bool TNDirs::EnsureDirectory(const fs::path& path) {
    if (path.empty())
        return false;
    std::error_code error;
    if (!fs::is_directory(path, error)) {
        // Each missing level for the owner alone, whatever the umask lets others have.
        fs::path level;
        for (const fs::path& part : path) {
            level /= part;
            if (!fs::is_directory(level, error))
                ::mkdir(level.c_str(), 0700);
        }
    }
    if (!fs::is_directory(path, error))
        return false;
    // A folder left open by an older version is closed to others at its next use. A file system
    // without modes (a FAT disk) refuses or ignores this, which is no reason to stop.
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    // Acts only when group or others have any bit, and then sets exactly owner read, write and
    // execute (0700). An error here is ignored.
    if ((fs::status(path, error).permissions() & others) != fs::perms::none)
        fs::permissions(path, fs::perms::owner_all, error);
    return true;
}

int TNDirs::DeleteFolderContents(const fs::path& folder, const std::string& pattern, bool recurse,
                                 bool removeFolder) {
    // Paths shorter than two characters, such as "" or "/", are refused so the root can never be
    // emptied.
    if (folder.native().size() < 2)
        return kFolderTooShort;
    if (pattern.empty())
        return kEmptyPattern;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return kNothingMatched;
    // "*.*" meant every name to the old folder listing, with or without a dot.
    const std::string glob = pattern == "*.*" ? "*" : pattern;
    std::vector<fs::path> matches;
    if (!ListMatches(folder, glob, matches))
        return kNothingMatched;
    for (const fs::path& match : matches) {
        // A link is removed itself; its target, wherever it lies, is never touched.
        const bool isFolder = fs::is_directory(fs::symlink_status(match, error));
        if (!isFolder)
            fs::remove(match, error);
        else if (recurse)
            DeleteFolderContents(match, pattern, true, true);
    }
    if (removeFolder)
        fs::remove(folder, error);
    return kDeleted;
}

std::uint32_t TNDirs::ReadInstallationId() const {
    const fs::path path = installationIdFile();
    if (path.empty())
        return 0;
    TNFile file(path, TNFile::Mode::Read);
    if (!file.isOpen())
        return 0;
    // A read that leaves the file in a failed state gives 0, the same as a missing file.
    const std::uint32_t id = TNCommon::ReadUInt(4, file);
    return file.ok() ? id : 0;
}

bool TNDirs::WriteInstallationId(std::uint32_t id) const {
    const fs::path path = installationIdFile();
    // The parent folder must exist first, since WriteFileSafely puts its temporary file beside the
    // target.
    if (path.empty() || !EnsureDirectory(path.parent_path()))
        return false;
    return WriteFileSafely(path, [id](TNFile& file) { return TNCommon::WriteUInt(id, 4, file); });
}

bool TNDirs::ReadPortableFlag() {
    unsigned char flag = 0;
    const fs::path path = portableFlagFile();
    if (!path.empty()) {
        TNFile file(path, TNFile::Mode::Read);
        // A missing, empty or unreadable file means local mode, and so does any first byte other
        // than 1.
        if (!file.isOpen() || !file.ReadBytes(&flag, 1))
            flag = 0;
    }
    portableMode_ = flag == 1;
    KeepSecretsForMode();
    return portableMode_;
}

void TNDirs::KeepSecretsForMode() const {
    // A portable disk carries its secrets in its own files, to any computer it is taken to.
    platform::SetKeyringAllowed(!portableMode_);
}

bool TNDirs::WritePortableFlag(bool showErrors) {
    const unsigned char flag = portableMode_ ? 1 : 0;
    const fs::path path = portableFlagFile();
    // An unknown program folder gives false without trying to write.
    const bool written = !path.empty() && WriteFileSafely(path, [flag](TNFile& file) {
        return file.WriteBytes(&flag, 1);
    });
    if (!written && showErrors) {
        // The folder the flag belongs in, whatever the process's current directory is.
        const std::string current = programFolder().string();
        platform::ShowMessage(
            {"Chyba",
             ToWin1250("Do soubor \"portable.dat\" se nepodařilo zapsat informaci o nastavení!\n"
                       "Buď není tato instalace programu umístěna na flash disku nebo nemáte "
                       "právo zapisovat instalační složky ") +
                 ToWin1250(current) + ToWin1250(" nebo je disk plný."),
             platform::MessageIcon::Error, platform::MessageButtons::Ok});
    }
    return written;
}

bool TNDirs::SwitchMode(bool portable) {
    // The new mode is stored first, so WritePortableFlag writes it; if writing fails the old mode
    // is restored. The user's paths are then rebuilt for the mode in force, or left unchanged when
    // nobody is signed in.
    const bool previous = portableMode_.exchange(portable);
    const bool written = WritePortableFlag(true);
    // The next start reads the mode from the flag file: without the new flag the data stays in
    // the folders that file names, so that nothing saved now is missing there.
    if (!written)
        portableMode_ = previous;
    KeepSecretsForMode();
    ResolveUserPaths();
    return written;
}

fs::path TNDirs::PreparePortableFolder() {
    fs::path folder;
    {
        std::lock_guard lock(mutex_);
        // Only the path is built under the lock; folder creation runs outside it.
        folder = PortableUsersFolderLocked();
    }
    return EnsureDirectory(folder) ? folder : fs::path();
}

fs::path TNDirs::usersFolder() const {
    std::lock_guard lock(mutex_);
    return UsersFolderLocked();
}

fs::path TNDirs::installationIdFile() const {
    std::lock_guard lock(mutex_);
    if (brandFolder_.empty() || productFolder_.empty())
        return {};
    // Always under the local data home, in portable mode too: "<data
    // home>/<brand>/<product>/instid.dat".
    return Under(dataHome_, fs::path(brandFolder_) / productFolder_ / kInstallationIdFileName);
}

fs::path TNDirs::portableFlagFile() const {
    std::lock_guard lock(mutex_);
    // Beside the executable, so the flag travels with a portable installation.
    return Under(programFolder_, kPortableFlagFileName);
}

fs::path TNDirs::protectionKeyFile() const {
    std::lock_guard lock(mutex_);
    if (brandFolder_.empty())
        return {};
    // Under the configuration folder, never on the portable disk.
    return Under(configFolder_, fs::path(brandFolder_) / kProtectionKeyFileName);
}

fs::path TNDirs::legacyContactsFile() const {
    std::lock_guard lock(mutex_);
    // Empty while nobody is signed in, because userFolder_ is then empty.
    return Under(userFolder_, "contacts.dat");
}

fs::path TNDirs::oldestContactsFile() const {
    std::lock_guard lock(mutex_);
    if (brandFolder_.empty())
        return {};
    // Under the local data home in both modes, as is the old archive file below.
    return Under(dataHome_, fs::path(brandFolder_) / "Admin" / "Contacts" / "contacts.dat");
}

fs::path TNDirs::oldArchiveFile() const {
    std::lock_guard lock(mutex_);
    if (brandFolder_.empty())
        return {};
    return Under(dataHome_, fs::path(brandFolder_) / "Admin" / "Mail" / kArchiveFileName);
}
