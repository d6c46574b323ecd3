/*
 * Wraps OpenSSL for the service's secrets: lowercase hex digests, random hex and alphanumeric
 * strings, constant-time comparison, and scrypt password hashes. HashPassword writes a
 * self-describing string "scrypt$N$r$p$salt$hash" with hex salt and hash. VerifyPassword reads the
 * parameters back from that string, so hashes made with other parameters still verify within the
 * accepted bounds. Each function returns an empty string or false when OpenSSL fails.
 */
#include "service/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

namespace kalvera {

namespace {

// scrypt's parameters for interactive logins: 16 MiB of memory per check.
constexpr std::uint64_t kCost = 1 << 14;
constexpr std::uint64_t kBlockSize = 8;
constexpr std::uint64_t kParallel = 1;
// The memory limit passed to EVP_PBE_scrypt. Stored parameters that need more memory than this
// make the call fail, and verification then returns false.
constexpr std::uint64_t kMaxMemory = 64 * 1024 * 1024;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr std::string_view kScheme = "scrypt";

// An empty result means the digest failed.
std::string Digest(const EVP_MD* md, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr) != 1) {
        return {};
    }
    return HexEncode(std::string_view(reinterpret_cast<const char*>(out), length));
}

// Returns 64 hex characters for the 32-byte key, or an empty string on failure.
std::string Scrypt(std::string_view password, std::string_view salt, std::uint64_t cost,
                   std::uint64_t blockSize, std::uint64_t parallel) {
    unsigned char out[kHashBytes];
    if (EVP_PBE_scrypt(password.data(), password.size(),
                       reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), cost,
                       blockSize, parallel, kMaxMemory, out, kHashBytes) != 1) {
        return {};
    }
    return HexEncode(std::string_view(reinterpret_cast<const char*>(out), kHashBytes));
}

// A decimal parameter of a stored hash, within [1, high].
bool ParseParameter(std::string_view text, std::uint64_t high, std::uint64_t& value) {
    // The end check rejects trailing text such as "16384x", and from_chars rejects a leading sign
    // or space.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 1 && value <= high;
}

// Accepts either letter case. An odd length or a non-hex pair gives an empty result, and so does
// empty input.
std::string HexDecode(std::string_view hex) {
    std::string out;
    if (hex.size() % 2 != 0) {
        return out;
    }
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (ec != std::errc() || end != hex.data() + i + 2) {
            return {};
        }
        out.push_back(static_cast<char>(value));
    }
    return out;
}

// n separators give n + 1 fields, and empty fields are kept: "a$$b" gives "a", "" and "b".
std::vector<std::string_view> SplitFields(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

// Two lowercase digits per byte, high nibble first: the byte 0xA5 becomes "a5".
std::string HexEncode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0f]);
    }
    return out;
}

// count bytes give 2 * count characters; an empty string means the random generator failed.
std::string RandomHex(int count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
        return {};
    }
    return HexEncode(bytes);
}

std::string RandomAlphanumeric(int length) {
    static constexpr std::string_view kAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    while (static_cast<int>(out.size()) < length) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1) {
            return {};
        }
        // Rejecting the top of the range keeps every character equally likely.
        if (byte < 248) {
            out.push_back(kAlphabet[byte % kAlphabet.size()]);
        }
    }
    return out;
}

std::string Sha256Hex(std::string_view bytes) {
    return Digest(EVP_sha256(), bytes);
}

std::string Sha1Hex(std::string_view bytes) {
    return Digest(EVP_sha1(), bytes);
}

// The lengths are compared openly. The contents are compared in time that does not depend on where
// they differ.
bool EqualSecrets(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The salt is 16 random bytes. Scrypt receives its decoded bytes, while the stored string keeps
// the hex form.
std::string HashPassword(std::string_view password) {
    const std::string saltHex = RandomHex(kSaltBytes);
    const std::string hash = Scrypt(password, HexDecode(saltHex), kCost, kBlockSize, kParallel);
    if (saltHex.empty() || hash.empty()) {
        return {};
    }
    return std::string(kScheme) + "$" + std::to_string(kCost) + "$" + std::to_string(kBlockSize) +
           "$" + std::to_string(kParallel) + "$" + saltHex + "$" + hash;
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
    // scrypt keys HMAC with the password, and HMAC pads a key with zero bytes: "x" and "x\0"
    // would give the same hash. No password of an account holds a zero byte.
    if (password.find('\0') != std::string_view::npos) {
        return false;
    }
    // Expects exactly six fields: scheme, N, r, p, salt and hash, with N at most 2^20, r at most
    // 32 and p at most 16.
    const auto parts = SplitFields(stored, '$');
    std::uint64_t cost = 0;
    std::uint64_t blockSize = 0;
    std::uint64_t parallel = 0;
    if (parts.size() != 6 || parts[0] != kScheme || !ParseParameter(parts[1], 1 << 20, cost) ||
        !ParseParameter(parts[2], 32, blockSize) || !ParseParameter(parts[3], 16, parallel)) {
        return false;
    }
    const std::string salt = HexDecode(parts[4]);
    // An empty salt also catches salt text that is not valid hex. The stored hash is compared as
    // text, so it must be the lowercase hex that HashPassword writes.
    return !salt.empty() &&
           EqualSecrets(Scrypt(password, salt, cost, blockSize, parallel), parts[5]);
}

} // namespace kalvera
