/*
 * Issues random sign-on hashes and checks them against an account's email. Only the SHA-256 digest
 * of each hash is stored, with an expiry. IsOwnLink accepts a link only when it is an http or
 * https URL whose host is exactly one of the given own hosts.
 */
#include "service/SignOn.h"

#include "service/Accounts.h"
#include "service/Crypto.h"
#include "service/Form.h"

#include <algorithm>
#include <ctime>

namespace kalvera {

namespace {

constexpr std::size_t kMaxLinkLength = 2048;

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Printable ASCII except the backslash, which some browsers read as a slash.
bool IsSafeUrlText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c > 0x20 && c < 0x7f && c != '\\'; });
}

} // namespace

std::string SignOn::Issue(std::int64_t accountId, std::uint32_t installation) {
    const std::string hash = RandomHex(32);
    // An empty RandomHex result is passed on as an empty string, which is the failure value of
    // Issue.
    if (hash.empty()) {
        return {};
    }
    auto lock = db_.Lock();
    Transaction transaction(db_);
    // Deletes expired rows and the earlier row for this account and installation, so each such
    // pair keeps at most one link. ?3 is the current time.
    Statement prune(db_, "DELETE FROM web_logins WHERE expires < ?3 OR "
                         "(account_id = ?1 AND inst_id = ?2)");
    Statement insert(db_, "INSERT INTO web_logins(token_hash, account_id, inst_id, expires) "
                          "VALUES(?1, ?2, ?3, ?4)");
    // Only the digest is stored; the plain hash goes back to the caller.
    insert.BindText(1, Sha256Hex(hash))
        .Bind(2, accountId)
        .Bind(3, installation)
        .Bind(4, Now() + kLifetimeSeconds);
    // The && chain stops at the first failure, so the insert never runs after a failed prune.
    const bool stored = transaction.ok() &&
                        prune.Bind(1, accountId).Bind(2, installation).Bind(3, Now()).Run() &&
                        insert.Run() && transaction.Commit();
    return stored ? hash : std::string();
}

bool SignOn::Check(std::string_view email, std::string_view hash) {
    // Wrong-length hashes and empty or overlong emails are rejected before the database is
    // touched.
    if (hash.size() != 64 || email.empty() || email.size() > kMaxEmailLength) {
        return false;
    }
    auto lock = db_.Lock();
    Statement select(db_, "SELECT 1 FROM web_logins JOIN accounts ON accounts.id = account_id "
                          "WHERE token_hash = ?1 AND email = ?2 AND expires >= ?3");
    // The email is lowercased before comparison. A link stays valid through its expiry second, and
    // checking does not delete it.
    return select.BindText(1, Sha256Hex(hash)).BindText(2, AsciiLower(email)).Bind(3, Now()).Next();
}

bool IsOwnLink(std::string_view link, const std::vector<std::string>& ownHosts) {
    // Spaces, control bytes and backslashes fail IsSafeUrlText.
    if (link.size() > kMaxLinkLength || !IsSafeUrlText(link)) {
        return false;
    }
    const std::string lower = AsciiLower(link);
    std::size_t schemeEnd = 0;
    if (lower.rfind("http://", 0) == 0) {
        schemeEnd = 7;
    } else if (lower.rfind("https://", 0) == 0) {
        schemeEnd = 8;
    } else {
        return false;
    }
    // The authority ends at the first '/', '?' or '#' after the scheme.
    const std::size_t authorityEnd = lower.find_first_of("/?#", schemeEnd);
    std::string_view authority = std::string_view(lower).substr(
        schemeEnd,
        authorityEnd == std::string::npos ? std::string::npos : authorityEnd - schemeEnd);
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
        const auto port = ParseNumber(authority.substr(colon + 1));
        // The port must be all digits within 1 to 65535, so "localhost:" with no port is rejected.
        if (!IsDigits(authority.substr(colon + 1)) || !port || *port < 1 || *port > 65535) {
            return false;
        }
        authority = authority.substr(0, colon);
    }
    // Characters such as '@' or '[' are not host characters, so links with user info or bracketed
    // addresses are rejected.
    if (authority.empty() || !std::all_of(authority.begin(), authority.end(), IsHostChar)) {
        return false;
    }
    // Matching is exact after lowercasing, so a subdomain of an own host does not match.
    return std::any_of(ownHosts.begin(), ownHosts.end(),
                       [&](const std::string& host) { return AsciiLower(host) == authority; });
}

} // namespace kalvera
