/*
 * Keeps the program up to date from the update service. CheckForUpdate asks for a new version,
 * accepts it only with a manifest signed by the settings' public key whose lists match the reply,
 * then Prepare downloads each file piece by piece into a folder named after the version. Progress
 * (version, flags, lists, per-file entries) is written to a state file by Save and read back by
 * Load, so a later run resumes where it stopped. Install, called at exit, checks each file against
 * the manifest, stages copies beside their targets and renames all of them in or none. RequestStop
 * wakes Pause so that a running download ends at its next step.
 */
#include "update/TNUpdate.h"

#include "core/TNCommon.h"
#include "core/TNFile.h"
#include "core/Win1250.h"
#include "net/TNGlobalState.h"
#include "net/TNWeb.h"
#include "net/TNWebData.h"
#include "net/TNWindowPort.h"
#include "platform/Messages.h"
#include "storage/TNDirs.h"

#include <fstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;
using namespace update;

namespace {

// An update is a program and a few sounds; a file claiming more entries is damaged.
constexpr std::uint32_t kMaxFiles = 1000;
// downloaded, installed, two empty strings with 16-bit prefixes, size, have.
constexpr std::uint64_t kMinFileRecord = 1 + 1 + 2 + 2 + 4 + 4;

// The value of a named record as a string, or an empty string when the reply lacks it.
std::string RecordValue(const TNWebData& items, std::string_view name) {
    const int index = items.Find(name);
    return index < 0 ? std::string() : items.item(index).value.str();
}

// One byte, where any nonzero value reads as true; the result reports whether the read succeeded.
bool ReadFlag(TNFile& file, bool& flag) {
    const std::uint32_t value = TNCommon::ReadUInt(1, file);
    flag = value != 0;
    return file.ok();
}

// Fields in the order WriteFileEntry writes them; the first failed read stops the chain and leaves
// the entry partly filled.
bool ReadFileEntry(TNFile& file, TNSouborAktualizace& entry) {
    return ReadFlag(file, entry.downloaded) && ReadFlag(file, entry.installed) &&
           entry.name.ReadFromFile(file, 16, true) && entry.folder.ReadFromFile(file, 16, true) &&
           (entry.size = static_cast<std::int32_t>(TNCommon::ReadUInt(4, file)), file.ok()) &&
           (entry.have = static_cast<std::int32_t>(TNCommon::ReadUInt(4, file)), file.ok());
}

bool WriteFileEntry(TNFile& file, const TNSouborAktualizace& entry) {
    return TNCommon::WriteUInt(entry.downloaded ? 1 : 0, 1, file) &&
           TNCommon::WriteUInt(entry.installed ? 1 : 0, 1, file) &&
           entry.name.WriteToFile(file, 16, true) && entry.folder.WriteToFile(file, 16, true) &&
           TNCommon::WriteUInt(static_cast<std::uint32_t>(entry.size), 4, file) &&
           TNCommon::WriteUInt(static_cast<std::uint32_t>(entry.have), 4, file);
}

// Entries of a list of the service ("a;b;"): every entry ends with the separator, text after the
// last one is not an entry.
std::vector<std::string> ListEntries(std::string_view list, char separator = ';') {
    // Example: "a;b;c" gives {"a", "b"}, ";;" gives two empty entries, and an empty list gives
    // none.
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t end = list.find(separator); end != std::string_view::npos;
         end = list.find(separator, start)) {
        entries.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

// A missing or unreadable file counts as 0 bytes, so a download that has not started resumes from
// offset 0.
std::int64_t SizeOf(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

// Opens the file in append mode on every call and creates it when missing; the flush makes write
// errors show in the returned state.
bool AppendBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
}

// A staged copy beside its target, renamed over it once every file of the update is staged.
struct StagedFile {
    fs::path staged;
    fs::path target;
};

// Folders are removed newest first, children before parents; fs::remove deletes only empty
// folders, so a folder that gained other content stays.
void RemoveStaged(const std::vector<StagedFile>& staged, const std::vector<fs::path>& newFolders) {
    std::error_code ignored;
    for (const StagedFile& file : staged)
        fs::remove(file.staged, ignored);
    for (auto folder = newFolders.rbegin(); folder != newFolders.rend(); ++folder)
        fs::remove(*folder, ignored);
}

// Creates the target's folders one level at a time, noting the ones it created.
bool MakeFolders(const fs::path& folder, std::vector<fs::path>& created) {
    // Example: "/opt/app/sounds" is walked as "/", "/opt", "/opt/app", "/opt/app/sounds". Any
    // level that exists as something other than a folder fails, and the folders already created
    // stay listed for RemoveStaged.
    fs::path path;
    for (const fs::path& part : folder) {
        path /= part;
        std::error_code error;
        if (fs::is_directory(path, error))
            continue;
        if (!fs::create_directory(path, error))
            return false;
        created.push_back(path);
    }
    return true;
}

// The mode of a file the update adds: executable when its content is a program (ELF) or a script
// ("#!"), as the manifest names no modes; readable by everyone like the rest of the program.
fs::perms NewProgramFileMode(const fs::path& file) {
    // The buffer is zeroed and gcount limits the view, so a file shorter than 4 bytes compares
    // only the bytes it has.
    char start[4] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(start, sizeof start);
    const std::string_view head(start, static_cast<std::size_t>(in.gcount()));
    const bool executable = head == std::string_view("\x7f"
                                                     "ELF",
                                                     4) ||
                            head.substr(0, 2) == "#!";
    return static_cast<fs::perms>(executable ? 0755 : 0644);
}

// Copies the downloaded file to "<target>.dorin-new" and gives the copy its final permissions, so
// the later rename needs no further step.
bool StageCopy(const fs::path& source, const fs::path& target, StagedFile& staged) {
    staged.target = target;
    staged.staged = target;
    staged.staged += ".dorin-new";
    std::error_code error;
    // A copy left by an earlier failed attempt is removed first; copy_file with no options fails
    // when the destination exists.
    fs::remove(staged.staged, error);
    if (!fs::copy_file(source, staged.staged, error))
        return false;
    // A replaced program keeps its permissions (the executable bit above all).
    std::error_code missing;
    const fs::file_status existing = fs::status(target, missing);
    const fs::perms mode =
        !missing && fs::exists(existing) ? existing.permissions() : NewProgramFileMode(source);
    fs::permissions(staged.staged, mode, error);
    return !error;
}

// A staged file renamed over its target, with the replaced file kept beside until the whole
// installation has succeeded.
struct SwappedFile {
    const StagedFile* file = nullptr;
    fs::path kept; // empty when the update added the file
};

// Renames every staged file over its target, or none: the replaced files wait beside as
// "<name>.dorin-old" until the last rename has succeeded and are put back after any failure, so
// the program folder never holds a mix of two versions.
bool SwapInAll(const std::vector<StagedFile>& staged, const TNUpdateSettings::Rename& rename) {
    // Every swapped entry points into staged, so the staged vector must not change while the swap
    // runs.
    std::vector<SwappedFile> swapped;
    bool ok = true;
    for (const StagedFile& file : staged) {
        SwappedFile swap{&file, {}};
        std::error_code error;
        // symlink_status also finds a dangling link or a link itself, so such a target is moved
        // aside as well instead of being written through.
        if (fs::exists(fs::symlink_status(file.target, error))) {
            swap.kept = file.target;
            swap.kept += ".dorin-old";
            fs::remove(swap.kept, error);
            // When the target cannot be moved aside, this file has not changed, and only the
            // earlier files are rolled back.
            if (!rename(file.target, swap.kept)) {
                ok = false;
                break;
            }
        }
        if (!rename(file.staged, file.target)) {
            // The staged file stays under its staged name, so putting the old file back restores
            // this target completely.
            if (!swap.kept.empty())
                rename(swap.kept, file.target);
            ok = false;
            break;
        }
        swapped.push_back(swap);
    }
    std::error_code ignored;
    if (ok) {
        // Only after the last rename succeeded are the kept old files deleted.
        for (const SwappedFile& swap : swapped)
            if (!swap.kept.empty())
                fs::remove(swap.kept, ignored);
        return true;
    }
    // Back in the reverse order: each new file returns to its staged name (removed with the
    // others), each replaced one to its place.
    for (auto swap = swapped.rbegin(); swap != swapped.rend(); ++swap) {
        // Rollback runs newest first; its rename results are not checked.
        rename(swap->file->target, swap->file->staged);
        if (!swap->kept.empty())
            rename(swap->kept, swap->file->target);
    }
    return false;
}

// The default rename used by SwapInAll when the settings give none.
bool RenameFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return !error;
}

// Compares ignoring ASCII case only; other bytes must match exactly.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

// Without a sender, requests go through HttpSend with the proxy from the settings, taken once
// here.
TNUpdate::TNUpdate(TNGlobalState& g, TNWindowPort& port, TNUpdateSettings settings, Sender sender)
    : g_(g), port_(port), settings_(std::move(settings)), sender_(std::move(sender)) {
    if (!sender_) {
        sender_ = [proxy = settings_.proxy](std::string_view url, TNWebData& items) {
            return HttpSend(proxy, url, &items, true);
        };
    }
}

// An optional callback may replace the update folder; an empty result keeps the configured one.
void TNUpdate::ResolveUpdateFolder() {
    if (!settings_.resolveUpdateFolder)
        return;
    fs::path folder = settings_.resolveUpdateFolder();
    if (!folder.empty())
        settings_.updateFolder = std::move(folder);
}

// Example: version 57 downloads into "<updateFolder>/57".
fs::path TNUpdate::VersionFolder() const {
    return settings_.updateFolder / std::to_string(version);
}

// Reads into locals and changes the members only when the whole record was read, so a missing or
// damaged state file leaves the current state as it is.
bool TNUpdate::Load() {
    std::int32_t storedVersion = 0;
    bool storedStarted = false;
    bool storedComplete = false;
    TNString spare;
    TNString storedFiles;
    TNString storedFolders;
    std::vector<std::unique_ptr<TNSouborAktualizace>> entries;
    const RecordFile::Outcome outcome = recordFile_.Read(
        StateFile(), settings_.magic.c_str(), {kFileVersion}, [&](TNFile& file, int) {
            storedVersion = static_cast<std::int32_t>(TNCommon::ReadUInt(4, file));
            if (!file.ok() || !ReadFlag(file, storedStarted) || !ReadFlag(file, storedComplete) ||
                !spare.ReadFromFile(file, 32, true) || !storedFiles.ReadFromFile(file, 32, true) ||
                !storedFolders.ReadFromFile(file, 32, true))
                return false;
            const std::uint32_t stored = TNCommon::ReadUInt(4, file);
            // The count is capped at kMaxFiles and by what the remaining bytes can hold: with 140
            // bytes left and 14 bytes per entry at least, no more than 10 entries are accepted.
            if (!file.ok() || stored > kMaxFiles || stored > file.remaining() / kMinFileRecord)
                return false;
            for (std::uint32_t i = 0; i < stored; ++i) {
                auto entry = std::make_unique<TNSouborAktualizace>();
                if (!ReadFileEntry(file, *entry))
                    return false;
                entries.push_back(std::move(entry));
            }
            return true;
        });
    if (outcome != RecordFile::Outcome::Complete)
        return false;
    version = storedVersion;
    started = storedStarted;
    complete = storedComplete;
    spareText = std::move(spare);
    fileList = std::move(storedFiles);
    folderList = std::move(storedFolders);
    files_ = std::move(entries);
    return true;
}

// Writes the fields in the order Load reads them; the folder is created first, because the state
// file lives in it.
bool TNUpdate::Save() {
    if (!TNDirs::EnsureDirectory(settings_.updateFolder))
        return false;
    return recordFile_.Write(StateFile(), settings_.magic.c_str(), kFileVersion, [this](TNFile& f) {
        bool ok = TNCommon::WriteUInt(static_cast<std::uint32_t>(version), 4, f) &&
                  TNCommon::WriteUInt(started ? 1 : 0, 1, f) &&
                  TNCommon::WriteUInt(complete ? 1 : 0, 1, f) &&
                  spareText.WriteToFile(f, 32, true) && fileList.WriteToFile(f, 32, true) &&
                  folderList.WriteToFile(f, 32, true) &&
                  TNCommon::WriteUInt(static_cast<std::uint32_t>(files_.size()), 4, f);
        for (const auto& entry : files_)
            ok = ok && WriteFileEntry(f, *entry);
        return ok;
    });
}

bool TNUpdate::AcceptManifest(std::int32_t newVersion, std::string_view manifest,
                              std::string_view signatureHex, std::string_view fileListText,
                              std::string_view folderListText) {
    // Cleared first, so a rejected reply also drops a manifest from an earlier check, and
    // ManifestAgrees then fails.
    manifest_.clear();
    manifestVersion_ = 0;
    if (!SignatureValid(settings_.publicKeyHex, manifest, signatureHex))
        return false;
    std::optional<std::vector<ManifestFile>> files = ParseManifest(manifest, newVersion);
    // The check's lists must name exactly the signed files, in the signed order and places.
    if (!files || files->empty() || FileListOf(*files) != fileListText ||
        FolderListOf(*files) != folderListText)
        return false;
    manifest_ = std::move(*files);
    manifestVersion_ = newVersion;
    return true;
}

// True only when the accepted manifest is for the stored version and names the same files in the
// same folders, in the same order.
bool TNUpdate::ManifestAgrees() const {
    if (manifestVersion_ != version || manifest_.size() != files_.size())
        return false;
    for (std::size_t i = 0; i < manifest_.size(); ++i) {
        if (files_[i]->name.str() != manifest_[i].name ||
            files_[i]->folder.str() != manifest_[i].folder)
            return false;
    }
    return true;
}

// Starts the entries afresh from the lists; an entry whose folder list is shorter than the file
// list gets an empty folder.
void TNUpdate::TakeVersion(std::int32_t newVersion, const TNString& spare, const TNString& folders,
                           const TNString& files) {
    files_.clear();
    version = newVersion;
    spareText = TNString(spare.view());
    fileList = TNString(files.view());
    folderList = TNString(folders.view());
    const std::vector<std::string> names = ListEntries(files.view());
    const std::vector<std::string> places = ListEntries(folders.view());
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto entry = std::make_unique<TNSouborAktualizace>();
        entry->name = TNString(names[i]);
        entry->folder = TNString(i < places.size() ? places[i] : std::string());
        files_.push_back(std::move(entry));
    }
}

// Brings the stored state in line with the announced version and downloads what is missing. It
// returns true when every file is present and matches the manifest.
bool TNUpdate::Prepare(std::int32_t newVersion, const TNString& spare, const TNString& folders,
                       const TNString& files) {
    // Clears the update folder first when a cleanup is pending; Load's result is not checked, so
    // with no usable state file the members keep their current values.
    CleanUpdateFolder();
    Load();
    // A different version, manifest or list starts the entries from scratch and saves them before
    // any download.
    if (version != newVersion || !ManifestAgrees() || fileList.view() != files.view() ||
        folderList.view() != folders.view()) {
        TakeVersion(newVersion, spare, folders, files);
        started = false;
        complete = false;
        Save();
    }
    // Nothing is downloaded for lists that the signed manifest does not name.
    if (!ManifestAgrees())
        return false;
    // A download finished in an earlier run is verified file by file; when every file still
    // matches, nothing is fetched.
    if (started && complete) {
        for (int i = 0; i < count(); ++i) {
            if (!FileMatches(i))
                complete = false;
        }
        if (complete)
            return true;
    }
    started = true;
    complete = false;
    // Stops at the first file that fails; the entries already marked as downloaded were saved by
    // DownloadFile, so the next run skips those files.
    for (int i = 0; i < count(); ++i) {
        if (!DownloadFile(i))
            return false;
    }
    complete = true;
    Save();
    return true;
}

// A file matches when its size and its SHA-256 hex digest both equal the manifest's; a missing
// file has size 0 and fails unless the manifest says 0.
bool TNUpdate::FileMatches(int index) const {
    const ManifestFile& expected = manifest_.at(std::size_t(index));
    const fs::path path = VersionFolder() / expected.name;
    return SizeOf(path) == expected.size && FileSha256Hex(path) == expected.sha256;
}

// Waits up to the given time, but returns as soon as a stop is requested; true means the download
// may go on.
bool TNUpdate::Pause(std::chrono::milliseconds pause) {
    std::unique_lock lock(pauseMutex_);
    pauseEnded_.wait_for(lock, pause, [this] { return stop_.load(); });
    return !stop_ && !g_.workerStop;
}

void TNUpdate::RequestStop() {
    {
        // stop_ is set under the mutex so that a Pause checking its predicate cannot miss the
        // notification.
        std::lock_guard lock(pauseMutex_);
        stop_ = true;
    }
    pauseEnded_.notify_all();
}

// Fetches the next piece of one file and appends it to the file in the version folder. Failed
// means a retry may help; Finished means the file should now be checked; More means another piece
// follows.
TNUpdate::Piece TNUpdate::RequestPiece(TNSouborAktualizace& file, const ManifestFile& expected) {
    const fs::path folder = VersionFolder();
    const fs::path path = folder / expected.name;
    if (!TNDirs::EnsureDirectory(folder))
        return Piece::Failed;
    // The resume offset is whatever is already on disk, not the stored count, so a piece lost
    // after writing is not fetched twice.
    file.have = static_cast<std::int32_t>(SizeOf(path));
    StatusVersionBlink(kSilver, ToWin1250("Probíhá stahování dat pro automatickou aktualizaci..."));
    const std::string url =
        settings_.downloadUrl + "?File=" + expected.name + "&Version=" + std::to_string(version) +
        "&From=" + std::to_string(file.have) + "&MaxLength=" + std::to_string(kMaxPiece) +
        "&AppID=" + std::to_string(settings_.appId) + "&AppPrefix=" + settings_.appPrefix;
    TNWebData items;
    const TNString reply = sender_(url, items);
    // The empty hint resets only the colour and leaves the panel text as it is.
    StatusVersionBlink(kBlack, "");
    if (reply.length() == 0)
        return Piece::Failed;
    // An error record from the service raises the new-version notice and stops this piece.
    if (items.Find("ErrorCode") >= 0) {
        UpozorniNaNovouVerzi();
        return Piece::Failed;
    }
    const int sizeIndex = items.Find("FileSize");
    const int finishedIndex = items.Find("Finished");
    const int dataIndex = items.Find("Data");
    if (sizeIndex < 0 || items.Find("DataLength") < 0 || finishedIndex < 0 || dataIndex < 0)
        return Piece::Failed;
    file.size = items.item(sizeIndex).number;
    // A size other than the signed one can never give the signed file.
    if (file.size != expected.size)
        return Piece::Finished;
    const std::string_view data = items.item(dataIndex).value.view();
    // A piece larger than allowed, or one running past the file's size, is treated the same way.
    if (data.size() > std::size_t(kMaxPiece) || file.have + std::int64_t(data.size()) > file.size)
        return Piece::Finished;
    if (file.have < file.size && !data.empty()) {
        if (!AppendBytes(path, data)) {
            UpozorniNaNovouVerzi();
            return Piece::Failed;
        }
        file.have = static_cast<std::int32_t>(SizeOf(path));
    }
    // Example: size 100000, have 60000 and a 40000-byte piece give have 100000, and with the
    // Finished record nonzero the result is Finished.
    const bool finished = items.item(finishedIndex).number != 0 && file.have >= file.size;
    return finished ? Piece::Finished : Piece::More;
}

// Downloads one file to completion, retrying and pausing, and marks it as downloaded. A false
// result leaves the file for the next attempt.
bool TNUpdate::DownloadFile(int index) {
    TNSouborAktualizace& file = *files_.at(std::size_t(index));
    if (file.downloaded)
        return true;
    const ManifestFile& expected = manifest_.at(std::size_t(index));
    int failures = 0;
    int attempts = 0;
    std::chrono::milliseconds pause = settings_.firstRetryPause;
    for (;;) {
        if (stop_ || g_.workerStop)
            return false;
        // The size before the request shows whether the piece added anything.
        const std::int32_t before =
            static_cast<std::int32_t>(SizeOf(VersionFolder() / expected.name));
        const Piece piece = RequestPiece(file, expected);
        if (piece == Piece::Finished) {
            if (FileMatches(index))
                break;
            // Never installed: deleted and fetched again from the start, a few times at most.
            std::error_code ignored;
            fs::remove(VersionFolder() / expected.name, ignored);
            file.have = 0;
            if (++attempts >= settings_.maxFileAttempts)
                return false;
            continue;
        }
        // A failure, or a reply that added no bytes, counts toward maxPieceFailures. Each pause
        // doubles up to the longest one: with 1 s and 8 s, the waits are 1, 2, 4, 8, 8.
        if (piece == Piece::Failed || file.have <= before) {
            if (++failures >= settings_.maxPieceFailures || !Pause(pause))
                return false;
            pause = std::min(pause * 2, settings_.longestRetryPause);
            continue;
        }
        // Progress resets the failure count and the pause; a short pause between pieces still lets
        // a stop take effect.
        failures = 0;
        pause = settings_.firstRetryPause;
        if (!Pause(std::chrono::milliseconds(50)))
            return false;
    }
    // Saved at once, so a restart does not fetch this file again.
    file.downloaded = true;
    Save();
    StatusVersionBlink(kBlue, ToWin1250("Aktualizace je připravena k instalaci.\nInstalaci "
                                        "aktualizace zahájíte ukončením programu."));
    return true;
}

// The folder "?" means the program folder itself; otherwise the backslash-separated folder is
// appended, so "sounds\cz" gives programFolder/sounds/cz/name.
fs::path TNUpdate::TargetOf(const TNSouborAktualizace& file) const {
    fs::path target = settings_.programFolder;
    if (file.folder.str() != "?") {
        // The added backslash makes the last component an entry too, since ListEntries ignores
        // text after the last separator.
        for (const std::string& component : ListEntries(file.folder.str() + "\\", '\\'))
            target /= component;
    }
    return target / file.name.str();
}

// Tries to create a probe file in the program folder and removes it whatever the result.
bool TNUpdate::ProgramFolderWritable() const {
    const fs::path probe = settings_.programFolder / ".dorin-write-test";
    std::error_code ignored;
    bool writable = false;
    {
        std::ofstream out(probe, std::ios::binary);
        writable = static_cast<bool>(out);
    }
    fs::remove(probe, ignored);
    return writable;
}

// At exit, installs a downloaded update that still matches the manifest, all files or none. The
// state file is deleted in every case past the first check, so the next run starts from a fresh
// check.
bool TNUpdate::Install() {
    // No update thread ran in this run: there is no update folder to look into.
    if (settings_.updateFolder.empty())
        return false;
    bool installed = false;
    if (ReadyToInstall() && ManifestAgrees()) {
        if (!ProgramFolderWritable()) {
            UpozorniNaNovouVerzi();
        } else {
            std::vector<StagedFile> staged;
            std::vector<fs::path> newFolders;
            bool ok = true;
            // Each file is verified again, its folders are made and it is staged; the loop stops
            // at the first failure.
            for (int i = 0; ok && i < count(); ++i) {
                const fs::path target = TargetOf(*files_[std::size_t(i)]);
                StagedFile copy;
                ok = FileMatches(i) && MakeFolders(target.parent_path(), newFolders) &&
                     StageCopy(VersionFolder() / files_[std::size_t(i)]->name.str(), target, copy);
                // A copy is kept even when StageCopy failed after naming it, so that RemoveStaged
                // deletes a partial copy.
                if (!copy.staged.empty())
                    staged.push_back(copy);
            }
            if (ok)
                ok = SwapInAll(staged, settings_.rename ? settings_.rename : RenameFile);
            if (!ok) {
                // On any failure, the staged copies and the folders made for them are removed, and
                // the program folder keeps its current files.
                RemoveStaged(staged, newFolders);
            } else {
                for (const auto& file : files_)
                    file->installed = true;
                installed = true;
                // Installed once: a second close of the run has nothing left to do.
                complete = false;
            }
        }
    }
    std::error_code ignored;
    fs::remove(StateFile(), ignored);
    return installed;
}

// Runs at most once per setting of cleanPending and deletes the whole update folder, including any
// earlier downloads.
void TNUpdate::CleanUpdateFolder() {
    if (!cleanPending)
        return;
    cleanPending = false;
    std::error_code ignored;
    fs::remove_all(settings_.updateFolder, ignored);
}

// Runs once in the update thread. It asks the service about the running version, accepts only a
// signed manifest, and either notifies the user or downloads the files for installation at exit.
void TNUpdate::CheckForUpdate() {
    if (stop_ || g_.workerStop || settings_.updateFolder.empty())
        return;
    const std::string url =
        settings_.updateUrl + "?Version=" + std::to_string(settings_.versionNumber) +
        "&AppID=" + std::to_string(settings_.appId) + "&AppPrefix=" + settings_.appPrefix;
    TNWebData items;
    const TNString reply = sender_(url, items);
    // An empty reply, for example a failed request, ends the check quietly.
    if (reply.length() == 0)
        return;
    // An error from the service is shown to the user in a message box, after the application
    // window is brought forward.
    if (const int error = items.Find("ErrorCode"); error >= 0) {
        port_.ShowApplication();
        platform::ShowMessage({ToWin1250("Chyba Automatické aktualizace"),
                               items.item(error).value.str(), platform::MessageIcon::Error,
                               platform::MessageButtons::Ok});
        return;
    }
    const int newVersion = items.Find("NewVersion");
    if (newVersion < 0 || items.Find("FileList") < 0 || items.Find("FolderList") < 0 ||
        g_.workerStop)
        return;
    const std::int32_t announced = items.item(newVersion).number;
    const TNString files(RecordValue(items, "FileList"));
    const TNString folders(RecordValue(items, "FolderList"));
    // An update without a valid signed manifest counts as a reply without the expected records.
    if (!AcceptManifest(announced, RecordValue(items, "Manifest"),
                        RecordValue(items, "ManifestSignature"), files.view(), folders.view()))
        return;
    // A single Windows installer has nothing to run here, and a program folder we may not write
    // (a system-wide installation) is updated by its owner: the user only learns of the version.
    const bool singleInstaller =
        manifest_.size() == 1 && SameNoCase(manifest_[0].name, "update.exe");
    // In these cases nothing is downloaded; the new-version notice is raised instead.
    if (singleInstaller || !ProgramFolderWritable()) {
        UpozorniNaNovouVerzi();
        return;
    }
    if (!Prepare(announced, TNString(kSpareText), folders, files))
        return;
    // A finished download sets exitRequested, and the notice is queued only when loggedIn is 1.
    g_.exitRequested = true;
    if (g_.loggedIn == 1)
        port_.QueueNotice(ToWin1250("Byla stažena data pro aktualizaci aplikace. Při ukončení "
                                    "bude program aktualizován."),
                          kUpdateDownloadedNotice);
}

// exchange makes the notice appear at most once for as long as newVersionNoticeShown stays set.
void TNUpdate::UpozorniNaNovouVerzi() {
    if (!g_.newVersionNoticeShown.exchange(true))
        QueueNewVersionNotice(port_);
}

void TNUpdate::QueueNewVersionNotice(TNWindowPort& port) {
    port.QueueNotice(
        ToWin1250("Na internetu je pro Vás zdarma k dispozici aktualizace aplikace. Stahujte ZDE."),
        kNewVersionNotice);
}

// The colour is always set; the panel text changes only when a hint is given.
void TNUpdate::StatusVersionBlink(unsigned colour, const std::string& hint) {
    port_.SetTextColour("panelVersion", colour);
    if (!hint.empty())
        port_.SetStatusPanel(TNWindowPort::kVersionPanel, settings_.versionText, hint);
}
