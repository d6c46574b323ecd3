#include "core/TNString.h"

#include "core/TNCommon.h"
#include "core/TNFile.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

// length() is a signed 32-bit count, so no text may grow beyond it.
constexpr std::size_t kMaxLength = INT_MAX;
// A limit that no position reaches.
constexpr int kNoLimit = INT_MAX;
// Element names longer than this are refused (the service never uses such names).
constexpr std::size_t kMaxNameLength = 511;
constexpr std::string_view kPathSeparators = " ,;\r\n";

std::string_view CString(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// Runs a change of a std::string. The operations used give the strong guarantee, so when memory
// runs short the text stays as it was and the change reports false.
template <typename Change> bool Guarded(Change&& change) {
    try {
        change();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

bool AppendTo(std::string& text, std::string_view piece) {
    if (piece.size() > kMaxLength - text.size())
        return false;
    return Guarded([&] { text.append(piece); });
}

// Only ASCII letters are folded: Czech letters compare exactly, as in the C locale.
unsigned char Fold(char c, bool caseSensitive) {
    const auto b = static_cast<unsigned char>(c);
    if (!caseSensitive && b >= 'A' && b <= 'Z')
        return static_cast<unsigned char>(b - 'A' + 'a');
    return b;
}

bool SameByte(char a, char b, bool caseSensitive) {
    return Fold(a, caseSensitive) == Fold(b, caseSensitive);
}

bool MatchesAt(std::string_view text, std::string_view needle, std::size_t p, bool caseSensitive,
               int limit) {
    for (std::size_t i = 0; i < needle.size(); ++i) {
        const std::size_t position = p + i;
        if (position >= text.size() || !SameByte(text[position], needle[i], caseSensitive))
            return false;
        // Bytes beyond the limit are not compared: the needle is accepted up to there.
        if (position >= static_cast<std::size_t>(limit))
            return true;
    }
    return true;
}

// Position of the first match at or after start, or -1. Candidates run up to `limit` (inclusive);
// a candidate is accepted once its bytes up to the limit match.
int Search(std::string_view text, std::string_view needle, int start, bool caseSensitive,
           int limit) {
    const int length = static_cast<int>(text.size());
    const int n = static_cast<int>(needle.size());
    if (n == 0 || start < 0 || start >= length || length - start < n || limit < start)
        return -1;
    const int last = std::min(limit, length - 1);
    for (int p = start; p <= last; ++p) {
        if (SameByte(text[static_cast<std::size_t>(p)], needle[0], caseSensitive) &&
            MatchesAt(text, needle, static_cast<std::size_t>(p), caseSensitive, limit))
            return p;
    }
    return -1;
}

std::string UrlEncoded(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const bool kept =
            (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
        if (b == ' ') {
            encoded += '+';
        } else if (kept) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[b >> 4];
            encoded += kHex[b & 0x0F];
        }
    }
    return encoded;
}

// Windows-1250 letters to their plain ASCII base; what has no base becomes "?".
constexpr std::array<char, 256> MakePlainTable() {
    std::array<char, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b)
        table[b] = b < 0x80 ? static_cast<char>(b) : '?';
    const auto map = [&table](std::string_view from, char to) {
        for (char c : from)
            table[static_cast<unsigned char>(c)] = to;
    };
    map("\xE1\xE4", 'a');
    map("\xE8", 'c');
    map("\xEF", 'd');
    map("\xE9\xEC\xEB", 'e');
    map("\xED", 'i');
    map("\xF2", 'n');
    map("\xF3\xF6", 'o');
    map("\xF8", 'r');
    map("\x9A", 's');
    map("\x9D", 't');
    map("\xFA\xF9\xFC", 'u');
    map("\xFD", 'y');
    map("\x9E", 'z');
    map("\xC1\xC4", 'A');
    map("\xC8", 'C');
    map("\xCF", 'D');
    map("\xC9\xCC\xCB", 'E');
    map("\xCD", 'I');
    map("\xD2", 'N');
    map("\xD3\xD6", 'O');
    map("\xD8", 'R');
    map("\x8A", 'S');
    map("\x8D", 'T');
    map("\xDA\xD9\xDC", 'U');
    map("\xDD", 'Y');
    map("\x8E", 'Z');
    // Grave accent, tilde, caron, diaeresis and section sign.
    map("`~\xA1\xA8\xA7", ' ');
    map("\x96", '-');
    return table;
}

constexpr std::array<char, 256> kPlain = MakePlainTable();

void Complement(std::string& bytes) {
    for (char& c : bytes)
        c = static_cast<char>(~static_cast<unsigned char>(c));
}

bool ValidPrefix(int prefixBits) {
    return prefixBits == 0 || prefixBits == 8 || prefixBits == 16 || prefixBits == 24 ||
           prefixBits == 32;
}

std::uint64_t PrefixMaximum(int prefixBits) {
    return (std::uint64_t{1} << prefixBits) - 1;
}

// Content of one element: positions of its first and last byte (last = first - 1 when empty).
struct Span {
    int first;
    int last;
};

// The first element `name` found from `start` within a region ending at `last` (inclusive).
bool FindElement(std::string_view text, std::string_view name, int start, int last, Span& content) {
    // Built by appending: GCC 12 misreads `"<" + std::string` at -O3 as an overlapping copy.
    std::string opening(1, '<');
    opening.append(name);
    const int open = Search(text, opening, start, false, last);
    if (open < 0)
        return false;
    // A longer name that merely begins with the wanted one ends the lookup; it is not skipped.
    const std::size_t afterName = static_cast<std::size_t>(open) + opening.size();
    if (afterName >= text.size() || (text[afterName] != '>' && text[afterName] != ' '))
        return false;
    // Attributes up to ">" are skipped.
    const int tagEnd = Search(text, ">", static_cast<int>(afterName), true, last);
    if (tagEnd < 0)
        return false;
    std::string closing("</");
    closing.append(name).append(">");
    const int close = Search(text, closing, tagEnd + 1, false, last);
    if (close < 0)
        return false;
    content = {tagEnd + 1, close - 1};
    return true;
}

// Narrows `region` to the content of each element named in `path`, in turn.
bool NarrowToPath(std::string_view text, std::string_view path, Span& region) {
    while (!path.empty()) {
        const std::size_t skip = path.find_first_not_of(kPathSeparators);
        if (skip == std::string_view::npos)
            break;
        path.remove_prefix(skip);
        const std::string_view name = path.substr(0, path.find_first_of(kPathSeparators));
        path.remove_prefix(name.size());
        if (name.size() > kMaxNameLength ||
            !FindElement(text, name, region.first, region.last, region))
            return false;
    }
    return true;
}

} // namespace

void TNString::Clear() {
    // Bytes past the end may still hold an earlier, longer text: bring them under the wipe.
    text_.resize(text_.capacity());
    OPENSSL_cleanse(text_.data(), text_.size());
    std::string().swap(text_);
    found_ = false;
}

bool TNString::Resize(int n) {
    if (n < 0)
        return false;
    return Guarded([&] { text_.resize(static_cast<std::size_t>(n)); });
}

bool TNString::Assign(const char* text) {
    return Assign(CString(text));
}

bool TNString::Assign(const TNString& other) {
    return Assign(other.view());
}

bool TNString::Assign(std::string_view bytes) {
    if (bytes.size() > kMaxLength)
        return false;
    return Guarded([&] { text_.assign(bytes); });
}

void TNString::Fill(char c) {
    std::fill(text_.begin(), text_.end(), c);
}

bool TNString::SetAt(char c, int position) {
    if (position < 0 || position >= length())
        return false;
    text_[static_cast<std::size_t>(position)] = c;
    return true;
}

bool TNString::Append(const char* text, bool urlEncode) {
    const std::string_view bytes = CString(text);
    if (!urlEncode)
        return AppendTo(text_, bytes);
    std::string encoded;
    return Guarded([&] { encoded = UrlEncoded(bytes); }) && AppendTo(text_, encoded);
}

bool TNString::Append(const TNString& other) {
    return AppendTo(text_, other.view());
}

bool TNString::AppendChar(char c) {
    return AppendTo(text_, std::string_view(&c, 1));
}

int TNString::Find(const char* needle, int start, bool returnEnd, bool caseSensitive, int limit) {
    const std::string_view wanted = CString(needle);
    const int p = Search(text_, wanted, start, caseSensitive, limit > 0 ? limit : kNoLimit);
    found_ = p >= 0;
    if (!found_)
        return 0;
    return returnEnd ? p + static_cast<int>(wanted.size()) : p;
}

bool TNString::Equals(const char* text, bool caseSensitive) const {
    const std::string_view other = CString(text);
    if (other.empty() || other.size() != text_.size())
        return false;
    return std::equal(other.begin(), other.end(), text_.begin(),
                      [caseSensitive](char a, char b) { return SameByte(a, b, caseSensitive); });
}

int TNString::ReplaceAll(const char* needle, const char* replacement, bool caseSensitive,
                         int maxCount) {
    const std::string_view from = CString(needle);
    const std::string_view to = CString(replacement);
    // Matches are found in the original text, left to right, each search starting after the
    // previous match; that is exactly "never search the inserted text", done in one pass.
    std::string result;
    int count = 0;
    std::size_t copied = 0;
    const bool done = Guarded([&] {
        while (maxCount <= 0 || count < maxCount) {
            const int p = Find(needle, static_cast<int>(copied), false, caseSensitive);
            if (!found_)
                break;
            const std::size_t at = static_cast<std::size_t>(p);
            const std::size_t grown = result.size() + (at - copied) + to.size();
            if (grown + (text_.size() - at - from.size()) > kMaxLength)
                break;
            result.append(text_, copied, at - copied);
            result.append(to);
            copied = at + from.size();
            ++count;
        }
        result.append(text_, copied);
    });
    if (!done)
        return 0;
    text_.swap(result);
    return count;
}

bool TNString::Substring(int start, int count, TNString& output) const {
    if (start < 0 || start > length())
        return false;
    const int available = length() - start;
    const int n = count < 1 ? available : std::min(count, available);
    return output.Assign(
        view().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(n)));
}

void TNString::DecodeEntities() {
    // "&amp;" comes before "&lt;" and "&gt;", so "&amp;lt;" ends as "<".
    static constexpr std::pair<const char*, const char*> kEntities[] = {
        {"&nbsp;", " "}, {"&br;", "\n"}, {"&quot;", "\""},
        {"&amp;", "&"},  {"&lt;", "<"},  {"&gt;", ">"},
    };
    for (const auto& [entity, text] : kEntities)
        ReplaceAll(entity, text, false);
}

void TNString::UrlEncode() {
    std::string encoded;
    if (Guarded([&] { encoded = UrlEncoded(text_); }) && encoded.size() <= kMaxLength)
        text_.swap(encoded);
}

void TNString::StripDiacritics() {
    for (char& c : text_)
        c = kPlain[static_cast<unsigned char>(c)];
}

bool TNString::GetTagValue(const TNString& source, const char* name, const char* path,
                           bool decodeEntities, TNString& output, int index) {
    const std::string_view text = source.view();
    const std::string_view wanted = CString(name);
    Span region{0, source.length() - 1};
    bool ok = !wanted.empty() && wanted.size() <= kMaxNameLength && index >= 0 &&
              NarrowToPath(text, CString(path), region);
    Span content{};
    for (int start = region.first, k = 0; ok && k <= index; ++k) {
        ok = FindElement(text, wanted, start, region.last, content);
        // The next occurrence is searched from the end of this one's content.
        start = content.last;
    }
    std::string value;
    if (ok) {
        const auto size = static_cast<std::size_t>(content.last - content.first + 1);
        ok = Guarded(
            [&] { value.assign(text.substr(static_cast<std::size_t>(content.first), size)); });
    }
    // The source is read completely before the output is touched: they may be the same string.
    output.Clear();
    if (!ok || !output.Assign(value))
        return false;
    if (decodeEntities)
        output.DecodeEntities();
    return true;
}

bool TNString::ReadFromFile(TNFile& file, int prefixBits, bool complemented, int fixedLength) {
    if (!ValidPrefix(prefixBits) || (prefixBits == 0 && fixedLength < 0))
        return false;
    std::uint64_t stored = static_cast<std::uint64_t>(fixedLength);
    if (prefixBits > 0) {
        stored = TNCommon::ReadUInt(prefixBits / 8, file);
        if (!file.ok())
            return false;
    }
    // A damaged or hostile length must not make us allocate more than the file can hold.
    if (stored > file.remaining() || stored > kMaxLength)
        return false;
    std::string bytes;
    if (!Guarded([&] { bytes.resize(static_cast<std::size_t>(stored)); }) ||
        !file.ReadBytes(bytes.data(), bytes.size()))
        return false;
    if (complemented)
        Complement(bytes);
    text_.swap(bytes);
    return true;
}

bool TNString::WriteToFile(TNFile& file, int prefixBits, bool complemented, int maxLength) const {
    if (!ValidPrefix(prefixBits))
        return false;
    std::uint64_t n = text_.size();
    if (prefixBits > 0) {
        if (maxLength > 0 && static_cast<std::uint64_t>(maxLength) <= n)
            n = static_cast<std::uint64_t>(maxLength);
        // The prefix and the bytes that follow it must agree, so a text too long for the prefix
        // is cut to what the prefix can count.
        n = std::min(n, PrefixMaximum(prefixBits));
        if (!TNCommon::WriteUInt(static_cast<std::uint32_t>(n), prefixBits / 8, file))
            return false;
    }
    const std::string_view bytes = view().substr(0, static_cast<std::size_t>(n));
    if (!complemented)
        return file.WriteBytes(bytes.data(), bytes.size());
    std::string inverted;
    if (!Guarded([&] { inverted.assign(bytes); }))
        return false;
    Complement(inverted);
    return file.WriteBytes(inverted.data(), inverted.size());
}
