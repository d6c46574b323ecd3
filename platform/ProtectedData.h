#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Passwords kept on disk are stored protected: encrypted with a key that only this user of this
// computer can read, so a copied data folder or portable disk does not carry them in clear.
namespace platform {

// The file that holds the key. It is created on first use, readable by the user alone, and must
// lie outside any folder that travels with a portable disk.
void SetProtectionKeyFile(const std::filesystem::path& file);

// True when the stored value is in the protected form (a plain value of earlier versions is not).
bool IsProtected(std::string_view stored);
// The protected form of a value (an empty value stays empty). False, with stored emptied, when no
// key can be read or created.
bool Protect(std::string_view plain, std::string& stored);
// The value of a stored one: a protected value decrypted, a plain value of earlier versions as it
// is. A value that cannot be unprotected (another key, tampered with) gives empty and false.
bool Unprotect(std::string_view stored, std::string& plain);

} // namespace platform
