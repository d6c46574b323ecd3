/*
 * Wraps the POSIX shutdown and close calls for sockets held as integer handles.
 */
#include "platform/Sockets.h"

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

void InterruptSocket(std::intptr_t socket) {
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

bool CloseSocket(std::intptr_t socket) {
    return ::close(static_cast<int>(socket)) == 0;
}

} // namespace platform
