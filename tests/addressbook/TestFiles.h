#pragma once

#include "core/TNString.h"
#include "tests/storage/RecordBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Failure messages show a text's bytes, escaped where they are not printable ASCII.
inline void PrintTo(const TNString& text, std::ostream* out) {
    static const char* const kHex = "0123456789ABCDEF";
    *out << '"';
    for (unsigned char c : text.view()) {
        if (c >= 32 && c < 127 && c != '\\')
            *out << static_cast<char>(c);
        else
            *out << "\\x" << kHex[c >> 4] << kHex[c & 15];
    }
    *out << '"';
}

namespace testfiles {

inline std::string ReadAll(const std::filesystem::path& path) {
    return TempFolder::ReadFile(path);
}

inline void WriteAll(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The files in a folder whose names start with `prefix`.
inline std::vector<std::filesystem::path> FilesStartingWith(const std::filesystem::path& folder,
                                                            const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path());
    return found;
}

// After a save over a file that could not be read whole, that file lies beside the new one as
// "<name>.unreadable-<date>", byte for byte.
inline void ExpectKeptBeside(const std::filesystem::path& file, const std::string& bytes) {
    const auto kept =
        FilesStartingWith(file.parent_path(), file.filename().string() + ".unreadable-");
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(ReadAll(kept[0]), bytes);
}

// Builds the bytes of a record file by hand, field after field.
class Bytes {
public:
    Bytes& Number(std::uint32_t value, int width) {
        bytes_ += recordbytes::UInt(value, width);
        return *this;
    }
    Bytes& Raw(std::string_view bytes) {
        bytes_.append(bytes);
        return *this;
    }
    // A text with a length prefix of prefixBits, its bytes complemented.
    Bytes& Text(std::string_view text, int prefixBits) {
        bytes_ += recordbytes::Text(text, prefixBits / 8);
        return *this;
    }
    Bytes& Header(std::string_view magic, int version) {
        bytes_ += recordbytes::Header(magic, version);
        return *this;
    }
    Bytes& Date(int day, int month, int year) {
        return Number(static_cast<std::uint32_t>(day), 1)
            .Number(static_cast<std::uint32_t>(month), 1)
            .Number(static_cast<std::uint32_t>(year), 2);
    }
    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;
};

} // namespace testfiles
