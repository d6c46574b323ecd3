#pragma once

#include <string>
#include <string_view>

class TNFile;

// The system's own 8-bit string. Text is Windows-1250 and handled byte by byte; the bytes may
// include zeros. `data()` is always zero-terminated, and never null.
//
// Operations that take a C string stop at its first zero byte; a null C string counts as empty.
// Boolean results report success; a failed operation leaves the string as it was.
class TNString {
public:
    TNString() = default;
    explicit TNString(const char* text) { Assign(text); }
    explicit TNString(std::string_view bytes) : text_(bytes) {}
    explicit TNString(std::string&& bytes) : text_(std::move(bytes)) {}

    const char* data() const { return text_.c_str(); }
    int length() const { return static_cast<int>(text_.size()); }
    // True when the last search (Find or an operation built on it) found its needle.
    bool found() const { return found_; }
    std::string_view view() const { return text_; }
    const std::string& str() const { return text_; }
    unsigned char at(int p) const { return static_cast<unsigned char>(text_[p]); }
    bool operator==(const TNString& other) const { return text_ == other.text_; }

    // Overwrites the text bytes with zeros before releasing them (used for passwords).
    void Clear();
    // New length n: bytes up to min(old, n) are kept, new bytes are zero. Fails for n < 0.
    bool Resize(int n);
    bool Assign(const char* text);
    bool Assign(const TNString& other);
    bool Assign(std::string_view bytes);
    void Fill(char c);
    bool SetAt(char c, int position);
    bool Append(const char* text, bool urlEncode = false);
    bool Append(const TNString& other);
    bool AppendChar(char c);

    // Position of the first match at or after start (or of the byte after it with returnEnd), or 0
    // when there is none; `found()` tells a match at 0 from no match. limit <= 0: no limit; with a
    // positive limit the scan stops after the candidate at that position and a comparison succeeds
    // once a matching byte at or beyond it has been compared.
    int Find(const char* needle, int start = 0, bool returnEnd = false, bool caseSensitive = true,
             int limit = 0);
    // Same non-zero length as text and equal to it.
    bool Equals(const char* text, bool caseSensitive = true) const;
    // Replaces every match (at most maxCount when > 0), never searching the inserted text.
    // Returns the number of replacements made.
    int ReplaceAll(const char* needle, const char* replacement, bool caseSensitive = true,
                   int maxCount = 0);
    // count < 1 means up to the end; bytes past the end are not copied.
    bool Substring(int start, int count, TNString& output) const;

    void DecodeEntities();
    void UrlEncode();
    void StripDiacritics();

    // Content of the index-th element `name` of the tagged text `source` (optionally inside the
    // elements named by `path`). Output is cleared first; true when found.
    static bool GetTagValue(const TNString& source, const char* name, const char* path,
                            bool decodeEntities, TNString& output, int index = 0);

    // File forms. prefixBits is 8, 16, 24 or 32, or 0 for no prefix (then fixedLength bytes are
    // read). A stored length that the file cannot hold fails without allocating.
    bool ReadFromFile(TNFile& file, int prefixBits, bool complemented, int fixedLength = 0);
    // A prefixed write with 0 < maxLength <= length() writes only the first maxLength bytes; a
    // text longer than the prefix can count is cut to the prefix's maximum.
    bool WriteToFile(TNFile& file, int prefixBits, bool complemented, int maxLength = 0) const;

private:
    std::string text_;
    bool found_ = false;
};
