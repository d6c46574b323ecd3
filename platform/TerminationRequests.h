#pragma once

#include <functional>
#include <memory>

// The operating system's requests to end the program (SIGTERM, SIGINT, SIGHUP). While an object of
// this class lives, such a signal no longer kills the program on the spot: the request is handed
// to the event loop of the thread that created the object, so the program can close the way the
// user's own "Konec" closes it and store what it holds. One object at a time.
namespace platform {

class TerminationRequests {
public:
    explicit TerminationRequests(std::function<void()> onRequest);
    // The signals' default handling comes back.
    ~TerminationRequests();
    TerminationRequests(const TerminationRequests&) = delete;
    TerminationRequests& operator=(const TerminationRequests&) = delete;

    // False when the signals could not be taken over (they then keep their default handling).
    bool active() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
