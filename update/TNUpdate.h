#pragma once

#include "core/TNString.h"
#include "net/ProxySettings.h"
#include "storage/SafeFile.h"
#include "update/UpdateManifest.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TNWebData;
class TNWindowPort;
struct TNGlobalState;

// One file of an update.
class TNSouborAktualizace {
public:
    bool downloaded = false; // complete and verified in the update folder
    bool installed = false;  // copied into the program folder
    TNString name;           // also its name in the update folder
    TNString folder;         // relative to the program folder; "?" is the program folder itself
    std::int32_t size = -1;  // as the service reports it
    std::int32_t have = 0;   // bytes present in the update folder
};

// Where the update work finds the service, its folders and the key that signs updates.
struct TNUpdateSettings {
    std::string updateUrl;   // the version check ("/api/get-update.php")
    std::string downloadUrl; // the pieces ("/api/download.php")
    std::int32_t versionNumber = 409;
    std::string versionText = "4.09";
    std::int32_t appId = 15;
    std::string appPrefix = "dorin";
    std::string magic = "KalveraAutoUpdate";
    // Ed25519, 64 hex characters; empty: no update is ever downloaded or installed.
    std::string publicKeyHex;
    std::filesystem::path updateFolder; // "update.dat" and one subfolder per version
    // Where the update folder is once the user's folders are known; asked when the update
    // thread starts, and taken over updateFolder when it names one.
    std::function<std::filesystem::path()> resolveUpdateFolder;
    std::filesystem::path programFolder; // where the files are installed
    ProxySource proxy;
    // A piece request that brings nothing is repeated after a pause that doubles from the first
    // to the longest; after this many in a row the download gives up for this run.
    int maxPieceFailures = 8;
    std::chrono::milliseconds firstRetryPause{50};
    std::chrono::milliseconds longestRetryPause{10000};
    // A file that does not match the manifest is deleted and fetched again this many times.
    int maxFileAttempts = 3;
    // Renames a file over another during the installation; empty: the file system's rename. True
    // when it was renamed.
    using Rename =
        std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)>;
    Rename rename;
};

// The automatic update: the version check, the download in pieces into the update folder with
// its progress in "update.dat", the verification against the signed manifest and the
// installation into the program folder. CheckForUpdate runs on the update thread; Install and
// ReadyToInstall are called by the window and the worker.
class TNUpdate {
public:
    static constexpr const char* kStateFile = "update.dat";
    static constexpr int kFileVersion = 1;
    static constexpr std::int32_t kMaxPiece = 250000;
    static constexpr const char* kSpareText = "NepouzitePoleAdresa";
    // The panel colours while downloading, between pieces and when the update is ready.
    static constexpr unsigned kSilver = 0xC0C0C0;
    static constexpr unsigned kBlack = 0x000000;
    static constexpr unsigned kBlue = 0x0000FF;
    static constexpr int kNewVersionNotice = 0;
    static constexpr int kUpdateDownloadedNotice = 6;

    // One GET of the update service: the body ("" without a reply) and its records in items.
    using Sender = std::function<TNString(std::string_view url, TNWebData& items)>;

    TNUpdate(TNGlobalState& g, TNWindowPort& port, TNUpdateSettings settings, Sender sender = {});
    TNUpdate(const TNUpdate&) = delete;
    TNUpdate& operator=(const TNUpdate&) = delete;

    bool cleanPending = true;
    std::int32_t version = 0;
    TNString spareText;
    TNString fileList;
    TNString folderList;
    std::atomic<bool> started = false;
    std::atomic<bool> complete = false;

    int count() const { return static_cast<int>(files_.size()); }
    const TNSouborAktualizace& file(int index) const { return *files_.at(std::size_t(index)); }

    // "update.dat" in the update folder. Load takes the file's entries only when the whole file
    // reads; a missing or damaged file leaves the object as it is.
    bool Load();
    bool Save();

    // The version check's manifest and signature, checked against the deployment key and the
    // check's own lists; true when the version may be downloaded.
    bool AcceptManifest(std::int32_t newVersion, std::string_view manifest,
                        std::string_view signatureHex, std::string_view fileListText,
                        std::string_view folderListText);
    // Downloads the accepted version; true when every file is complete and verified.
    bool Prepare(std::int32_t newVersion, const TNString& spare, const TNString& folders,
                 const TNString& files);
    bool DownloadFile(int index);
    // Installs a complete, verified update into the program folder, all files or none; deletes
    // "update.dat". True when the files were installed.
    bool Install();
    void CleanUpdateFolder();
    // The body of the update thread.
    void CheckForUpdate();

    // A complete update waits for installation.
    bool ReadyToInstall() const { return started && complete; }
    // Ends the work of the update thread at its next step; pauses end at once.
    void RequestStop();
    bool stopRequested() const { return stop_; }

    // The new-version notice on the information bar, once per run.
    void UpozorniNaNovouVerzi();
    // The notice itself, for a caller that keeps the once-per-run rule.
    static void QueueNewVersionNotice(TNWindowPort& port);
    // The version panel's colour and, when given, its hint.
    void StatusVersionBlink(unsigned colour, const std::string& hint);
    // The program folder takes new files (a system-wide installation does not).
    bool ProgramFolderWritable() const;

    const TNUpdateSettings& settings() const { return settings_; }
    // Asks resolveUpdateFolder; before the update thread starts.
    void ResolveUpdateFolder();
    std::filesystem::path VersionFolder() const;
    std::filesystem::path StateFile() const { return settings_.updateFolder / kStateFile; }

private:
    enum class Piece { Failed, More, Finished };
    Piece RequestPiece(TNSouborAktualizace& file, const update::ManifestFile& expected);
    bool Pause(std::chrono::milliseconds pause);
    bool FileMatches(int index) const;
    void TakeVersion(std::int32_t newVersion, const TNString& spare, const TNString& folders,
                     const TNString& files);
    bool ManifestAgrees() const;
    std::filesystem::path TargetOf(const TNSouborAktualizace& file) const;

    TNGlobalState& g_;
    TNWindowPort& port_;
    TNUpdateSettings settings_;
    Sender sender_;
    RecordFile recordFile_;
    std::vector<std::unique_ptr<TNSouborAktualizace>> files_;
    // The accepted manifest of `version`; empty until one is accepted in this run.
    std::vector<update::ManifestFile> manifest_;
    std::int32_t manifestVersion_ = 0;

    std::atomic<bool> stop_ = false;
    std::mutex pauseMutex_;
    std::condition_variable pauseEnded_;
};
