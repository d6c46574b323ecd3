/*
 * Keeps per-account counts of running and failed password checks under one mutex. Begin admits or
 * refuses a check and End records its outcome; the state is dropped once the failures are cleared
 * and no check is running.
 */
#include "service/LoginThrottle.h"

#include <algorithm>

namespace kalvera {

bool LoginThrottle::Begin(const std::string& account) {
    std::lock_guard lock(mutex_);
    const auto found = states_.find(account);
    if (found == states_.end()) {
        ++states_[account].running;
        return true;
    }
    State& state = found->second;
    // For example, after 3 failures at most 2 checks run at once; from 5 failures on, only 1.
    const int allowed = state.failures == 0              ? 1 << 30
                        : state.failures < kFreeFailures ? kFreeFailures - state.failures
                                                         : 1;
    if (Clock::now() < state.lockedUntil || state.running >= allowed) {
        return false;
    }
    ++state.running;
    return true;
}

void LoginThrottle::End(const std::string& account, bool accepted) {
    std::lock_guard lock(mutex_);
    State& state = states_[account];
    --state.running;
    if (accepted) {
        state.failures = 0;
        state.lockedUntil = {};
    } else if (++state.failures >= kFreeFailures) {
        // The 5th failure locks for 1 s, the 6th for 2 s, the 10th for 32 s; from the 11th on, 64
        // s is capped to 60 s.
        const int doublings = std::min(state.failures - kFreeFailures, 6);
        state.lockedUntil =
            Clock::now() + std::min<Clock::duration>(kFirstLock * (1 << doublings), kLongestLock);
    }
    if (state.failures == 0 && state.running == 0) {
        states_.erase(account);
    }
}

} // namespace kalvera
