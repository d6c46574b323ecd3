#include "tests/net/NetTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

bool Accepts(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

} // namespace

TinyProxy::TinyProxy(const std::filesystem::path& folder, const std::string& user,
                     const std::string& password) {
    // Another program may take the free port before the proxy binds it; then try a new one.
    for (int attempt = 0; attempt < 3 && !ok(); ++attempt) {
        if (!Launch(folder, user, password))
            Stop();
    }
}

TinyProxy::~TinyProxy() {
    Stop();
}

bool TinyProxy::Launch(const std::filesystem::path& folder, const std::string& user,
                       const std::string& password) {
    port_ = FreeLoopbackPort();
    log_ = folder / "tinyproxy.log";
    const auto config = folder / "tinyproxy.conf";
    std::ofstream(config) << "Port " << port_ << "\n"
                          << "Listen 127.0.0.1\n"
                          << "Timeout 30\n"
                          << "MaxClients 20\n"
                          << "Allow 127.0.0.1\n"
                          << "BasicAuth " << user << " " << password << "\n"
                          << "DisableViaHeader Yes\n"
                          << "LogLevel Info\n"
                          << "LogFile \"" << log_.string() << "\"\n";
    const std::string configText = config.string();
    const std::string output = (folder / "tinyproxy.out").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    char* const argv[] = {const_cast<char*>("tinyproxy"), const_cast<char*>("-d"),
                          const_cast<char*>("-c"), const_cast<char*>(configText.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, kProgram, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Accepts(port_))
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1; // it ended: the port was taken
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void TinyProxy::Stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}
