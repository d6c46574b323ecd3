/*
 * File helpers built on POSIX calls: atomic replacement through a temporary file and rename,
 * tightening file rights to 0600, and bounded reads through std::ifstream. ReadWholeFile checks
 * the size first and then reads through ReadFileRange.
 */
#include "service/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace kalvera {

namespace {

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view content,
                         unsigned mode) {
    std::filesystem::path temp = file;
    // The process id in the name keeps a service and an administration command from writing the
    // same temporary file at once.
    temp += ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    // fsync before rename, so after a crash the target holds either the old content or the whole
    // new one.
    const bool written = WriteAll(fd, content) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // On any failure the temporary file is removed and the target is left untouched.
    if (!written || !closed || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool MakeOwnerOnly(const std::filesystem::path& file, bool create) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        // A missing file counts as success only when the caller did not ask to create it.
        return !create && errno == ENOENT;
    }
    // fchmod on the open descriptor changes the file that was opened, even if the path is renamed
    // meanwhile; failure to close also fails the call.
    const bool changed = ::fchmod(fd, 0600) == 0;
    return ::close(fd) == 0 && changed;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::size_t maxBytes) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > maxBytes) {
        return std::nullopt;
    }
    return ReadFileRange(file, 0, static_cast<std::size_t>(size));
}

std::optional<std::string> ReadFileRange(const std::filesystem::path& file, std::uint64_t offset,
                                         std::size_t count) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    in.seekg(static_cast<std::streamoff>(offset));
    std::string out(count, '\0');
    in.read(out.data(), static_cast<std::streamsize>(count));
    if (in.bad()) {
        return std::nullopt;
    }
    // A read past the end is not an error: a 10-byte file read from offset 4 with count 100 gives
    // 6 bytes.
    out.resize(static_cast<std::size_t>(in.gcount()));
    return out;
}

} // namespace kalvera
