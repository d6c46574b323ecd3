/*
 * Keeps the Ed25519 signing key in a private PEM file and its raw public key in a hex file, and
 * signs messages with that key. LoadOrCreate must succeed before Sign can return anything. It
 * generates a key only when the PEM file is absent, always reads the key back from disk, and
 * rewrites the public file from the loaded key. Sign makes one-shot Ed25519 signatures with the
 * stored key.
 */
#include "service/SigningKey.h"

#include "service/Crypto.h"
#include "service/Files.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace kalvera {

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Writes the key unencrypted (no cipher, no passphrase) into a memory BIO. The bytes are copied
// out before the BIO is freed, because BIO_get_mem_data only points into the BIO's buffer.
std::string PrivateKeyPem(EVP_PKEY* key) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return {};
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// An Ed25519 public key is exactly 32 bytes, so any other size is refused. A good key gives 64 hex
// characters.
std::string RawPublicKeyHex(EVP_PKEY* key) {
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1 || size != sizeof raw) {
        return {};
    }
    return HexEncode(std::string_view(reinterpret_cast<const char*>(raw), size));
}

} // namespace

void SigningKey::Free::operator()(evp_pkey_st* key) const {
    EVP_PKEY_free(key);
}

SigningKey::SigningKey() = default;
SigningKey::~SigningKey() = default;

bool SigningKey::LoadOrCreate(const std::filesystem::path& privatePem,
                              const std::filesystem::path& publicHexFile) {
    if (!std::filesystem::exists(privatePem)) {
        std::unique_ptr<EVP_PKEY, Free> fresh(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
        if (!fresh) {
            return false;
        }
        const std::string pem = PrivateKeyPem(fresh.get());
        if (pem.empty() || !WriteFileAtomically(privatePem, pem, 0600)) {
            return false;
        }
    }
    // The key is read back even when it was just written, so a fresh key passes the same parsing
    // and type check as an existing one. Files over 64 KiB are not read.
    const auto pem = ReadWholeFile(privatePem, 64 * 1024);
    if (!pem) {
        return false;
    }
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
    key_.reset(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // A PEM that holds another key type is rejected and key_ is cleared, so Sign then returns
    // empty.
    if (!key_ || EVP_PKEY_get_id(key_.get()) != EVP_PKEY_ED25519) {
        key_.reset();
        return false;
    }
    publicKeyHex_ = RawPublicKeyHex(key_.get());
    // The public file is derived from the key, so it is rewritten whenever it disagrees.
    const auto published = ReadWholeFile(publicHexFile, 1024);
    if (!publicKeyHex_.empty() && (!published || *published != publicKeyHex_ + "\n")) {
        return WriteFileAtomically(publicHexFile, publicKeyHex_ + "\n", 0644);
    }
    return !publicKeyHex_.empty();
}

std::string SigningKey::Sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned char signature[64];
    std::size_t size = sizeof signature;
    // Ed25519 takes no separate digest. The context is therefore set up with a null digest and
    // signed in one EVP_DigestSign call, and the 64-byte signature becomes 128 hex characters.
    if (!key_ || !ctx ||
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        return {};
    }
    return HexEncode(std::string_view(reinterpret_cast<const char*>(signature), size));
}

} // namespace kalvera
