/*
 * Reads a password from the controlling terminal. It opens /dev/tty, and an EchoOff object turns
 * echo off for the read and puts the saved settings back on every return path. It then writes the
 * prompt and reads byte by byte up to a line feed.
 */
#include "platform/Terminal.h"

#include "platform/Descriptor.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

// Echo is switched off for the life of the object and back on however the reading ends.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the line feed, so the cursor moves on after the hidden input.
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH drops input typed before the change, so no earlier keystroke becomes part of
        // the secret.
        active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_)
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool active() const { return active_; }

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A zero or failed write ends the loop; a partial write is continued from where it
        // stopped.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt) {
    const Descriptor terminal(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!terminal.valid())
        return std::nullopt;
    const EchoOff echoOff(terminal.get());
    if (!echoOff.active() || !WriteAll(terminal.get(), prompt))
        return std::nullopt;
    std::string line;
    // No password is anywhere near this long.
    constexpr std::size_t kMaxLine = 4096;
    char c = 0;
    for (;;) {
        // One byte per read, so nothing past the line end is consumed; end of input before a line
        // feed gives nullopt.
        const ssize_t n = ::read(terminal.get(), &c, 1);
        if (n <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        if (line.size() >= kMaxLine)
            return std::nullopt;
        line += c;
    }
}

bool InputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

} // namespace platform
