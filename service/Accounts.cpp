/*
 * Looks up, checks and stores accounts in the accounts table of the shared database. Every lookup
 * goes through FindWithHash, which lowercases the address and holds the database lock only for its
 * query, so Login verifies the password after the lock is released and between the throttle's
 * Begin and End calls. Save checks the change first, then, in one transaction, inserts a row when
 * the address is new and updates only the fields the change carries. CreateAccountRow and
 * CheckAccountValues hold the row and value rules that Save applies.
 */
#include "service/Accounts.h"

#include "core/TNCommon.h"
#include "service/Crypto.h"
#include "service/Form.h"

namespace kalvera {

// An empty or overlong address returns nothing without a query. The address is matched in ASCII
// lower case, so a lookup ignores case for rows stored lowercased as Save stores them.
std::optional<Account> Accounts::FindWithHash(std::string_view email, std::string* hash) {
    if (email.empty() || email.size() > kMaxEmailLength) {
        return std::nullopt;
    }
    // Declared before the statement, so the statement is destroyed while the lock is still held.
    auto lock = db_.Lock();
    Statement select(db_, "SELECT id, email, credit, price, unlimited, can_sync_contacts, "
                          "password_hash FROM accounts WHERE email = ?1");
    select.BindText(1, AsciiLower(email));
    if (!select.Next()) {
        return std::nullopt;
    }
    // Column 6, the password hash, is copied only when the caller asks for it.
    if (hash != nullptr) {
        *hash = select.Bytes(6);
    }
    return Account{select.Int(0), select.Bytes(1),    select.Int(2),
                   select.Int(3), select.Int(4) != 0, select.Int(5) != 0};
}

bool Accounts::Exists(std::string_view email) {
    return Find(email).has_value();
}

std::optional<Account> Accounts::Find(std::string_view email) {
    return FindWithHash(email, nullptr);
}

// An unknown address returns before the throttle is consulted, so it is never counted as a failed
// attempt. An empty or overlong password is refused without verifying but is still reported to End
// as a failure. `account` is written only on Accepted.
LoginResult Accounts::Login(std::string_view email, std::string_view password, Account& account) {
    std::string hash;
    auto found = FindWithHash(email, &hash);
    if (!found) {
        return LoginResult::UnknownEmail;
    }
    // The throttle is keyed on the stored, lowercased address, so differently cased spellings
    // share one count.
    if (!throttle_.Begin(found->email)) {
        return LoginResult::Locked;
    }
    const bool accepted = !password.empty() && password.size() <= kMaxPasswordLength &&
                          VerifyPassword(password, hash);
    throttle_.End(found->email, accepted);
    if (!accepted) {
        return LoginResult::WrongPassword;
    }
    account = *found;
    return LoginResult::Accepted;
}

bool Accounts::Save(const AccountChange& change, std::string& error) {
    const std::string email = AsciiLower(change.email);
    if (email.size() > kMaxEmailLength || TNCommon::CheckEmail(email.c_str(), false) != 1) {
        error = "the e-mail address is not one the client accepts";
        return false;
    }
    if (!CheckAccountValues(change.password, {change.credit, change.price}, error)) {
        return false;
    }
    // Hashing runs before the lock is taken. With no password the hash is empty, which
    // CreateAccountRow refuses only when the insert made a new row.
    const std::string hash = change.password ? HashPassword(*change.password) : std::string();
    auto lock = db_.Lock();
    Transaction transaction(db_);
    if (!transaction.ok() ||
        !CreateAccountRow(db_,
                          "INSERT OR IGNORE INTO accounts(email, password_hash) VALUES(?1, ?2)",
                          email, hash, error)) {
        return false;
    }
    // Turns an optional flag into an optional 0 or 1, so an absent flag stays absent like the
    // other unset amounts.
    const auto flag = [](const std::optional<bool>& value) -> std::optional<std::int64_t> {
        return value ? std::optional<std::int64_t>(*value ? 1 : 0) : std::nullopt;
    };
    Statement update(db_, "UPDATE accounts SET "
                          "password_hash = coalesce(?2, password_hash), "
                          "credit = coalesce(?3, credit), price = coalesce(?4, price), "
                          "unlimited = coalesce(?5, unlimited), "
                          "can_sync_contacts = coalesce(?6, can_sync_contacts) WHERE email = ?1");
    update.BindText(1, email)
        .Bind(3, change.credit)
        .Bind(4, change.price)
        .Bind(5, flag(change.unlimited))
        .Bind(6, flag(change.canSyncContacts));
    // Parameter 2 is bound only for a new password; an unbound SQLite parameter is NULL, so
    // coalesce keeps the stored hash.
    if (change.password) {
        update.BindText(2, hash);
    }
    if (!update.Run() || !transaction.Commit()) {
        error = "the account could not be stored";
        return false;
    }
    return true;
}

// INSERT OR IGNORE changes no row for an existing login, so Changes() is 1 only for a new row.
// Example: a new address with an empty hash is inserted, Changes() is 1, and the call fails; the
// caller then returns without committing. An existing address passes whatever the hash.
bool CreateAccountRow(Database& db, const char* insertSql, std::string_view login,
                      std::string_view hash, std::string& error) {
    Statement insert(db, insertSql);
    if (!insert.BindText(1, login).BindText(2, hash).Run()) {
        error = "the account could not be stored";
        return false;
    }
    if (db.Changes() == 1 && hash.empty()) {
        error = "a new account needs a password";
        return false;
    }
    return true;
}

bool CheckAccountValues(const std::optional<std::string>& password,
                        std::initializer_list<std::optional<std::int64_t>> amounts,
                        std::string& error) {
    // The length limit is checked before CheckPassword is given the text.
    if (password &&
        (password->size() > kMaxPasswordLength || !TNCommon::CheckPassword(password->c_str()))) {
        error = "the password must have 3 to 35 ASCII letters or digits";
        return false;
    }
    // Absent amounts are skipped; zero is allowed, only values below zero are refused.
    for (const auto& amount : amounts) {
        if (amount && *amount < 0) {
            error = "credit and prices cannot be negative";
            return false;
        }
    }
    return true;
}

} // namespace kalvera
