#pragma once

#include "service/Database.h"
#include "service/LoginThrottle.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kalvera {

// A Kalvera account. Credit and price are in hundredths of a crown.
struct Account {
    std::int64_t id = 0;
    std::string email;
    std::int64_t credit = 0;
    std::int64_t price = 300;
    bool unlimited = false;
    bool canSyncContacts = true;
};

// An administrator's change: fields left empty keep their value (a new account takes the
// defaults above and needs a password).
struct AccountChange {
    std::string email;
    std::optional<std::string> password;
    std::optional<std::int64_t> credit;
    std::optional<std::int64_t> price;
    std::optional<bool> unlimited;
    std::optional<bool> canSyncContacts;
};

// Locked: too many wrong passwords of late; no password was checked.
enum class LoginResult { Accepted, UnknownEmail, WrongPassword, Locked, Failed };

constexpr std::size_t kMaxEmailLength = 254;
constexpr std::size_t kMaxPasswordLength = 128;

// The rules every administered account follows: a password the client accepts (when one is
// given) and no negative amounts of money.
bool CheckAccountValues(const std::optional<std::string>& password,
                        std::initializer_list<std::optional<std::int64_t>> amounts,
                        std::string& error);

// Inside a transaction: runs `insertSql` (an INSERT OR IGNORE of login ?1 with hash ?2) and
// refuses a new row without a password hash.
bool CreateAccountRow(Database& db, const char* insertSql, std::string_view login,
                      std::string_view hash, std::string& error);

class Accounts {
public:
    explicit Accounts(Database& db) : db_(db) {}

    bool Exists(std::string_view email);
    std::optional<Account> Find(std::string_view email);
    // The slow password check runs outside the database lock; the password is compared on all
    // its bytes.
    LoginResult Login(std::string_view email, std::string_view password, Account& account);
    // Adds or changes an account; `error` says why a change was refused.
    bool Save(const AccountChange& change, std::string& error);

private:
    std::optional<Account> FindWithHash(std::string_view email, std::string* hash);

    Database& db_;
    LoginThrottle throttle_;
};

} // namespace kalvera
