#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace kalvera {

// The Ed25519 key that signs update manifests. The private key stays in a 0600 PEM file of the
// data folder; the public key is published as 64 lower-case hex characters.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();

    // Loads the key, creating both files first when the private key is missing.
    bool LoadOrCreate(const std::filesystem::path& privatePem,
                      const std::filesystem::path& publicHexFile);
    // The signature of the exact bytes as 128 lower-case hex characters; empty on failure.
    std::string Sign(std::string_view message) const;
    const std::string& publicKeyHex() const { return publicKeyHex_; }

private:
    struct Free {
        void operator()(evp_pkey_st* key) const;
    };
    std::unique_ptr<evp_pkey_st, Free> key_;
    std::string publicKeyHex_;
};

} // namespace kalvera
