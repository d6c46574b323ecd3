#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

class TNFile;

// Writes a whole file so that a crash or a full disk never leaves it half written: the body goes
// to a temporary file in the same folder, which is flushed to disk and then renamed over the old
// file, and the folder is synced so that the rename survives a power loss. False (and the old
// file untouched) when any step before the rename fails. The temporary file is locked while it is
// written, and temporary files of the same target left by a crashed writer are removed first.
// The file is the owner's alone (0600), also when the old one it replaces was open to others.
bool WriteFileSafely(const std::filesystem::path& path,
                     const std::function<bool(TNFile&)>& writeBody);

// Removes the temporary files that writers of `path` left behind when they died: only names of
// the form "<name>.tmp-<digits>" beside it whose lock can be taken, so never a file that a
// running writer (of this or another process) still holds. Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& path);

// Puts the folder's entries (a file renamed into it) on disk; false when the system refuses.
bool SyncFolder(const std::filesystem::path& folder);

// Moves a file that could not be read completely aside as "<name>.unreadable-<date>", so that the
// next write does not destroy what it may still hold. Returns the new path.
std::optional<std::filesystem::path> KeepUnreadable(const std::filesystem::path& path);

// The read and write side of one record file of a store: the header (magic and version), the
// body by the owner's functions, and the rule that a file read incompletely (cut short, or with
// bytes left after the records its body declares) is kept beside before the first write over it.
// Reading and writing both clear away the stale temporary files of the path.
class RecordFile {
public:
    enum class Outcome {
        Missing,   // no file: the owner keeps its defaults
        Complete,  // header recognised and body read to its end
        Incomplete // foreign magic, unknown version, a body cut short or bytes after it
    };
    // Reads the body for the versions given; the body returns false when the file ended early.
    using BodyReader = std::function<bool(TNFile&, int version)>;
    using BodyWriter = std::function<bool(TNFile&)>;

    Outcome Read(const std::filesystem::path& path, const char* magic,
                 std::initializer_list<int> versions, const BodyReader& body);
    bool Write(const std::filesystem::path& path, const char* magic, int version,
               const BodyWriter& body);
    // Where the last Write kept the file it could not read beside, once; empty when it kept none.
    std::optional<std::filesystem::path> TakeKeptBeside() { return std::exchange(keptBeside_, {}); }

private:
    // The file last read incompletely; kept beside before it is next written.
    std::optional<std::filesystem::path> unreadable_;
    std::optional<std::filesystem::path> keptBeside_;
};
