#pragma once

#include "service/Database.h"
#include "service/OutboxMessage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kalvera {

// Where the credit of the sending account is kept.
enum class CreditTable { Service, SmsManager };
enum class ChargeResult { Accepted, NotEnoughCredit, Failed };

// The longest text either gate takes, and its parts of 160 characters.
constexpr std::size_t kMaxMessageLength = 480;
constexpr std::int64_t kPartLength = 160;
std::int64_t MessageParts(std::size_t length);

// Charges `message.cost` (nothing for an unlimited account) and queues the message, in one
// transaction: two concurrent sends can never spend the same credit.
ChargeResult ChargeAndQueue(Database& db, CreditTable table, std::int64_t accountId, bool unlimited,
                            OutboxMessage& message, std::int64_t& creditAfter);
std::vector<OutboxMessage> ListOutbox(Database& db);

} // namespace kalvera
