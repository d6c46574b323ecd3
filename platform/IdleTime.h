#pragma once

#include <cstdint>

// The time of the user's last keyboard or mouse input. The desktop feeds it from an
// application-wide event filter; without a feed the start of the program counts as last input.
namespace platform {

// Milliseconds of a monotonic clock (the old tick count).
std::int64_t TickCountMs();
void NoteUserInput();
std::int64_t LastInputTickMs();
// For tests: sets the last input to the given tick.
void SetLastInputTickMs(std::int64_t tick);

} // namespace platform
