/*
 * Parses and checks the signed update manifest. ParseManifest checks the header and version lines
 * and turns each further line into a ManifestFile through ParseFileLine, which rejects malformed
 * hashes, sizes, folders and names. SignatureValid checks an Ed25519 signature over the manifest's
 * exact bytes with OpenSSL. FileSha256Hex hashes a file on disk for comparison with an entry's
 * sha256, and FileListOf and FolderListOf render entries as ";"-terminated lists.
 */
#include "update/UpdateManifest.h"

#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <fstream>
#include <memory>

namespace update {
namespace {

constexpr std::size_t kMaxNameLength = 255;

bool HexDigit(char c, unsigned& value) {
    if (c >= '0' && c <= '9')
        value = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
        value = static_cast<unsigned>(c - 'a' + 10);
    else
        return false;
    return true;
}

// Lower-case hex of exactly `bytes` bytes; nullopt for anything else.
std::optional<std::string> FromHex(std::string_view hex, std::size_t bytes) {
    // The length is checked first, so every index below stays in range; upper-case digits fail in
    // HexDigit.
    if (hex.size() != bytes * 2)
        return std::nullopt;
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
        unsigned high = 0;
        unsigned low = 0;
        if (!HexDigit(hex[2 * i], high) || !HexDigit(hex[2 * i + 1], low))
            return std::nullopt;
        out[i] = static_cast<char>(high * 16 + low);
    }
    return out;
}

// Always returns at least one part: empty text gives one empty part, and a trailing or doubled
// separator gives an empty part that callers then reject.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

template <typename Int> bool ParseNumber(std::string_view text, Int& value) {
    // At most 18 digits keeps any accepted value below the int64 limit, and a leading "-" is
    // refused so sizes are never negative.
    if (text.empty() || text.size() > 18 || text.front() == '-')
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12x" fails instead of reading as 12.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::optional<ManifestFile> ParseFileLine(std::string_view line) {
    const std::vector<std::string_view> fields = Split(line, '\t');
    // FromHex is used only as a format check, so the stored sha256 stays the 64 lower-case
    // characters themselves.
    if (fields.size() != 5 || fields[0] != "file" || !FromHex(fields[1], 32))
        return std::nullopt;
    ManifestFile file;
    file.sha256 = std::string(fields[1]);
    if (!ParseNumber(fields[2], file.size) || file.size > kMaxUpdateFileSize)
        return std::nullopt;
    file.folder = std::string(fields[3]);
    file.name = std::string(fields[4]);
    if (!SafeFolder(file.folder) || !SafeName(file.name))
        return std::nullopt;
    return file;
}

} // namespace

bool SafeName(std::string_view name) {
    // Refusing a leading "." also refuses "." and "..", so no name can climb out of its folder.
    if (name.empty() || name.size() > kMaxNameLength || name.front() == '.')
        return false;
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

bool SafeFolder(std::string_view folder) {
    if (folder == "?")
        return true;
    if (folder.empty() || folder.size() > 1023)
        return false;
    // An empty component from a leading, trailing or doubled "\" fails SafeName, so "a\\b" and
    // "\a" are rejected.
    for (std::string_view component : Split(folder, '\\')) {
        if (!SafeName(component))
            return false;
    }
    return true;
}

std::optional<std::vector<ManifestFile>> ParseManifest(std::string_view manifest,
                                                       std::int32_t version) {
    if (manifest.empty() || manifest.back() != '\n')
        return std::nullopt;
    // After the final newline is dropped, a blank line anywhere yields an empty line that
    // ParseFileLine rejects.
    manifest.remove_suffix(1);
    const std::vector<std::string_view> lines = Split(manifest, '\n');
    // Three lines at least means a manifest must list one file or more; for version 7 the second
    // line must be exactly "version\t7".
    if (lines.size() < 3 || lines[0] != "DorinUpdate 1" ||
        lines[1] != "version\t" + std::to_string(version))
        return std::nullopt;
    std::vector<ManifestFile> files;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::optional<ManifestFile> file = ParseFileLine(lines[i]);
        if (!file)
            return std::nullopt;
        for (const ManifestFile& earlier : files) {
            // Two files of one name would share one place in the update folder.
            if (earlier.name == file->name)
                return std::nullopt;
        }
        files.push_back(std::move(*file));
    }
    return files;
}

bool SignatureValid(std::string_view publicKeyHex, std::string_view manifest,
                    std::string_view signatureHex) {
    const std::optional<std::string> key = FromHex(publicKeyHex, 32);
    const std::optional<std::string> signature = FromHex(signatureHex, 64);
    if (!key || !signature)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key->data()),
                                    key->size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, hence the null digest in the init call and the one-shot
    // EVP_DigestVerify; only a result of 1 counts as valid.
    return pkey && ctx &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                            signature->size(),
                            reinterpret_cast<const unsigned char*>(manifest.data()),
                            manifest.size()) == 1;
}

std::string FileSha256Hex(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!in || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return {};
    std::array<char, 65536> buffer{};
    // The last short read sets eof, but gcount still reports its bytes, so they are hashed before
    // the loop ends.
    while (in) {
        in.read(buffer.data(), buffer.size());
        const std::streamsize got = in.gcount();
        if (got > 0 &&
            EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(got)) != 1)
            return {};
    }
    // Reaching end of file is expected; only bad() marks a real read error, which yields the empty
    // string.
    if (in.bad())
        return {};
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1)
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte becomes two characters, high nibble first, so 0x3f gives "3f".
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
}

std::string FileListOf(const std::vector<ManifestFile>& files) {
    std::string list;
    // Every name is followed by ";", so names a and b give "a;b;" and no files give an empty
    // string.
    for (const ManifestFile& file : files)
        list += file.name + ";";
    return list;
}

std::string FolderListOf(const std::vector<ManifestFile>& files) {
    std::string list;
    for (const ManifestFile& file : files)
        list += file.folder + ";";
    return list;
}

} // namespace update
