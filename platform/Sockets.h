#pragma once

#include <cstdint>

namespace platform {

// Wakes every wait on a socket at once, from any thread: its reads end and its writes fail, as
// when the other side has gone. The socket stays open for its owner to close.
void InterruptSocket(std::intptr_t socket);
// Closes a socket; true when it was closed.
bool CloseSocket(std::intptr_t socket);

} // namespace platform
