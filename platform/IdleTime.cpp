#include "platform/IdleTime.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {

// The start of the program counts as the last input until the desktop reports one.
std::atomic<std::int64_t>& LastInputTick() {
    static std::atomic<std::int64_t> tick{TickCountMs()};
    return tick;
}

} // namespace

std::int64_t TickCountMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

void NoteUserInput() {
    LastInputTick().store(TickCountMs(), std::memory_order_relaxed);
}

std::int64_t LastInputTickMs() {
    return LastInputTick().load(std::memory_order_relaxed);
}

void SetLastInputTickMs(std::int64_t tick) {
    LastInputTick().store(tick, std::memory_order_relaxed);
}

} // namespace platform
