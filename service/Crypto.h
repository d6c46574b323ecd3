#pragma once

#include <string>
#include <string_view>

namespace kalvera {

std::string HexEncode(std::string_view bytes);
// Fresh random bytes from the system generator, as lower-case hex (2 × count characters).
std::string RandomHex(int count);
// A random text of ASCII letters and digits, the form of password the client accepts.
std::string RandomAlphanumeric(int length);
std::string Sha256Hex(std::string_view bytes);
std::string Sha1Hex(std::string_view bytes);
// Constant-time equality of two texts of the same length.
bool EqualSecrets(std::string_view a, std::string_view b);

// Passwords are kept only as "scrypt$<N>$<r>$<p>$<salt hex>$<hash hex>".
std::string HashPassword(std::string_view password);
// Compares all the password's bytes; a password with a zero byte never matches.
bool VerifyPassword(std::string_view password, std::string_view stored);

} // namespace kalvera
