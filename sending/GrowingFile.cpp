/*
 * Appends bytes to an existing file with stdio. It keeps a growing text on disk by appending only
 * the new tail when the same path was last written whole, and otherwise rewrites it whole through
 * WriteFileSafely.
 */
#include "sending/GrowingFile.h"

#include "core/TNFile.h"
#include "storage/SafeFile.h"

#include <cstdio>

bool AppendToFile(const std::filesystem::path& path, std::string_view bytes, bool durable) {
    if (path.empty())
        return false;
    // "r+b" opens only a file that exists; the end is sought once, as its only writer.
    std::FILE* stream = std::fopen(path.c_str(), "r+b");
    TNFile file(stream, TNFile::Mode::Write);
    if (!file.isOpen() || std::fseek(stream, 0, SEEK_END) != 0 ||
        !file.WriteBytes(bytes.data(), bytes.size()))
        return false;
    return durable ? file.Sync() && file.Close() : file.Close();
}

bool GrowingFile::Update(const std::filesystem::path& path, std::string_view whole,
                         std::size_t added) {
    if (path.empty())
        return false;
    // Appending is right only when the file already holds the text before the new bytes: for a
    // 100-byte whole with added 10, bytes 90 to 99 are appended.
    if (path == written_ && added <= whole.size() &&
        AppendToFile(path, whole.substr(whole.size() - added), false))
        return true;
    const bool ok = WriteFileSafely(
        path, [whole](TNFile& file) { return file.WriteBytes(whole.data(), whole.size()); });
    written_ = ok ? path : std::filesystem::path();
    return ok;
}
