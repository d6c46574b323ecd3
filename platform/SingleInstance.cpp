#include "platform/SingleInstance.h"

#include "platform/Descriptor.h"

#include <QDir>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kRestore = "restore\n";
// A request is one line; a peer that sends more without ending it is cut off.
constexpr std::size_t kMaxRequest = 8192;
// Connections that have not finished their request yet; beyond this the oldest is dropped, so
// peers that connect and stay silent cannot use up the descriptors.
constexpr std::size_t kMaxPeers = 8;
constexpr int kBacklog = 8;

std::filesystem::path RuntimeFolder() {
    // A program started by cron or over ssh has no XDG_RUNTIME_DIR, yet the desktop session's
    // program of the same user listens in the session's folder: that is where to look.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const std::filesystem::path session = "/run/user/" + std::to_string(::getuid());
        std::error_code ignored;
        if (std::filesystem::is_directory(session, ignored))
            return session;
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return std::filesystem::path(folder.toStdString());
}

using Socket = Descriptor;

Socket StreamSocket(int flags) {
    return Socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
}

// False when the path does not fit an AF_UNIX address.
bool AddressOf(const std::filesystem::path& path, sockaddr_un& address) {
    const std::string& text = path.native();
    address = {};
    address.sun_family = AF_UNIX;
    if (text.empty() || text.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, text.data(), text.size());
    return true;
}

const sockaddr* Generic(const sockaddr_un& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

// Bounds every blocking call on the socket (connecting included) to timeoutMs; a zero limit
// would mean no limit at all, so the shortest is a millisecond.
void LimitWaits(const Socket& socket, int timeoutMs) {
    timeoutMs = std::max(timeoutMs, 1);
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// One connection to the listening socket, read without blocking until it ends its line.
struct Peer {
    Socket socket;
    std::unique_ptr<QSocketNotifier> notifier;
    std::string request;

    bool finished() const { return !socket.valid(); }
    // The notifier may be the one whose signal runs now: it is only switched off here and
    // deleted later, outside its own signal.
    void Finish() {
        if (notifier)
            notifier->setEnabled(false);
        socket.Close();
    }
};

enum class Reading { Pending, Restore, Request, Refused };

// Takes what the peer has sent so far, never more than one request's worth.
Reading ReadFrom(Peer& peer) {
    std::string bytes(kMaxRequest, '\0');
    for (;;) {
        const ssize_t got =
            ::recv(peer.socket.get(), bytes.data(), kMaxRequest - peer.request.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Reading::Pending;
        if (got <= 0)
            return Reading::Refused; // closed before the end of the line, or failed
        peer.request.append(bytes.data(), static_cast<std::size_t>(got));
        const std::size_t end = peer.request.find('\n');
        if (end != std::string::npos) {
            peer.request.resize(end + 1);
            return peer.request == kRestore ? Reading::Restore : Reading::Request;
        }
        if (peer.request.size() >= kMaxRequest)
            return Reading::Refused;
    }
}

} // namespace

struct SingleInstance::Impl {
    std::string name;
    std::filesystem::path folder;
    std::unique_ptr<QLockFile> lock;
    Socket listener;
    std::unique_ptr<QSocketNotifier> listenerNotifier;
    std::list<Peer> peers;
    std::function<void()> onRestore;
    std::function<std::string(const std::string&)> onRequest;

    bool TakeLock(int waitMs) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        auto taken = std::make_unique<QLockFile>(QString::fromStdString(lockPath().string()));
        // A lock whose process has died is taken over; a live owner is never considered stale.
        taken->setStaleLockTime(0);
        if (!taken->tryLock(waitMs))
            return false;
        lock = std::move(taken);
        return true;
    }

    std::filesystem::path lockPath() const { return folder / (name + ".lock"); }
    std::filesystem::path socketPath() const { return folder / (name + ".socket"); }

    // Called only while the lock is held: no live instance owns the socket then, so one left
    // behind by a crash is removed.
    void Listen() {
        sockaddr_un address;
        if (!AddressOf(socketPath(), address))
            return;
        Socket socket = StreamSocket(SOCK_NONBLOCK);
        // Only the user may connect: the socket file takes the mode the socket has at bind.
        if (!socket.valid() || ::fchmod(socket.get(), S_IRUSR | S_IWUSR) != 0)
            return;
        ::unlink(address.sun_path);
        if (::bind(socket.get(), Generic(address), sizeof address) != 0)
            return;
        if (::listen(socket.get(), kBacklog) != 0) {
            ::unlink(address.sun_path);
            return;
        }
        listener = std::move(socket);
        listenerNotifier = std::make_unique<QSocketNotifier>(listener.get(), QSocketNotifier::Read);
        QObject::connect(listenerNotifier.get(), &QSocketNotifier::activated,
                         [this] { AcceptPending(); });
    }

    void StopListening() {
        if (!listener.valid())
            return;
        listenerNotifier.reset();
        peers.clear();
        listener.Close();
        ::unlink(socketPath().c_str());
    }

    void AcceptPending() {
        std::erase_if(peers, [](const Peer& peer) { return peer.finished(); });
        for (;;) {
            Socket accepted(
                ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!accepted.valid()) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // nothing more waiting (or out of descriptors until a peer ends)
            }
            if (peers.size() >= kMaxPeers)
                peers.pop_front();
            Peer& peer = peers.emplace_back();
            peer.socket = std::move(accepted);
            peer.notifier =
                std::make_unique<QSocketNotifier>(peer.socket.get(), QSocketNotifier::Read);
            QObject::connect(peer.notifier.get(), &QSocketNotifier::activated,
                             [this, &peer] { Serve(peer); });
        }
    }

    void Serve(Peer& peer) {
        const Reading reading = ReadFrom(peer);
        if (reading == Reading::Pending)
            return;
        if (reading == Reading::Request && onRequest) {
            const std::string answer = onRequest(peer.request.substr(0, peer.request.size() - 1));
            const std::string line = answer + "\n";
            // The answer is short and the socket's buffer takes it whole; a peer that has gone
            // just misses it.
            ::send(peer.socket.get(), line.data(), line.size(), MSG_NOSIGNAL);
        }
        peer.Finish();
        // The callback may release this instance; it runs from a copy and nothing follows it.
        if (reading == Reading::Restore && onRestore) {
            const std::function<void()> restore = onRestore;
            restore();
        }
    }
};

SingleInstance::SingleInstance(std::string lockName, std::filesystem::path folder)
    : impl_(std::make_unique<Impl>()) {
    impl_->name = std::move(lockName);
    impl_->folder = folder.empty() ? RuntimeFolder() : std::move(folder);
}

SingleInstance::~SingleInstance() {
    Release();
}

bool SingleInstance::Acquire(std::function<void()> onRestore, int waitMs) {
    if (IsOwner())
        return true;
    if (!impl_->TakeLock(waitMs))
        return false;
    impl_->onRestore = std::move(onRestore);
    impl_->Listen();
    return true;
}

bool SingleInstance::Hold() {
    return IsOwner() || impl_->TakeLock(0);
}

void SingleInstance::SetRequestHandler(
    std::function<std::string(const std::string& request)> handler) {
    impl_->onRequest = std::move(handler);
}

bool SingleInstance::IsOwner() const {
    return impl_->lock != nullptr;
}

namespace {

// Sends one line to the listening instance and reads what it sends back until it hangs up, every
// wait bounded by timeoutMs. nullopt when nobody listens or the line could not go out.
std::optional<std::string> Exchange(const std::filesystem::path& socketPath, std::string_view line,
                                    int timeoutMs) {
    sockaddr_un address;
    if (!AddressOf(socketPath, address))
        return std::nullopt;
    const Socket socket = StreamSocket(0);
    if (!socket.valid())
        return std::nullopt;
    LimitWaits(socket, timeoutMs);
    if (::connect(socket.get(), Generic(address), sizeof address) != 0)
        return std::nullopt;
    // MSG_NOSIGNAL: an owner that has gone meanwhile makes this fail instead of ending us.
    const ssize_t sent = ::send(socket.get(), line.data(), line.size(), MSG_NOSIGNAL);
    if (sent != static_cast<ssize_t>(line.size()))
        return std::nullopt;
    // The owner closes the connection once it has answered; wait for that, bounded.
    std::string answer;
    char bytes[256];
    for (;;) {
        const ssize_t got = ::recv(socket.get(), bytes, sizeof bytes, 0);
        if (got <= 0)
            break;
        if (answer.size() < kMaxRequest)
            answer.append(bytes, static_cast<std::size_t>(got));
    }
    return answer;
}

} // namespace

bool SingleInstance::SignalRunningInstance(int timeoutMs) const {
    return Exchange(impl_->socketPath(), kRestore, timeoutMs).has_value();
}

std::optional<std::string> SingleInstance::Ask(const std::string& request, int timeoutMs) const {
    const auto answer = Exchange(impl_->socketPath(), request + "\n", timeoutMs);
    if (!answer || answer->empty() || answer->back() != '\n')
        return std::nullopt;
    return answer->substr(0, answer->size() - 1);
}

void SingleInstance::Release() {
    impl_->StopListening();
    impl_->onRestore = nullptr;
    impl_->onRequest = nullptr;
    impl_->lock.reset(); // unlocks and removes the lock file
}

std::filesystem::path SingleInstance::LockFile() const {
    return impl_->lockPath();
}

std::filesystem::path SingleInstance::SocketPath() const {
    return impl_->socketPath();
}

} // namespace platform
