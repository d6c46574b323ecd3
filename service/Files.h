#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kalvera {

// Writes a temporary file beside the target, flushes it to disk and renames it over the target,
// so that a reader never sees a half-written file. `mode` is the permission of the new file.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view content,
                         unsigned mode = 0644);
// Creates the file when it is missing and makes it readable and writable by its owner only, as
// a file that an older version made with wider rights becomes too.
bool MakeOwnerOnly(const std::filesystem::path& file, bool create = true);
// The whole file, or nothing when it cannot be read or is larger than maxBytes.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file,
                                         std::size_t maxBytes = 64 * 1024 * 1024);
// Up to `count` bytes from `offset`; nothing when the file cannot be read.
std::optional<std::string> ReadFileRange(const std::filesystem::path& file, std::uint64_t offset,
                                         std::size_t count);

} // namespace kalvera
