#pragma once

#include "service/Database.h"
#include "service/LoginThrottle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

// An account of the SMSmanager API: its own credit and a price per part for each tier.
struct SmsManagerAccount {
    std::int64_t id = 0;
    std::string username;
    std::int64_t credit = 0;
    std::int64_t priceHigh = 150;
    std::int64_t priceLowcost = 90;
};

struct SmsManagerChange {
    std::string username;
    std::optional<std::string> password;
    std::optional<std::int64_t> credit;
    std::optional<std::int64_t> priceHigh;
    std::optional<std::int64_t> priceLowcost;
    // Sender numbers (420 and nine digits) that the account may use with the tier "high".
    std::vector<std::string> senders;
};

class SmsManagerAccounts {
public:
    explicit SmsManagerAccounts(Database& db) : db_(db) {}

    // The API sends the SHA-1 of the password as 40 hex characters; only a slow salted hash of
    // that value is stored. Repeated wrong passwords lock the account for a while, as Kalvera
    // accounts are locked.
    bool Login(std::string_view username, std::string_view passwordSha1, SmsManagerAccount& out);
    bool SenderAllowed(std::int64_t accountId, std::string_view sender);
    bool Save(const SmsManagerChange& change, std::string& error);

private:
    Database& db_;
    LoginThrottle throttle_;
};

// 420 followed by nine digits.
bool IsInternationalNumber(std::string_view number);

} // namespace kalvera
