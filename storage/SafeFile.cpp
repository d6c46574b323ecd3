#include "storage/SafeFile.h"

#include "core/TNCommon.h"
#include "core/TNFile.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// A name beside the target that no other writer uses at the same time.
fs::path TemporaryBeside(const fs::path& path) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path temp = path;
    temp += ".tmp-" + std::to_string(random() % 1000000000ULL);
    return temp;
}

} // namespace

bool WriteFileSafely(const fs::path& path, const std::function<bool(TNFile&)>& writeBody) {
    const fs::path temp = TemporaryBeside(path);
    bool ok = false;
    {
        TNFile file(temp, TNFile::Mode::Write);
        ok = file.isOpen() && writeBody(file) && file.Sync() && file.Close();
    }
    std::error_code error;
    if (ok) {
        fs::rename(temp, path, error);
        ok = !error;
    }
    if (!ok)
        fs::remove(temp, error);
    return ok;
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
    if (known && body(file, version) && file.ok()) {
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
        if (fs::exists(path, error) && !KeepUnreadable(path))
            return false;
        unreadable_.reset();
    }
    return WriteFileSafely(path, [&](TNFile& file) {
        return TNCommon::WriteFileHeader(magic, version, file) && body(file);
    });
}
