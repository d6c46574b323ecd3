/*
 * Publishes update versions and serves them to the download scripts. Publish checks the names,
 * copies every file into a staging folder under its index, hashes it, builds a manifest and signs
 * it. Then, holding the database lock inside one transaction, it puts the folder in place as the
 * version's folder and writes the rows. NewestAfter reads the announced version back from the
 * updates table. ReadPiece maps a file name to its stored index through update_files and reads a
 * byte range from the numbered file. The position column is the link between the rows and the file
 * names on disk.
 */
#include "service/UpdateStore.h"

#include "service/Crypto.h"
#include "service/Files.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace kalvera {

namespace {

// One published file as the manifest and update_files record it.
struct StoredFile {
    std::string name;
    std::string folder;
    std::string sha256;
    std::int64_t size = 0;
};

// One header line, a version line, then one tab-separated line per file in publish order; version
// 3 with a 10-byte a.dll in "?" gives "DorinUpdate 1", "version\t3" and
// "file\t<sha256>\t10\t?\ta.dll".
std::string BuildManifest(std::int64_t version, const std::vector<StoredFile>& files) {
    std::string manifest = "DorinUpdate 1\nversion\t" + std::to_string(version) + "\n";
    for (const auto& file : files) {
        manifest += "file\t" + file.sha256 + "\t" + std::to_string(file.size) + "\t" + file.folder +
                    "\t" + file.name + "\n";
    }
    return manifest;
}

// Only ASCII letters, digits, dot, hyphen and underscore; slashes, backslashes, semicolons and
// spaces are all rejected.
bool IsPlainNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// Replaces whatever an earlier publication stored for this version. The lists put ";" after every
// entry, so a.dll and b.exe give "a.dll;b.exe;".
bool StoreRows(Database& db, std::int64_t version, const std::vector<StoredFile>& files,
               const std::string& manifest, const std::string& signature) {
    std::string fileList;
    std::string folderList;
    for (const auto& file : files) {
        fileList += file.name + ";";
        folderList += file.folder + ";";
    }
    Statement dropFiles(db, "DELETE FROM update_files WHERE version = ?1");
    Statement dropUpdate(db, "DELETE FROM updates WHERE version = ?1");
    Statement insert(db, "INSERT INTO updates(version, file_list, folder_list, manifest, "
                         "signature, published) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    insert.Bind(1, version)
        .BindBytes(2, fileList)
        .BindBytes(3, folderList)
        .BindBytes(4, manifest)
        .BindText(5, signature)
        .Bind(6, static_cast<std::int64_t>(std::time(nullptr)));
    if (!dropFiles.Bind(1, version).Run() || !dropUpdate.Bind(1, version).Run() || !insert.Run()) {
        return false;
    }
    // The position is the index the file was staged under, which ReadPiece turns back into the
    // file name on disk.
    for (std::size_t i = 0; i < files.size(); ++i) {
        Statement row(db, "INSERT INTO update_files(version, position, name, folder, size, "
                          "sha256) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        row.Bind(1, version)
            .Bind(2, static_cast<std::int64_t>(i))
            .BindText(3, files[i].name)
            .BindText(4, files[i].folder)
            .Bind(5, files[i].size)
            .BindText(6, files[i].sha256);
        if (!row.Run()) {
            return false;
        }
    }
    return true;
}

// Removes the folder when the object dies and ignores errors; after a successful publication the
// staging path has been renamed away, so nothing is removed.
class RemoveOnExit {
public:
    explicit RemoveOnExit(std::filesystem::path folder) : folder(std::move(folder)) {}
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;
    ~RemoveOnExit() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

private:
    std::filesystem::path folder;
};

} // namespace

// A leading dot is refused, which excludes "." and ".." as well as hidden names.
bool IsSafeUpdateName(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), IsPlainNameChar);
}

// "?" alone means the program folder; otherwise each backslash-separated part must pass
// IsSafeUpdateName, so "data\sounds" passes while "data\", "\data" and "data\\sounds" fail on
// their empty part.
bool IsSafeUpdateFolder(std::string_view folder) {
    if (folder == "?") {
        return true;
    }
    if (folder.empty() || folder.size() > 1023) {
        return false;
    }
    std::size_t start = 0;
    // Looping while start is at most the size checks the part after the last backslash; a trailing
    // backslash leaves start equal to the size and an empty part that is rejected.
    while (start <= folder.size()) {
        const std::size_t end = std::min(folder.find('\\', start), folder.size());
        if (!IsSafeUpdateName(folder.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool UpdateStore::Publish(std::int64_t version, const std::vector<UpdateFileSource>& files,
                          std::string& error) {
    // The upper bound keeps versions within a signed 32-bit integer.
    if (version <= 0 || version > 0x7fffffff || files.empty()) {
        error = "an update needs a positive version and at least one file";
        return false;
    }
    // Files go into a fresh folder first; the database names them only once all are in place.
    const auto target = folder_ / std::to_string(version);
    // The process id in the staging name keeps two processes publishing the same version out of
    // each other's folders.
    const auto staging = folder_ / (std::to_string(version) + ".new-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove_all(staging, ec);
    std::filesystem::create_directories(staging, ec);
    // Whatever ends the publication, nothing is left in the staging folder: after success it has
    // become the version's folder.
    const RemoveOnExit cleanup{staging};
    std::vector<StoredFile> stored;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Only the source's final name is published; its folder on the administrator's side is
        // dropped.
        const std::string name = files[i].source.filename().string();
        if (!IsSafeUpdateName(name) || !IsSafeUpdateFolder(files[i].folder)) {
            error = "unsafe file name or folder: " + name + " in " + files[i].folder;
            return false;
        }
        // The download script finds a file by its name alone.
        if (std::any_of(stored.begin(), stored.end(),
                        [&](const StoredFile& file) { return file.name == name; })) {
            error = "two files named " + name;
            return false;
        }
        // Reading is limited to kMaxFileSize, 512 MiB.
        const auto content = ReadWholeFile(files[i].source, kMaxFileSize);
        // Staged as 0, 1, 2 and so on, never under the outside name.
        if (!content || !WriteFileAtomically(staging / std::to_string(i), *content)) {
            error = "cannot copy " + files[i].source.string();
            return false;
        }
        stored.push_back({name, files[i].folder, Sha256Hex(*content),
                          static_cast<std::int64_t>(content->size())});
    }
    const std::string manifest = BuildManifest(version, stored);
    const std::string signature = key_.Sign(manifest);
    // An Ed25519 signature in hex is 128 characters; any other length is treated as a signing
    // failure.
    if (signature.size() != 128) {
        error = "the manifest could not be signed";
        return false;
    }
    // The lock and the transaction are taken before the folder swap and kept through the commit;
    // NewestAfter and ReadPiece take the same lock for their queries.
    auto lock = db_.Lock();
    Transaction transaction(db_);
    std::filesystem::remove_all(target, ec);
    std::filesystem::rename(staging, target, ec);
    if (ec || !transaction.ok() || !StoreRows(db_, version, stored, manifest, signature) ||
        !transaction.Commit()) {
        error = "the update could not be stored";
        return false;
    }
    return true;
}

// Versions strictly greater than the argument only, the highest first, so one row at most.
std::optional<PublishedUpdate> UpdateStore::NewestAfter(std::int64_t version) {
    auto lock = db_.Lock();
    Statement select(db_, "SELECT version, file_list, folder_list, manifest, signature "
                          "FROM updates WHERE version > ?1 ORDER BY version DESC LIMIT 1");
    if (!select.Bind(1, version).Next()) {
        return std::nullopt;
    }
    return PublishedUpdate{select.Int(0), select.Bytes(1), select.Bytes(2), select.Bytes(3),
                           select.Bytes(4)};
}

PieceResult UpdateStore::ReadPiece(std::int64_t version, std::string_view name, std::int64_t from,
                                   std::int64_t maxLength, UpdatePiece& piece) {
    std::int64_t position = 0;
    {
        auto lock = db_.Lock();
        Statement select(
            db_, "SELECT position, size FROM update_files WHERE version = ?1 AND name = ?2");
        if (!select.Bind(1, version).BindText(2, name).Next()) {
            return PieceResult::UnknownFile;
        }
        position = select.Int(0);
        piece.fileSize = select.Int(1);
    }
    // A start equal to the file size is allowed: it yields an empty piece marked finished, which
    // is how a file of zero bytes is fetched.
    if (from < 0 || from > piece.fileSize || maxLength <= 0) {
        return PieceResult::BadRange;
    }
    // For a 3,000,000-byte file read from 2,500,000 with maxLength 4,000,000, the count is
    // min(4,000,000, 500,000, 1,048,576) = 500,000, and the piece ends the file.
    const auto count = std::min<std::int64_t>(
        {maxLength, piece.fileSize - from, static_cast<std::int64_t>(kMaxPieceLength)});
    const auto data =
        ReadFileRange(folder_ / std::to_string(version) / std::to_string(position),
                      static_cast<std::uint64_t>(from), static_cast<std::size_t>(count));
    // A short read means the stored file no longer matches its recorded size.
    if (!data || static_cast<std::int64_t>(data->size()) != count) {
        return PieceResult::Failed;
    }
    piece.data = *data;
    piece.finished = from + count >= piece.fileSize;
    return PieceResult::Ok;
}

} // namespace kalvera
