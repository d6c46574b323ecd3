#pragma once

#include "core/TNCommon.h"
#include "storage/SafeFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <type_traits>
#include <vector>

class TNFile;

// What the address book's stores share when they read and write their record files.
namespace storefile {

// A path of five characters or fewer is not a resolved data path: nobody is signed in.
bool IsUsable(const std::filesystem::path& path);

// Creates the file's folder when missing and writes the file through the record-file helper.
// Nothing is written (false) for an unusable path or when the folder cannot be created.
bool Save(RecordFile& recordFile, const std::filesystem::path& path, const char* magic, int version,
          const RecordFile::BodyWriter& body);

// How many records of at least minRecordBytes each are worth reserving room for: never more than
// the rest of the file can hold, so that a damaged count cannot exhaust memory.
std::size_t ReservableCount(std::uint32_t count, const TNFile& file, std::size_t minRecordBytes);

// Reads an unsigned little-endian number of `width` bytes into a field of any integer type (a
// boolean takes any non-zero byte as true); a read past the end leaves 0 and marks the file
// failed.
template <typename T> void Read(TNFile& file, int width, T& field) {
    const std::uint32_t value = TNCommon::ReadUInt(width, file);
    if constexpr (std::is_same_v<T, bool>)
        field = value != 0;
    else
        field = static_cast<T>(value);
}

// Writes the `width` lowest bytes of a number, or a boolean as one byte 0 or 1.
template <typename T> bool Write(TNFile& file, T value, int width) {
    if constexpr (std::is_same_v<T, bool>)
        return TNCommon::WriteUInt(value ? 1U : 0U, width, file);
    else
        return TNCommon::WriteUInt(static_cast<std::uint32_t>(value), width, file);
}

// Appends up to `count` records read by readOne(record); a record cut short ends the list there,
// so only whole records are kept. False when fewer than `count` records were read.
template <typename T, typename ReadOne>
bool ReadRecords(TNFile& file, std::uint32_t count, std::size_t minRecordBytes,
                 std::vector<std::unique_ptr<T>>& items, ReadOne readOne) {
    items.reserve(items.size() + ReservableCount(count, file, minRecordBytes));
    for (std::uint32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<T>();
        if (!readOne(*record))
            return false;
        items.push_back(std::move(record));
    }
    return true;
}

} // namespace storefile
