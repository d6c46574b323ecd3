#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

class TNCommon;

// The root folders every data path is built from. FromSystem asks the desktop; tests point them
// into a temporary tree.
struct TNFolderRoots {
    std::filesystem::path dataHome;      // the user's application data (also shared by all users)
    std::filesystem::path documents;     // the user's documents
    std::filesystem::path desktop;       // the user's desktop
    std::filesystem::path home;          // the user's home folder
    std::filesystem::path programFolder; // folder of the running executable
    std::filesystem::path mountRoot;     // empty: the mount point that holds programFolder
    std::filesystem::path config;        // the user's configuration folder (never portable)
    std::filesystem::path systemConfig;  // the system's configuration folder (/etc)

    static TNFolderRoots FromSystem();
};

// Stateless companion of TNDirs: the user's application-data folder with a trailing separator,
// empty when the desktop does not report one.
class TNDiskoveSlozky {
public:
    static std::string UserAppData();
};

// Where every file of the program lives: the folders of the desktop, the users' data folder
// (local, or at the root of the disk that holds the program in portable mode), the signed-in
// user's folder and files, and the storage mode itself.
//
// Paths are absolute and empty while unknown (a missing desktop folder, nobody signed in), so that
// nothing depends on the current directory. The paths are written by the window thread at start
// and at sign-in and read by the worker threads; every accessor returns a copy under a lock.
class TNDirs {
public:
    static constexpr const char* kUsersFileName = "users-online.dat";
    static constexpr const char* kArchiveFileName = "sms-archive.dat";
    static constexpr const char* kLogFileName = "sms_log.txt";
    static constexpr const char* kPortableFlagFileName = "portable.dat";
    static constexpr const char* kInstallationIdFileName = "instid.dat";
    static constexpr const char* kProtectionKeyFileName = "protected-data.key";

    // DeleteFolderContents results.
    static constexpr int kDeleted = 0;
    static constexpr int kNothingMatched = -1;
    static constexpr int kFolderTooShort = -2;
    static constexpr int kEmptyPattern = -3;

    explicit TNDirs(const TNFolderRoots& roots = TNFolderRoots::FromSystem());
    TNDirs(const TNDirs&) = delete;
    TNDirs& operator=(const TNDirs&) = delete;

    // The brand folder ("Kalvera", with "DEBUG" in development mode) and the product folder
    // ("Dorin") of the identity block; no data path exists before they are set. Also points the
    // protected values at their key file.
    void SetFolderNames(const std::string& brandFolder, const std::string& productFolder);
    // The settings file name ("setup-dorin.dat") and the contacts file name
    // ("contacts-dorin.dat") of the identity block.
    void SetFileNames(const std::string& settingsFileName, const std::string& contactsFileName);
    // The signed-in user's key (the lower-case sign-in address); empty when nobody is signed in.
    void SetUserKey(const std::string& userKey);

    // Makes the program folder the current directory.
    bool GoToProgramFolder();
    // Builds and creates the signed-in user's folder and the paths of the user's files. False
    // (and nothing changed) without a user key or with a key that is no plain folder name.
    bool ResolveUserPaths();
    // Nobody is signed in any more: the user key and every path of the user's folder and files
    // are gone, so nothing can be written into that user's files until the next sign-in.
    void EndUserPaths();
    // Builds and creates the update folder shared by all users of this computer or disk.
    bool ResolveSharedUpdateFolder();
    // The temporary folder inside the user's folder; false when it cannot be created.
    bool ResolveTempFolder();
    // Lets MakeTempFileName find the temporary folder, resolving it on first use. Once this object
    // is gone the provider reports no folder.
    void RegisterTempFolderProvider(TNCommon& common);

    std::filesystem::path UsersFilePath() const;
    std::filesystem::path LogFilePath() const;

    // True when the folder exists afterwards; every missing level is created for the owner alone
    // (0700), and the folder itself is closed to other accounts when it was open to them.
    static bool EnsureDirectory(const std::filesystem::path& path);
    // Deletes what matches the pattern ("*.*" matches everything) in the folder: files, and with
    // recurse the matching subfolders with their contents; with removeFolder the folder itself at
    // the end. Symbolic links are removed, never followed. Returns one of the codes above.
    static int DeleteFolderContents(const std::filesystem::path& folder, const std::string& pattern,
                                    bool recurse, bool removeFolder);

    // The identifier the service gave this installation; 0 when none is stored.
    std::uint32_t ReadInstallationId() const;
    bool WriteInstallationId(std::uint32_t id) const;

    // Reads "portable.dat" in the program folder: portable mode when its first byte is 1.
    bool ReadPortableFlag();
    // Writes the current mode into "portable.dat"; with showErrors a failure is explained to the
    // user. True when written.
    bool WritePortableFlag(bool showErrors);
    // Switches the storage mode and writes the flag; a flag that cannot be written keeps the
    // mode it had. Then resolves the user's paths in the folders of the mode. True when the flag
    // was written.
    bool SwitchMode(bool portable);
    // Creates the users folder of portable mode and returns it (empty when it cannot be created).
    std::filesystem::path PreparePortableFolder();

    bool portableMode() const { return portableMode_.load(); }

    std::string brandFolder() const { return Copy(brandFolder_); }
    std::string productFolder() const { return Copy(productFolder_); }
    std::string userKey() const { return Copy(userKey_); }
    std::filesystem::path programFolder() const { return Copy(programFolder_); }
    std::filesystem::path commonAppData() const { return Copy(dataHome_); }
    std::filesystem::path userAppData() const { return Copy(dataHome_); }
    std::filesystem::path documentsFolder() const { return Copy(documentsFolder_); }
    std::filesystem::path desktopFolder() const { return Copy(desktopFolder_); }
    std::filesystem::path homeFolder() const { return Copy(homeFolder_); }
    std::filesystem::path mountRoot() const { return Copy(mountRoot_); }
    // The folder of the users file and of every user's folder, for the current mode.
    std::filesystem::path usersFolder() const;
    std::filesystem::path sharedUpdateFolder() const { return Copy(sharedUpdateFolder_); }
    std::filesystem::path userFolder() const { return Copy(userFolder_); }
    std::filesystem::path userUpdateFolder() const { return Copy(userUpdateFolder_); }
    std::filesystem::path userTempFolder() const { return Copy(userTempFolder_); }
    std::filesystem::path tempFolder() const { return Copy(tempFolder_); }
    std::filesystem::path settingsFile() const { return Copy(settingsFile_); }
    std::filesystem::path contactsFile() const { return Copy(contactsFile_); }
    std::filesystem::path archiveFile() const { return Copy(archiveFile_); }
    std::filesystem::path installationIdFile() const;
    std::filesystem::path portableFlagFile() const;
    std::filesystem::path protectionKeyFile() const;
    // Files of earlier layouts, read and never written; empty while their folder is unknown.
    std::filesystem::path legacyContactsFile() const; // the user's "contacts.dat"
    std::filesystem::path oldestContactsFile() const; // <brand>/Admin/Contacts/contacts.dat
    std::filesystem::path oldArchiveFile() const;     // <brand>/Admin/Mail/sms-archive.dat

private:
    // A field read under the lock, so the worker threads never see one half written.
    template <typename T> T Copy(const T& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }
    std::filesystem::path UsersFolderLocked() const;
    // Remembered passwords go to the desktop's keyring only outside portable mode.
    void KeepSecretsForMode() const;
    std::filesystem::path PortableUsersFolderLocked() const;

    mutable std::mutex mutex_;
    // What the temporary-folder provider holds on to: it expires with this object.
    std::shared_ptr<TNDirs*> self_ = std::make_shared<TNDirs*>(this);
    std::atomic<bool> portableMode_{false};

    std::string brandFolder_;
    std::string productFolder_;
    std::string settingsFileName_;
    std::string contactsFileName_;
    std::string userKey_;

    std::filesystem::path programFolder_;
    std::filesystem::path dataHome_;
    std::filesystem::path documentsFolder_;
    std::filesystem::path desktopFolder_;
    std::filesystem::path homeFolder_;
    std::filesystem::path mountRoot_;
    std::filesystem::path configFolder_;

    std::filesystem::path sharedUpdateFolder_;
    std::filesystem::path userFolder_;
    std::filesystem::path userUpdateFolder_;
    std::filesystem::path userTempFolder_;
    std::filesystem::path tempFolder_;
    std::filesystem::path settingsFile_;
    std::filesystem::path contactsFile_;
    std::filesystem::path archiveFile_;
};
