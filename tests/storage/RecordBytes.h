#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Builds the bytes of record files by hand, so tests compare against the layout itself rather
// than against what the writer happens to produce.
namespace recordbytes {

inline std::string UInt(std::uint32_t value, int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

inline std::string U16(std::uint32_t value) {
    return UInt(value, 2);
}

inline std::string U32(std::uint32_t value) {
    return UInt(value, 4);
}

inline std::string Complemented(std::string_view text) {
    std::string bytes(text);
    for (char& c : bytes)
        c = static_cast<char>(255 - static_cast<unsigned char>(c));
    return bytes;
}

// A string with a length prefix of prefixBytes bytes, stored complemented.
inline std::string Text(std::string_view text, int prefixBytes) {
    return UInt(static_cast<std::uint32_t>(text.size()), prefixBytes) + Complemented(text);
}

inline std::string Header(std::string_view magic, int version) {
    return U16(static_cast<std::uint32_t>(magic.size())) + std::string(magic) +
           U16(static_cast<std::uint32_t>(version));
}

// An item: type byte, key with an 8-bit prefix, then the value bytes as given.
inline std::string Item(int type, std::string_view key, const std::string& value) {
    return std::string(1, static_cast<char>(type)) + Text(key, 1) + value;
}

// True when the secret is in the bytes in any form a record file could hold it.
inline bool HoldsSecret(const std::string& bytes, std::string_view secret) {
    return bytes.find(secret) != std::string::npos ||
           bytes.find(Complemented(secret)) != std::string::npos;
}

} // namespace recordbytes
