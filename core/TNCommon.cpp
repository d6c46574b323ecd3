/*
 * Shared helpers reached through one TNCommon instance and its static members: little-endian
 * integers and record headers over TNFile, file probing and copying, digit parsing, the e-mail and
 * password rules with Czech messages, a byte-ranked collation table, SHA-1 through OpenSSL, and
 * temporary file names. TNFile's failure flag stays false once a write fails, so a caller can
 * check once after several writes. CompareCollated ranks bytes by the table that LoadCollation
 * filled. MakeTempFileName asks the provider set by SetTempFolderProvider for its folder.
 */
#include "core/TNCommon.h"

#include "core/TNFile.h"
#include "core/TNString.h"
#include "core/Win1250.h"
#include "platform/IdleTime.h"
#include "platform/Messages.h"
#include "platform/Shell.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kLettersAndDigits =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr const char* kEmailCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.@-";
constexpr const char* kSampleEmail = "jan.novak@seznam.cz";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The size of a regular file that can be opened for reading.
std::optional<std::int64_t> ReadableFileSize(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    // Opening the stream confirms the file can be read, not just that it exists; a folder or an
    // unreadable file gives nullopt rather than a size.
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    const auto size = fs::file_size(path, error);
    if (error)
        return std::nullopt;
    return static_cast<std::int64_t>(size);
}

} // namespace

// Bytes are stored lowest first and folded from the last down, so {0x34, 0x12} at width 2 gives
// 0x1234. A width outside 1 to 4 returns 0 without reading.
std::uint32_t TNCommon::ReadUInt(int width, TNFile& file) {
    unsigned char bytes[4] = {};
    if (width < 1 || width > 4 || !file.ReadBytes(bytes, static_cast<std::size_t>(width)))
        return 0;
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

bool TNCommon::WriteUInt(std::uint32_t value, int width, TNFile& file) {
    if (width < 1 || width > 4)
        return false;
    unsigned char bytes[4];
    // The lowest byte is written first, matching ReadUInt; bits above width times 8 are dropped,
    // so 0x12345 at width 2 stores 0x2345.
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return file.WriteBytes(bytes, static_cast<std::size_t>(width));
}

int TNCommon::ReadFileHeader(const char* magic, TNFile& file) {
    const std::string_view expected = magic != nullptr ? magic : "";
    // The stored length is compared first, so a damaged header never makes us read a huge magic.
    if (ReadUInt(2, file) != expected.size() || !file.ok())
        return 0;
    std::string stored(expected.size(), '\0');
    if (!file.ReadBytes(stored.data(), stored.size()) || stored != expected)
        return 0;
    // The version follows the magic as another 2-byte number; a stored version of 0 returns the
    // same as a mismatch.
    return static_cast<int>(ReadUInt(2, file));
}

bool TNCommon::WriteFileHeader(const char* magic, int version, TNFile& file) {
    const std::string_view text = magic != nullptr ? magic : "";
    // The results of the single writes are not checked: a failed write leaves ok() false and later
    // writes refused, so the final ok() covers all three.
    WriteUInt(static_cast<std::uint32_t>(text.size()), 2, file);
    file.WriteBytes(text.data(), text.size());
    WriteUInt(static_cast<std::uint32_t>(version), 2, file);
    return file.ok();
}

bool TNCommon::ProbeFile(const fs::path& path) {
    const auto size = ReadableFileSize(path);
    // An unreadable file stores 0 here, and sizes beyond INT32_MAX are capped to it; the returned
    // bool tells whether the file could be read.
    lastFileSize = static_cast<std::int32_t>(std::min<std::int64_t>(size.value_or(0), INT32_MAX));
    return size.has_value();
}

std::int64_t TNCommon::FileSize(const fs::path& path) {
    return ReadableFileSize(path).value_or(0);
}

bool TNCommon::CopyFile(const fs::path& source, const fs::path& destination) {
    std::ifstream in(source, std::ios::binary);
    if (!in || !fs::is_regular_file(source))
        return false;
    // Opening the destination would empty the source when both are the same file.
    std::error_code error;
    if (fs::equivalent(source, destination, error))
        return true;
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out)
        return true;
    // An empty source skips the copy and leaves an empty destination, since inserting an empty
    // buffer would set the output stream's failbit.
    if (in.peek() != std::ifstream::traits_type::eof())
        out << in.rdbuf();
    return true;
}

bool TNCommon::MakeDirectories(const std::string& path) {
    if (path.empty() || path.front() == '?')
        return true;
    std::error_code error;
    fs::create_directories(path, error);
    // The creation error is ignored and success is judged by whether the folder exists afterwards,
    // so a folder that already exists counts as success.
    return fs::is_directory(path, error);
}

void TNCommon::SetTempFolderProvider(std::function<std::string()> provider) {
    tempFolderProvider_ = std::move(provider);
}

std::string TNCommon::MakeTempFileName(const char* prefix) {
    const std::string folder = tempFolderProvider_ ? tempFolderProvider_() : std::string();
    // The message is shown, but a name is still built and returned from whatever folder text the
    // provider gave.
    if (folder.empty() || !MakeDirectories(folder)) {
        platform::ShowMessage({"Chyba",
                               ToWin1250("Nepodařilo se vytvořit dočasnou složku!\nProgram "
                                         "pravděpodobně nebude pracovat správně."),
                               platform::MessageIcon::Error, platform::MessageButtons::Ok});
    }

    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    std::tm local{};
    localtime_r(&seconds, &local);

    char name[64];
    // Hours, minutes and seconds take two digits each and milliseconds at least two: 14:05:09.007
    // gives _14050907.tmp, and 14:05:09.123 gives _140509123.tmp.
    std::snprintf(name, sizeof name, "_%02u%02u%02u%02u.tmp", unsigned(local.tm_hour),
                  unsigned(local.tm_min), unsigned(local.tm_sec), unsigned(ms.count() % 1000));
    return folder + (prefix != nullptr ? prefix : "") + name;
}

std::uint32_t TNCommon::ParseDigits(const char* text) {
    std::uint32_t value = 0;
    // Every non-digit is skipped wherever it stands, so "1a2-3" gives 123; the value wraps modulo
    // 2^32 on overflow, and null gives 0.
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        if (IsDigit(*c))
            value = value * 10 + static_cast<std::uint32_t>(*c - '0');
    }
    return value;
}

std::int32_t TNCommon::ParseInt(const char* text) {
    const std::uint32_t digits = ParseDigits(text);
    // Only a minus at the very start negates: "-12" gives -12, while "3-4" gives 34.
    const bool negative = text != nullptr && text[0] == '-';
    return static_cast<std::int32_t>(negative ? 0u - digits : digits);
}

bool TNCommon::IsInteger(const char* text) {
    if (text == nullptr)
        return false;
    // One leading minus is allowed and must be followed by at least one digit, so "-" and "" are
    // both rejected.
    const char* digits = text[0] == '-' ? text + 1 : text;
    if (*digits == '\0')
        return false;
    for (const char* c = digits; *c != '\0'; ++c) {
        if (!IsDigit(*c))
            return false;
    }
    return true;
}

int TNCommon::SplitHundreds(int value, int& remainder) {
    // C++ division truncates toward zero: 1234 gives 12 with remainder 34, and -150 gives -1 with
    // remainder -50.
    remainder = value % 100;
    return value / 100;
}

bool TNCommon::ContainsForeignChar(const char* text, const char* allowed) {
    if (text == nullptr)
        return false;
    // A null allowed set admits nothing, so any non-empty text reports true.
    const std::string_view permitted = allowed != nullptr ? allowed : "";
    for (const char* c = text; *c != '\0'; ++c) {
        if (permitted.find(*c) == std::string_view::npos)
            return true;
    }
    return false;
}

int TNCommon::CheckEmail(const char* text, bool showMessage) {
    // The checks run in order and the first failure decides the code, so "a@@b" yields -3 before
    // its characters are checked.
    const int code = [text] {
        if (text == nullptr)
            return 0;
        const std::string_view email = text;
        if (email.empty())
            return -1;
        const std::size_t at = email.find('@');
        if (at == std::string_view::npos)
            return -2;
        if (email.find('@', at + 1) != std::string_view::npos)
            return -3;
        if (at == 0)
            return -4;
        if (at == email.size() - 1)
            return -5;
        if (ContainsForeignChar(text, kEmailCharacters))
            return -6;
        if (email.find('.', at + 1) == std::string_view::npos)
            return -7;
        if (email.rfind('.') + 2 >= email.size())
            return -8;
        if (email.size() - at - 1 < 4)
            return -9;
        return 1;
    }();

    // Codes -8, -9 and 1 have no explanation, so no message box appears for them even when one is
    // asked for.
    const std::string message = showMessage ? EmailErrorText(code) : std::string();
    if (!message.empty()) {
        platform::ShowMessage(
            {"CHYBA", message, platform::MessageIcon::None, platform::MessageButtons::Ok});
    }
    return code;
}

std::string TNCommon::EmailErrorText(int code) {
    const char* text = nullptr;
    switch (code) {
    // A null text (0) and an empty text (-1) share one explanation.
    case 0:
    case -1:
        text = "E-mailová adresa není zadána!";
        break;
    case -2:
        text = "E-mailová adresa neobsahuje žádný zavináč (znak \"@\").\nKaždá e-mailová adresa "
               "musí obsahovat právě jeden zavináč.";
        break;
    case -3:
        text = "E-mailová adresa obsahuje příliš mnoho zavináčů (znak \"@\").\nKaždá e-mailová "
               "adresa musí obsahovat právě jeden zavináč.";
        break;
    case -4:
        text = "Zavináč (znak \"@\") nesmí být na začátku e-mailové adresy!";
        break;
    case -5:
        text = "Zavináč (znak \"@\") nesmí být na konci e-mailové adresy!";
        break;
    case -6:
        text = "E-mailová adresa obsahuje nepovolené znaky!\n\nPovolené znaky jsou:\n"
               "abcdefghijklmnopqrstuvwxyz\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n0123456789\n@ _ . -\n";
        break;
    case -7:
        text = "Za zavináčem (znak \"@\") není žádná tečka!\nKaždá e-mailová adresa musí za "
               "zavináčem obsahovat alespoň jednu tečku.";
        break;
    default:
        return std::string();
    }
    return ToWin1250(std::string(text) + "\nVzor e-mailové adresy: " + kSampleEmail);
}

bool TNCommon::CheckPassword(const char* text) {
    if (text == nullptr)
        return false;
    const std::size_t length = std::strlen(text);
    // A password passes only with 3 to 35 bytes, all ASCII letters or digits; null fails.
    return length >= 3 && length <= 35 && !ContainsForeignChar(text, kLettersAndDigits);
}

void TNCommon::LoadCollation(const fs::path& file) {
    // The table is zeroed first, so a missing file or one shorter than kCollationSize leaves the
    // unread tail at zero.
    std::fill(std::begin(collation), std::end(collation), 0);
    std::ifstream stream(file, std::ios::binary);
    if (stream)
        stream.read(reinterpret_cast<char*>(collation), kCollationSize);
}

int TNCommon::CompareCollated(const char* a, const char* b) const {
    const std::string_view left = a != nullptr ? a : "";
    const std::string_view right = b != nullptr ? b : "";
    // A byte's rank is its first position among the first kCollationRanked table bytes; a byte
    // absent there ranks -1, below every listed byte.
    const auto rank = [this](char c) {
        const auto* ranked = static_cast<const unsigned char*>(
            std::memchr(collation, static_cast<unsigned char>(c), kCollationRanked));
        return ranked != nullptr ? static_cast<int>(ranked - collation) : -1;
    };
    // Texts of different lengths are compared up to the shorter one's terminating zero.
    const std::size_t count =
        left.size() == right.size() ? left.size() : std::min(left.size(), right.size()) + 1;
    // For "ab" and "abc" the count is 3, so the third step compares the rank of the zero byte with
    // the rank of 'c'.
    for (std::size_t i = 0; i < count; ++i) {
        // data()[i] may be the terminating zero, which takes part in the comparison.
        const int difference = rank(left.data()[i]) - rank(right.data()[i]);
        if (difference != 0)
            return difference;
    }
    return 0;
}

std::string TNCommon::UrlEncode(std::string_view bytes) {
    // TNString keeps ASCII letters and digits, turns a space into '+' and writes every other byte
    // as '%' with two upper-case hex digits.
    TNString text(bytes);
    text.UrlEncode();
    return text.str();
}

std::string TNCommon::Sha1Hex(const void* bytes, std::size_t length) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // A failed digest returns an empty string rather than a partial one.
    if (EVP_Digest(bytes, length, digest, &digestLength, EVP_sha1(), nullptr) != 1)
        return std::string();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digestLength * 2);
    for (unsigned int i = 0; i < digestLength; ++i) {
        // The high nibble comes first, so byte 0x3F becomes "3f".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

int TNCommon::OpenDocument(const char* pathOrUrl) {
    // A null path is passed on as an empty string.
    return platform::OpenDocument(pathOrUrl != nullptr ? pathOrUrl : "");
}

std::int64_t TNCommon::IdleSeconds() {
    // Both ticks are in milliseconds, and integer division drops the fraction, so 2500 ms idle
    // reports 2 seconds.
    return (platform::TickCountMs() - platform::LastInputTickMs()) / 1000;
}

std::int64_t TNCommon::LastInputSeconds() {
    // The last-input tick in whole seconds, with the fraction dropped.
    return platform::LastInputTickMs() / 1000;
}
