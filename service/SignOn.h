#pragma once

#include "service/Database.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

// The web sign-on hashes that accepted synchronisations hand out. Only their SHA-256 is stored;
// each installation of an account holds one, replaced by its next synchronisation.
class SignOn {
public:
    static constexpr std::int64_t kLifetimeSeconds = 24 * 3600;

    explicit SignOn(Database& db) : db_(db) {}

    // A fresh random hash (64 hex characters); empty on failure.
    std::string Issue(std::int64_t accountId, std::uint32_t installation);
    // True when the hash is current and belongs to the account of the e-mail address.
    bool Check(std::string_view email, std::string_view hash);

private:
    Database& db_;
};

// True for an http or https address on one of the service's own hosts (any port), with no user
// part and nothing that a browser could read as another host.
bool IsOwnLink(std::string_view link, const std::vector<std::string>& ownHosts);

} // namespace kalvera
