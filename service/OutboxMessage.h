#pragma once

#include <cstdint>
#include <string>

namespace kalvera {

// One accepted message. `channel` is "kalvera" (the service's own gate, tier "service") or
// "smsmanager" (tier "high" or "lowcost"); texts are the bytes as received.
struct OutboxMessage {
    std::int64_t id = 0;
    std::int64_t time = 0;
    std::string channel;
    std::string account;
    std::string recipient;
    std::string sender;
    std::string tier;
    std::int64_t parts = 0;
    std::int64_t cost = 0;
    std::string text;
};

} // namespace kalvera
