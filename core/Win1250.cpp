/*
 * Converts between Windows-1250 bytes and Unicode code points, and between whole Windows-1250 and
 * UTF-8 texts. Bytes below 0x80 map to the same code point. The upper half goes through a
 * 128-entry table, and the reverse direction through a copy of that table sorted by code point at
 * compile time and binary-searched. Anything with no counterpart on the other side becomes "?": an
 * undefined byte, a character outside the code page or malformed UTF-8. Both text conversions
 * therefore always return a result.
 */
#include "core/Win1250.h"

#include "core/TNString.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

namespace {

// Bytes and code points below this value are equal in both encodings and skip the tables.
constexpr unsigned char kAsciiEnd = 0x80;
// Marks a byte of the upper half that the code page leaves without a character.
constexpr char32_t kUndefined = 0;

// The characters of bytes 0x80-0xFF.
constexpr std::array<char32_t, 128> kUpperHalf = {
    0x20AC,     kUndefined, 0x201A, kUndefined, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    kUndefined, 0x2030,     0x0160, 0x2039,     0x015A, 0x0164, 0x017D, 0x0179, // 88
    kUndefined, 0x2018,     0x2019, 0x201C,     0x201D, 0x2022, 0x2013, 0x2014, // 90
    kUndefined, 0x2122,     0x0161, 0x203A,     0x015B, 0x0165, 0x017E, 0x017A, // 98
    0x00A0,     0x02C7,     0x02D8, 0x0141,     0x00A4, 0x0104, 0x00A6, 0x00A7, // A0
    0x00A8,     0x00A9,     0x015E, 0x00AB,     0x00AC, 0x00AD, 0x00AE, 0x017B, // A8
    0x00B0,     0x00B1,     0x02DB, 0x0142,     0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8,     0x0105,     0x015F, 0x00BB,     0x013D, 0x02DD, 0x013E, 0x017C, // B8
    0x0154,     0x00C1,     0x00C2, 0x0102,     0x00C4, 0x0139, 0x0106, 0x00C7, // C0
    0x010C,     0x00C9,     0x0118, 0x00CB,     0x011A, 0x00CD, 0x00CE, 0x010E, // C8
    0x0110,     0x0143,     0x0147, 0x00D3,     0x00D4, 0x0150, 0x00D6, 0x00D7, // D0
    0x0158,     0x016E,     0x00DA, 0x0170,     0x00DC, 0x00DD, 0x0162, 0x00DF, // D8
    0x0155,     0x00E1,     0x00E2, 0x0103,     0x00E4, 0x013A, 0x0107, 0x00E7, // E0
    0x010D,     0x00E9,     0x0119, 0x00EB,     0x011B, 0x00ED, 0x00EE, 0x010F, // E8
    0x0111,     0x0144,     0x0148, 0x00F3,     0x00F4, 0x0151, 0x00F6, 0x00F7, // F0
    0x0159,     0x016F,     0x00FA, 0x0171,     0x00FC, 0x00FD, 0x0163, 0x02D9, // F8
};

// Pairs a character with its byte so the sorted table can be searched by character and still yield
// the byte.
struct Entry {
    char32_t codePoint;
    unsigned char byte;
};

constexpr bool ByCodePoint(const Entry& a, const Entry& b) {
    return a.codePoint < b.codePoint;
}

// Counted from the table, so the sorted array holds exactly one entry per defined byte.
constexpr std::size_t kDefined = static_cast<std::size_t>(std::count_if(
    kUpperHalf.begin(), kUpperHalf.end(), [](char32_t c) { return c != kUndefined; }));

// The upper half sorted by character, for encoding.
constexpr std::array<Entry, kDefined> kByCodePoint = [] {
    std::array<Entry, kDefined> entries{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
        if (kUpperHalf[i] != kUndefined)
            entries[n++] = {kUpperHalf[i], static_cast<unsigned char>(kAsciiEnd + i)};
    }
    // Sorting here lets CodePointToWin1250 use lower_bound, and an edit to kUpperHalf is re-sorted
    // automatically.
    std::sort(entries.begin(), entries.end(), ByCodePoint);
    return entries;
}();

// These asserts stop the build if an edit to the table changes the count, puts a character in the
// ASCII range, or gives two bytes the same character, which would make encoding ambiguous.
static_assert(kDefined == 123);
static_assert(kByCodePoint.front().codePoint >= kAsciiEnd);
static_assert(std::adjacent_find(kByCodePoint.begin(), kByCodePoint.end(),
                                 [](const Entry& a, const Entry& b) {
                                     return a.codePoint == b.codePoint;
                                 }) == kByCodePoint.end(),
              "every character has one byte");

// One UTF-8 sequence read from the front of a text.
struct Sequence {
    char32_t codePoint;
    std::size_t length;
};

// A byte that begins no well-formed sequence (a stray continuation byte, a sequence cut short, an
// overlong form, an encoded surrogate) reads as one "?", and reading goes on after it. The old
// five- and six-byte forms are well formed: they read as one character, which no code page holds.
Sequence ReadSequence(std::string_view text) {
    // Refusing with length 1 resumes reading at the very next byte, so C3 followed by 41 reads as
    // "?" then "A".
    constexpr Sequence kRefused = {'?', 1};
    // Indexed by sequence length: the smallest code point each length may carry. A smaller one is
    // an overlong form, so C0 80 decodes to 0, which is below 0x80, and is refused.
    constexpr std::array<char32_t, 7> kShortest = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < kAsciiEnd)
        return {lead, 1};
    // The count of leading one bits is the length: 0xC3 gives 2, while a continuation byte gives 1
    // and is refused.
    const auto length = static_cast<std::size_t>(std::countl_one(lead));
    if (length < 2 || length >= kShortest.size() || text.size() < length)
        return kRefused;
    // Keeps the payload bits of the lead byte; for length 2 the mask is 0x7F >> 2 = 0x1F.
    char32_t codePoint = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto unit = static_cast<unsigned char>(text[i]);
        if ((unit & 0xC0) != 0x80)
            return kRefused;
        // C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
        codePoint = codePoint << 6 | (unit & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < kShortest[length] || surrogate)
        return kRefused;
    return {codePoint, length};
}

void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return;
    }
    // Each continuation byte carries six bits, so the value alone decides how many follow the
    // lead.
    const int continuations = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    constexpr std::array<unsigned char, 4> kLeadMarks = {0x00, 0xC0, 0xE0, 0xF0};
    // 0xE9 has one continuation: the lead is 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | 0x29 = 0xA9.
    out.push_back(static_cast<char>(kLeadMarks[static_cast<std::size_t>(continuations)] |
                                    (c >> (6 * continuations))));
    for (int shift = 6 * (continuations - 1); shift >= 0; shift -= 6)
        out.push_back(static_cast<char>(0x80 | ((c >> shift) & 0x3F)));
}

} // namespace

std::optional<char32_t> Win1250ToCodePoint(unsigned char byte) {
    if (byte < kAsciiEnd)
        return byte;
    const char32_t codePoint = kUpperHalf[byte - kAsciiEnd];
    if (codePoint == kUndefined)
        return std::nullopt;
    return codePoint;
}

std::optional<unsigned char> CodePointToWin1250(char32_t codePoint) {
    if (codePoint < kAsciiEnd)
        return static_cast<unsigned char>(codePoint);
    const Entry key = {codePoint, 0};
    // An absent character either runs past the end or lands on a larger entry, which fails the
    // equality check.
    const auto found = std::lower_bound(kByCodePoint.begin(), kByCodePoint.end(), key, ByCodePoint);
    if (found == kByCodePoint.end() || found->codePoint != codePoint)
        return std::nullopt;
    return found->byte;
}

std::string ToWin1250(std::string_view utf8) {
    std::string win1250;
    // Each sequence consumes at least one byte and yields exactly one, so the output is never
    // longer than the input and the loop always ends.
    win1250.reserve(utf8.size());
    while (!utf8.empty()) {
        const Sequence sequence = ReadSequence(utf8);
        win1250.push_back(static_cast<char>(CodePointToWin1250(sequence.codePoint).value_or('?')));
        utf8.remove_prefix(sequence.length);
    }
    return win1250;
}

std::string ToUtf8(std::string_view win1250) {
    std::string utf8;
    // The reserve is a lower bound, since an upper-half byte takes two or three bytes in UTF-8.
    utf8.reserve(win1250.size());
    for (char byte : win1250)
        AppendUtf8(Win1250ToCodePoint(static_cast<unsigned char>(byte)).value_or('?'), utf8);
    return utf8;
}

TNString Cz(std::string_view utf8) {
    // Lets code write text in UTF-8 and get the string's Windows-1250 bytes, with unmappable
    // characters as "?".
    return TNString(std::string_view(ToWin1250(utf8)));
}
