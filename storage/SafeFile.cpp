#include "storage/SafeFile.h"

#include "core/TNCommon.h"
#include "core/TNFile.h"
#include "platform/Descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr int kTemporaryAttempts = 16;

using platform::Descriptor;

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

fs::path FolderOf(const fs::path& path) {
    return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

// A name beside the target that no other writer uses at the same time.
fs::path TemporaryBeside(const fs::path& path) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path temp = path;
    temp += std::string(kTemporaryMark) + std::to_string(random() % 1000000000ULL);
    return temp;
}

// True when a name is one of the names TemporaryBeside gives the target's temporary files.
bool IsTemporaryOf(const std::string& name, const std::string& target) {
    const std::string prefix = target + std::string(kTemporaryMark);
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// True while the path still names the file open as fd.
bool StillNames(const fs::path& path, int fd) {
    struct stat byName {};
    struct stat byDescriptor {};
    return ::stat(path.c_str(), &byName) == 0 && ::fstat(fd, &byDescriptor) == 0 &&
           byName.st_dev == byDescriptor.st_dev && byName.st_ino == byDescriptor.st_ino;
}

// Creates a fresh temporary file beside the target and locks it, so that no cleaner removes it
// while it is written. A cleaner may take the name away between creation and lock; the name is
// then checked after locking and another one taken.
Descriptor CreateLockedTemporary(const fs::path& path, fs::path& temp) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temp = TemporaryBeside(path);
        Descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST)
                continue;
            return Descriptor();
        }
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && StillNames(temp, fd.get()))
            return fd;
    }
    return Descriptor();
}

// The temporary file as a TNFile for the body; the lock stays on the descriptor kept apart.
TNFile OpenForWriting(const Descriptor& locked) {
    const int fd = ::dup(locked.get());
    std::FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!stream && fd >= 0)
        ::close(fd);
    return TNFile(stream, TNFile::Mode::Write);
}

} // namespace

bool SyncFolder(const fs::path& folder) {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Some file systems cannot sync a folder at all (EINVAL); there is nothing more to ask for.
    return fd.valid() && (::fsync(fd.get()) == 0 || errno == EINVAL);
}

int RemoveStaleTemporaries(const fs::path& path) {
    const std::string target = path.filename().string();
    int removed = 0;
    std::error_code error;
    fs::directory_iterator entries(FolderOf(path), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path temp = entries->path();
        if (!IsTemporaryOf(temp.filename().string(), target))
            continue;
        const Descriptor fd(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // A living writer holds the lock until its file is renamed; a crashed one holds nothing.
        if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && StillNames(temp, fd.get()) &&
            ::unlink(temp.c_str()) == 0)
            ++removed;
    }
    return removed;
}

bool WriteFileSafely(const fs::path& path, const std::function<bool(TNFile&)>& writeBody) {
    RemoveStaleTemporaries(path);
    fs::path temp;
    // Holds the lock on the temporary file until it has been renamed.
    const Descriptor locked = CreateLockedTemporary(path, temp);
    if (!locked.valid())
        return false;
    bool ok = false;
    {
        TNFile file = OpenForWriting(locked);
        ok = file.isOpen() && writeBody(file) && file.Sync() && file.Close();
    }
    std::error_code error;
    if (ok) {
        fs::rename(temp, path, error);
        ok = !error;
    }
    if (!ok) {
        fs::remove(temp, error);
        return false;
    }
    // Without this a power loss may bring back the old file, or no file at all.
    return SyncFolder(FolderOf(path));
}

std::optional<fs::path> KeepUnreadable(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(path, error))
        return std::nullopt;
    const std::string base = path.filename().string() + ".unreadable-" + TimeStamp();
    fs::path kept = path.parent_path() / base;
    for (int n = 2; fs::exists(kept, error); ++n)
        kept = path.parent_path() / (base + "-" + std::to_string(n));
    fs::rename(path, kept, error);
    if (error)
        return std::nullopt;
    return kept;
}

RecordFile::Outcome RecordFile::Read(const fs::path& path, const char* magic,
                                     std::initializer_list<int> versions, const BodyReader& body) {
    RemoveStaleTemporaries(path);
    TNFile file(path, TNFile::Mode::Read);
    if (!file.isOpen()) {
        std::error_code error;
        if (!fs::exists(path, error) && !error)
            return Outcome::Missing;
        // There but unreadable (permissions, a folder in its place): never overwritten blindly.
        unreadable_ = path;
        return Outcome::Incomplete;
    }
    const int version = TNCommon::ReadFileHeader(magic, file);
    const bool known = std::find(versions.begin(), versions.end(), version) != versions.end();
    // Bytes after the declared records mean a damaged count: the file was not read whole.
    if (known && body(file, version) && file.ok() && file.atEnd()) {
        if (unreadable_ == path)
            unreadable_.reset();
        return Outcome::Complete;
    }
    unreadable_ = path;
    return Outcome::Incomplete;
}

bool RecordFile::Write(const fs::path& path, const char* magic, int version,
                       const BodyWriter& body) {
    if (unreadable_ == path) {
        // Without a copy kept beside, the file is not overwritten.
        std::error_code error;
        if (fs::exists(path, error)) {
            keptBeside_ = KeepUnreadable(path);
            if (!keptBeside_)
                return false;
        }
        unreadable_.reset();
    }
    return WriteFileSafely(path, [&](TNFile& file) {
        return TNCommon::WriteFileHeader(magic, version, file) && body(file);
    });
}
