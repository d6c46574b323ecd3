#pragma once

#include <filesystem>
#include <string>

namespace kalvera {

// What a made certificate says about itself. The defaults are the service's own: the loopback
// names, valid from an hour ago for ten years.
struct CertificateTraits {
    std::string commonName = "127.0.0.1";
    std::string altNames = "IP:127.0.0.1,DNS:localhost"; // an X.509 subjectAltName value
    long validFromSeconds = -3600;                       // relative to now
    long validToSeconds = 10L * 365 * 24 * 3600;         // relative to now
};

// Makes a new key and a self-signed certificate with these traits and writes both, replacing what
// is there.
bool WriteCertificate(const std::filesystem::path& certificatePem,
                      const std::filesystem::path& keyPem, const CertificateTraits& traits);

// Makes the service's TLS key and self-signed certificate (for 127.0.0.1 and localhost) unless
// both files exist. The certificate PEM is also what clients name as their CA file.
bool EnsureCertificate(const std::filesystem::path& certificatePem,
                       const std::filesystem::path& keyPem);

} // namespace kalvera
