#include "service/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

namespace kalvera {

namespace {

constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr std::string_view kScheme = "pbkdf2-sha256";

std::string Digest(const EVP_MD* md, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr) != 1) {
        return {};
    }
    return HexEncode(std::string_view(reinterpret_cast<const char*>(out), length));
}

std::string Pbkdf2(std::string_view password, std::string_view salt, int iterations) {
    unsigned char out[kHashBytes];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          out) != 1) {
        return {};
    }
    return HexEncode(std::string_view(reinterpret_cast<const char*>(out), kHashBytes));
}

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

bool EqualSecrets(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string HashPassword(std::string_view password) {
    const std::string saltHex = RandomHex(kSaltBytes);
    const std::string hash = Pbkdf2(password, HexDecode(saltHex), kIterations);
    if (saltHex.empty() || hash.empty()) {
        return {};
    }
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + saltHex + "$" + hash;
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
    const auto parts = SplitFields(stored, '$');
    if (parts.size() != 4 || parts[0] != kScheme) {
        return false;
    }
    int iterations = 0;
    auto [end, ec] =
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    if (ec != std::errc() || end != parts[1].data() + parts[1].size() || iterations < 1 ||
        iterations > 10000000) {
        return false;
    }
    const std::string salt = HexDecode(parts[2]);
    if (salt.empty()) {
        return false;
    }
    return EqualSecrets(Pbkdf2(password, salt, iterations), parts[3]);
}

} // namespace kalvera
