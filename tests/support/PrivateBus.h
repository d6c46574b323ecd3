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
#include <fstream>
#include <string>
#include <thread>

class PrivateBus {
public:
    // With installedServices false the bus starts none of the services installed on the machine
    // when asked for their names: only what the test puts on it is there.
    explicit PrivateBus(const std::filesystem::path& folder, bool installedServices = true)
        : socket_(folder / "bus") {
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The session configuration lets every connection own any name.
        const QString configuration =
            installedServices ? QStringLiteral("--session")
                              : QStringLiteral("--config-file=") +
                                    QString::fromStdString(WriteBareConfiguration(folder));
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {configuration, QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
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
    // A session bus's rules without its service folders.
    static std::string WriteBareConfiguration(const std::filesystem::path& folder) {
        const std::filesystem::path file = folder / "bus.conf";
        std::ofstream(file) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                               "Configuration 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/dbus/1.0/"
                               "busconfig.dtd\">\n"
                               "<busconfig><type>session</type>"
                               "<listen>unix:path="
                            << (folder / "bus").string()
                            << "</listen>"
                               "<auth>EXTERNAL</auth><policy context=\"default\">"
                               "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                               "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                               "</policy></busconfig>\n";
        return file.string();
    }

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
