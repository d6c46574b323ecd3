#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>

class TNFile;

// Writes a whole file so that a crash or a full disk never leaves it half written: the body goes
// to a temporary file in the same folder, which is flushed to disk and then renamed over the old
// file. False (and the old file untouched) when any step fails.
bool WriteFileSafely(const std::filesystem::path& path,
                     const std::function<bool(TNFile&)>& writeBody);

// Moves a file that could not be read completely aside as "<name>.unreadable-<date>", so that the
// next write does not destroy what it may still hold. Returns the new path.
std::optional<std::filesystem::path> KeepUnreadable(const std::filesystem::path& path);

// The read and write side of one record file of a store: the header (magic and version), the
// body by the owner's functions, and the rule that a file read incompletely is kept beside before
// the first write over it.
class RecordFile {
public:
    enum class Outcome {
        Missing,   // no file: the owner keeps its defaults
        Complete,  // header recognised and body read to its end
        Incomplete // foreign magic, unknown version, or a body cut short
    };
    // Reads the body for the versions given; the body returns false when the file ended early.
    using BodyReader = std::function<bool(TNFile&, int version)>;
    using BodyWriter = std::function<bool(TNFile&)>;

    Outcome Read(const std::filesystem::path& path, const char* magic,
                 std::initializer_list<int> versions, const BodyReader& body);
    bool Write(const std::filesystem::path& path, const char* magic, int version,
               const BodyWriter& body);

private:
    // The file last read incompletely; kept beside before it is next written.
    std::optional<std::filesystem::path> unreadable_;
};
