#include "platform/SingleInstance.h"

#include <QByteArray>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QStandardPaths>
#include <QString>

#include <utility>

namespace platform {
namespace {

constexpr char kRestore[] = "restore\n";
constexpr qsizetype kMaxRequest = 64;

std::filesystem::path RuntimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return std::filesystem::path(folder.toStdString());
}

QString ToQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

struct SingleInstance::Impl {
    std::string name;
    std::filesystem::path folder;
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
    std::function<void()> onRestore;

    std::filesystem::path lockPath() const { return folder / (name + ".lock"); }
    std::filesystem::path socketPath() const { return folder / (name + ".socket"); }

    void Listen() {
        server = std::make_unique<QLocalServer>();
        server->setSocketOptions(QLocalServer::UserAccessOption);
        const QString path = ToQString(socketPath());
        // Holding the lock means no live instance owns the socket: one left behind by a crash
        // is removed.
        QLocalServer::removeServer(path);
        if (!server->listen(path))
            return;
        QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                         [this] { AcceptPending(); });
    }

    void AcceptPending() {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket,
                             &QLocalSocket::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [this, socket] { ReadRequest(*socket); });
            if (socket->bytesAvailable() > 0)
                ReadRequest(*socket);
        }
    }

    void ReadRequest(QLocalSocket& socket) {
        if (!socket.canReadLine()) {
            if (socket.bytesAvailable() > kMaxRequest)
                socket.abort();
            return;
        }
        const QByteArray line = socket.readLine(kMaxRequest);
        socket.disconnectFromServer();
        if (line == kRestore && onRestore)
            onRestore();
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
    std::error_code ignored;
    std::filesystem::create_directories(impl_->folder, ignored);
    auto lock = std::make_unique<QLockFile>(ToQString(impl_->lockPath()));
    // A lock whose process has died is taken over; a live owner is never considered stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(waitMs))
        return false;
    impl_->lock = std::move(lock);
    impl_->onRestore = std::move(onRestore);
    impl_->Listen();
    return true;
}

bool SingleInstance::IsOwner() const {
    return impl_->lock != nullptr;
}

bool SingleInstance::SignalRunningInstance(int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(ToQString(impl_->socketPath()));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRestore);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The owner closes the connection once it has read the request.
    socket.waitForDisconnected(timeoutMs);
    return true;
}

void SingleInstance::Release() {
    if (impl_->server) {
        impl_->server->close();
        impl_->server.reset();
    }
    impl_->onRestore = nullptr;
    impl_->lock.reset(); // unlocks and removes the lock file
}

std::filesystem::path SingleInstance::LockFile() const {
    return impl_->lockPath();
}

std::filesystem::path SingleInstance::SocketPath() const {
    return impl_->socketPath();
}

} // namespace platform
