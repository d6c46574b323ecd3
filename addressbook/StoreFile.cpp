/*
 * Holds helpers shared by the address-book stores: a path check, a save that creates the parent
 * folder first, and a cap on how much room a record count read from a file may reserve.
 */
#include "addressbook/StoreFile.h"

#include "core/TNFile.h"
#include "storage/TNDirs.h"

#include <algorithm>
#include <system_error>

namespace storefile {

bool IsUsable(const std::filesystem::path& path) {
    return path.native().size() > 5;
}

bool Save(RecordFile& recordFile, const std::filesystem::path& path, const char* magic, int version,
          const RecordFile::BodyWriter& body) {
    if (!IsUsable(path))
        return false;
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty() && !TNDirs::EnsureDirectory(folder))
        return false;
    return recordFile.Write(path, magic, version, body);
}

std::size_t ReservableCount(std::uint32_t count, const TNFile& file, std::size_t minRecordBytes) {
    // Integer division: with 100 bytes left and minRecordBytes 19, fits is 5, so a stored count of
    // 1000 reserves room for only 5 records.
    const std::uint64_t fits = file.remaining() / minRecordBytes;
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, fits));
}

} // namespace storefile
