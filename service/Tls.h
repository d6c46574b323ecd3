#pragma once

#include <filesystem>

namespace kalvera {

// Makes the service's TLS key and self-signed certificate (for 127.0.0.1 and localhost) unless
// both files exist. The certificate PEM is also what clients name as their CA file.
bool EnsureCertificate(const std::filesystem::path& certificatePem,
                       const std::filesystem::path& keyPem);

} // namespace kalvera
