#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// One running instance per user desktop. The first instance holds a lock named after the
// program and listens under the same name; a later instance fails to take the lock and asks
// the first one to come forward instead.
namespace platform {

class SingleInstance {
public:
    // folder: where the lock and the listening socket live; empty = the user's runtime folder.
    explicit SingleInstance(std::string lockName, std::filesystem::path folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock, waiting up to waitMs for an instance that is ending (an automatic restart
    // starts the new instance while the old one still closes). On success the instance listens,
    // and onRestore runs on the calling thread's event loop whenever another instance asks for
    // "restore". False when another instance holds the lock.
    bool Acquire(std::function<void()> onRestore, int waitMs = 0);
    bool IsOwner() const;
    // Takes the lock without listening: a short command that changes the user's files keeps the
    // program from starting meanwhile. False when another instance holds the lock.
    bool Hold();
    // Lines other than "restore" go to the handler on the owner's event loop; its answer (one
    // line, without its line end) goes back to the asker. Without a handler they are refused.
    void SetRequestHandler(std::function<std::string(const std::string& request)> handler);
    // Asks the instance that holds the lock to come forward. True when it took the request.
    bool SignalRunningInstance(int timeoutMs = 3000) const;
    // Sends one request line (without its line end) to the instance that holds the lock and
    // returns its answer; nullopt when no instance listens or none answered in time.
    std::optional<std::string> Ask(const std::string& request, int timeoutMs = 10000) const;
    // Stops listening and releases the lock (also done on destruction).
    void Release();

    std::filesystem::path LockFile() const;
    std::filesystem::path SocketPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
