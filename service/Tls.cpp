/*
 * Creates a fresh EC P-256 key and a self-signed certificate for it, then writes both as PEM
 * files. WriteCertificate makes the key, MakeCertificate fills and signs the certificate
 * (SetSerial and AddExtension help it), ToPem turns each object into text, and the key file is
 * written before the certificate file. EnsureCertificate does all this only when either file is
 * absent. Every OpenSSL object is held in a unique_ptr with its matching free function, so each
 * early return releases what was made.
 */
#include "service/Tls.h"

#include "service/Files.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

namespace kalvera {

namespace {

// Adapts an OpenSSL free function to the deleter form unique_ptr expects, so one template serves
// keys, certificates, BIOs, extensions and BIGNUMs.
template <typename T, void (*F)(T*)> struct Deleter {
    void operator()(T* p) const { F(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

bool AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are the certificate itself, as it is self-signed; the "hash" subject key
    // identifier is computed from this certificate's public key, so the key must be set before
    // extensions are added.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext stores its own copy, so the ExtPtr may free the extension when it goes out of
    // scope.
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool SetSerial(X509* cert) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return false;
    }
    bytes[0] &= 0x7f; // a positive serial number
    std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> serial(
        BN_bin2bn(bytes, sizeof bytes, nullptr));
    // BN_to_ASN1_INTEGER writes into the serial number the certificate already owns rather than
    // allocating a new one.
    return serial && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr;
}

CertPtr MakeCertificate(EVP_PKEY* key, const CertificateTraits& traits) {
    CertPtr cert(X509_new());
    // Version 2 is X.509 v3 (the field counts from zero), which the extensions below need; the
    // validity times are offsets from now, by default one hour back and ten years ahead.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !SetSerial(cert.get()) ||
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), traits.validFromSeconds) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), traits.validToSeconds) == nullptr ||
        X509_set_pubkey(cert.get(), key) != 1) {
        return nullptr;
    }
    // The subject name is filled here and then copied as the issuer name, which makes the
    // certificate self-issued.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Kalvera local service"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(traits.commonName.c_str()),
                               -1, -1, 0);
    // CA:TRUE with pathlen 0 and keyCertSign let clients use this certificate as their CA file.
    // Signing comes last because the signature covers every field set before it.
    if (X509_set_issuer_name(cert.get(), name) != 1 ||
        !AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
        !AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
        !AddExtension(cert.get(), NID_subject_key_identifier, "hash") ||
        !AddExtension(cert.get(), NID_subject_alt_name, traits.altNames.c_str()) ||
        X509_sign(cert.get(), key, EVP_sha256()) == 0) {
        return nullptr;
    }
    return cert;
}

// Writes the private key when one is given, otherwise the certificate; an empty string means
// failure, which WriteCertificate checks.
std::string ToPem(EVP_PKEY* key, X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    const bool written =
        bio && (key != nullptr ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0,
                                                          nullptr, nullptr)
                               : PEM_write_bio_X509(bio.get(), cert)) == 1;
    if (!written) {
        return {};
    }
    char* data = nullptr;
    // The pointer refers into the BIO's own buffer, so the bytes are copied into the string before
    // the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

bool WriteCertificate(const std::filesystem::path& certificatePem,
                      const std::filesystem::path& keyPem, const CertificateTraits& traits) {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) {
        return false;
    }
    CertPtr cert = MakeCertificate(key.get(), traits);
    if (!cert) {
        return false;
    }
    const std::string keyText = ToPem(key.get(), nullptr);
    const std::string certText = ToPem(nullptr, cert.get());
    // The key goes first: a certificate never exists without its key.
    return !keyText.empty() && !certText.empty() && WriteFileAtomically(keyPem, keyText, 0600) &&
           WriteFileAtomically(certificatePem, certText, 0644);
}

// Only the presence of the two files is checked, not their content; if either is missing, both are
// made again and the other is replaced.
bool EnsureCertificate(const std::filesystem::path& certificatePem,
                       const std::filesystem::path& keyPem) {
    if (std::filesystem::exists(certificatePem) && std::filesystem::exists(keyPem)) {
        return true;
    }
    return WriteCertificate(certificatePem, keyPem, CertificateTraits());
}

} // namespace kalvera
