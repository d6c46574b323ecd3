/*
 * Checks logins and stores accounts of the SMSmanager API in the tables smsmanager_accounts and
 * smsmanager_senders. Login looks the user up under the database lock, then verifies the password
 * outside it while the throttle counts outcomes per user name. Save validates every field first.
 * It then creates the row if it is missing, updates only the values given and adds sender numbers,
 * all in one transaction.
 */
#include "service/SmsManagerAccounts.h"

#include "service/Accounts.h"
#include "service/Crypto.h"
#include "service/Form.h"

namespace kalvera {

namespace {

constexpr std::size_t kMaxUsernameLength = 64;

// Called on names that are already lower-cased, so only lower-case letters are listed. A name of
// 65 characters fails on length alone.
bool IsValidUsername(std::string_view name) {
    if (name.empty() || name.size() > kMaxUsernameLength) {
        return false;
    }
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '_' || c == '-' || c == '@';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// An empty text does not count as digits.
bool IsDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !text.empty();
}

} // namespace

// The size check comes first, so the three-character prefix test is always within range. IsDigits
// then covers all 12 characters, prefix included.
bool IsInternationalNumber(std::string_view number) {
    return number.size() == 12 && number.substr(0, 3) == "420" && IsDigits(number);
}

bool SmsManagerAccounts::Login(std::string_view username, std::string_view passwordSha1,
                               SmsManagerAccount& out) {
    const std::string name = AsciiLower(username);
    // The password must be the 40-character hex SHA-1; any other length fails before the database
    // is touched.
    if (!IsValidUsername(name) || passwordSha1.size() != 40) {
        return false;
    }
    std::string hash;
    {
        auto lock = db_.Lock();
        Statement select(db_, "SELECT id, username, credit, price_high, price_lowcost, "
                              "password_hash FROM smsmanager_accounts WHERE username = ?1");
        select.BindText(1, name);
        if (!select.Next()) {
            return false;
        }
        out = {select.Int(0), select.Bytes(1), select.Int(2), select.Int(3), select.Int(4)};
        hash = select.Bytes(5);
    }
    // A false from Begin means the name is locked for now. Every Begin that succeeds is followed
    // by End with the outcome, so the throttle can count it.
    if (!throttle_.Begin(name)) {
        return false;
    }
    // Lower-casing lets upper-case and lower-case hex of the same SHA-1 verify alike.
    const bool accepted = VerifyPassword(AsciiLower(passwordSha1), hash);
    throttle_.End(name, accepted);
    return accepted;
}

bool SmsManagerAccounts::SenderAllowed(std::int64_t accountId, std::string_view sender) {
    auto lock = db_.Lock();
    Statement select(db_, "SELECT 1 FROM smsmanager_senders WHERE account_id = ?1 AND sender = ?2");
    return select.Bind(1, accountId).BindText(2, sender).Next();
}

bool SmsManagerAccounts::Save(const SmsManagerChange& change, std::string& error) {
    const std::string name = AsciiLower(change.username);
    if (!IsValidUsername(name)) {
        error = "the user name must have 1 to 64 letters, digits or . _ - @";
        return false;
    }
    if (!CheckAccountValues(change.password, {change.credit, change.priceHigh, change.priceLowcost},
                            error)) {
        return false;
    }
    for (const auto& sender : change.senders) {
        if (!IsInternationalNumber(sender)) {
            error = "a sender must be 420 followed by nine digits";
            return false;
        }
    }
    // Hashing happens before the lock is taken, so the slow hash does not hold the database. It
    // hashes the SHA-1 hex of the password, the same form that Login receives.
    const std::string hash =
        change.password ? HashPassword(Sha1Hex(*change.password)) : std::string();
    auto lock = db_.Lock();
    Transaction transaction(db_);
    if (!transaction.ok() ||
        !CreateAccountRow(db_,
                          "INSERT OR IGNORE INTO smsmanager_accounts(username, password_hash) "
                          "VALUES(?1, ?2)",
                          name, hash, error)) {
        return false;
    }
    // Each coalesce keeps the stored column whenever its parameter is NULL, so values that are not
    // given leave the account unchanged.
    Statement update(db_, "UPDATE smsmanager_accounts SET "
                          "password_hash = coalesce(?2, password_hash), "
                          "credit = coalesce(?3, credit), "
                          "price_high = coalesce(?4, price_high), "
                          "price_lowcost = coalesce(?5, price_lowcost) WHERE username = ?1");
    update.BindText(1, name)
        .Bind(3, change.credit)
        .Bind(4, change.priceHigh)
        .Bind(5, change.priceLowcost);
    // Without a new password, ?2 stays unbound and the stored hash is kept.
    if (change.password) {
        update.BindText(2, hash);
    }
    if (!update.Run()) {
        error = "the account could not be stored";
        return false;
    }
    // Senders are only ever added here: Save never removes a registered sender, and a repeated one
    // is ignored.
    for (const auto& sender : change.senders) {
        Statement add(db_, "INSERT OR IGNORE INTO smsmanager_senders(account_id, sender) "
                           "SELECT id, ?2 FROM smsmanager_accounts WHERE username = ?1");
        if (!add.BindText(1, name).BindText(2, sender).Run()) {
            error = "the sender could not be stored";
            return false;
        }
    }
    if (!transaction.Commit()) {
        error = "the account could not be stored";
        return false;
    }
    return true;
}

} // namespace kalvera
