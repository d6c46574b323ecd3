#pragma once

// A D-Bus daemon of the test's own, on a socket in a folder of the test's: the tests make it the
// system bus or the session bus of what they test through the address variables, and put fake
// desktop services on it.
#include "tests/support/BackgroundProcess.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path& folder) : socket_(folder / "bus") {
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The session configuration lets every connection own any name.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"),
                       QStringLiteral("--address=") + QString::fromStdString(address())});
        if (!daemon_.waitForStarted())
            return;
        for (int wait = 0; wait < 1000 && !std::filesystem::exists(socket_); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ok_ = std::filesystem::exists(socket_);
    }
    ~PrivateBus() { EndBackgroundProcess(daemon_); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool ok() const { return ok_; }
    std::string address() const { return "unix:path=" + socket_.string(); }

private:
    std::filesystem::path socket_;
    QProcess daemon_;
    bool ok_ = false;
};

// A connection of the test's to its bus under a name of its own, owning `service` when given: the
// fake desktop service. Closed with the object.
class FakeServiceConnection {
public:
    FakeServiceConnection(const PrivateBus& bus, const QString& name, const QString& service = {})
        : name_(name),
          connection_(QDBusConnection::connectToBus(QString::fromStdString(bus.address()), name)) {
        owns_ = !service.isEmpty() && connection_.registerService(service);
    }
    ~FakeServiceConnection() { QDBusConnection::disconnectFromBus(name_); }
    FakeServiceConnection(const FakeServiceConnection&) = delete;
    FakeServiceConnection& operator=(const FakeServiceConnection&) = delete;

    bool connected() const { return connection_.isConnected(); }
    bool ownsService() const { return owns_; }
    QDBusConnection& connection() { return connection_; }

private:
    QString name_;
    QDBusConnection connection_;
    bool owns_ = false;
};

// Runs the thread's events until the condition holds; false after the time-out.
template <typename Condition> bool ProcessEventsUntil(Condition condition, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
