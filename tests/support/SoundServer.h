#pragma once

#include "tests/support/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// Sets an environment variable for its own life and puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            previous_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// Points this process's PulseAudio clients at `address`, with a cookie of their own in `folder`
// rather than the user's.
class SoundServerAddress {
public:
    SoundServerAddress(const std::string& address, const std::filesystem::path& folder)
        : server_("PULSE_SERVER", address), cookie_("PULSE_COOKIE", (folder / "cookie").string()) {}

private:
    ScopedEnvironment server_;
    ScopedEnvironment cookie_;
};

// Clients of this process find no sound server: the socket they are sent to does not exist.
class NoSoundServer {
public:
    NoSoundServer() : address_("unix:" + (folder_ / "no-server").string(), folder_.path()) {}

private:
    TempFolder folder_;
    SoundServerAddress address_;
};

// A real PulseAudio daemon of the test's own, reached by this process's clients, whose only
// sink writes what it plays (16-bit, 8000 Hz, mono: the format of WaveImage::Tone, so nothing
// is converted) into a pipe that the fixture reads. The sink keeps the clock's pace, as a sound
// card does, rather than running as fast as the pipe is read.
class PipeSoundServer {
public:
    PipeSoundServer() {
        fifo_ = (folder_ / "sink").string();
        socket_ = (folder_ / "native").string();
        const std::string sink =
            "module-pipe-sink file=" + fifo_ +
            " format=s16le rate=8000 channels=1 sink_name=test use_system_clock_for_timing=yes";
        const std::string native =
            "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
        const std::string log = "--log-target=file:" + (folder_ / "daemon.log").string();
        std::vector<std::string> args{"pulseaudio",
                                      "-n",
                                      "--daemonize=no",
                                      "--exit-idle-time=-1",
                                      "--use-pid-file=no",
                                      "--disable-shm=yes",
                                      log,
                                      "-L",
                                      sink,
                                      "-L",
                                      native};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // The daemon keeps its runtime and config files in the test's folder.
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder_.path().string());
        const ScopedEnvironment home("HOME", folder_.path().string());
        started_ = posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), environ) == 0;
    }

    ~PipeSoundServer() {
        stop_ = true;
        if (reader_.joinable())
            reader_.join();
        if (started_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PipeSoundServer(const PipeSoundServer&) = delete;
    PipeSoundServer& operator=(const PipeSoundServer&) = delete;

    // Whether the daemon listens and its sink's pipe is being read; waits up to 10 s.
    bool Ready() {
        if (!started_)
            return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(socket_)) {
            if (std::chrono::steady_clock::now() > end || waitpid(pid_, nullptr, WNOHANG) != 0)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        reader_ = std::thread([this] { Read(); });
        return true;
    }

    std::string Address() const { return "unix:" + socket_; }
    const std::filesystem::path& Folder() const { return folder_.path(); }

    // Whether the sink has played `samples` as one run.
    bool Holds(const std::vector<std::uint8_t>& samples) const {
        std::lock_guard lock(mutex_);
        return std::search(heard_.begin(), heard_.end(), samples.begin(), samples.end()) !=
               heard_.end();
    }
    // Whether it does within 10 s.
    bool HeardWithin(const std::vector<std::uint8_t>& samples) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Holds(samples)) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    void Read() {
        const int fd = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return;
        std::uint8_t buffer[4096];
        while (!stop_) {
            pollfd wait{fd, POLLIN, 0};
            if (poll(&wait, 1, 20) <= 0)
                continue;
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) {
                std::lock_guard lock(mutex_);
                heard_.insert(heard_.end(), buffer, buffer + got);
            }
        }
        close(fd);
    }

    TempFolder folder_;
    std::string fifo_;
    std::string socket_;
    pid_t pid_ = 0;
    bool started_ = false;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> heard_;
};
