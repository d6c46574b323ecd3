#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// How long the whole desktop session (not only this program's windows) has been without keyboard
// or mouse input, as the desktop tells it: GNOME's idle monitor or the freedesktop screen saver
// over the session bus, else the X server's MIT-SCREEN-SAVER extension (not under Wayland, where
// the X server sees only the input of X programs). Where none of them answers, nobody can tell.
// The desktop is first asked at the first query, from the thread that asks; one thread at a time.
namespace platform {

class SessionIdleTime {
public:
    SessionIdleTime();
    ~SessionIdleTime();
    SessionIdleTime(const SessionIdleTime&) = delete;
    SessionIdleTime& operator=(const SessionIdleTime&) = delete;

    // Milliseconds without input, or nothing when no desktop service answered.
    std::optional<std::int64_t> IdleMs();
    // The service that answered the last query ("org.gnome.Mutter.IdleMonitor",
    // "org.freedesktop.ScreenSaver", "MIT-SCREEN-SAVER"), empty when none did.
    const std::string& source() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
