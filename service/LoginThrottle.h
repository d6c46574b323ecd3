#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace kalvera {

// Slows the guessing of one account's password. After kFreeFailures wrong passwords in a row the
// account is locked for a second, twice as long after each further wrong one, up to a minute; a
// right password ends the count. While an account has wrong passwords behind it, no more checks
// run at once than its remaining free failures (one once it is locked), so parallel guesses gain
// nothing. Refusals during a lock cost no password check. The counts live in memory only.
class LoginThrottle {
public:
    static constexpr int kFreeFailures = 5;
    static constexpr std::chrono::seconds kFirstLock{1};
    static constexpr std::chrono::seconds kLongestLock{60};

    // True when a password check for the account may run; it must then be closed by End.
    bool Begin(const std::string& account);
    void End(const std::string& account, bool accepted);

private:
    using Clock = std::chrono::steady_clock;
    struct State {
        int failures = 0;
        int running = 0;
        Clock::time_point lockedUntil{};
    };

    std::mutex mutex_;
    std::map<std::string, State> states_;
};

} // namespace kalvera
