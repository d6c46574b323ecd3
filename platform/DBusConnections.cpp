/*
 * Each object gets its own D-Bus connection. The address comes from the bus's environment
 * variable, or else from a bus socket file that exists. An empty address leaves the optional
 * empty, so no connection is attempted. Every connection carries a process-wide unique name, which
 * the destructor uses to close it.
 */
#include "platform/DBusConnections.h"

#include <QFileInfo>

#include <atomic>

namespace platform {
namespace {

QString BusAddress(PrivateBusConnection::Bus bus) {
    const char* variable = bus == PrivateBusConnection::System ? "DBUS_SYSTEM_BUS_ADDRESS"
                                                               : "DBUS_SESSION_BUS_ADDRESS";
    const QString address = qEnvironmentVariable(variable);
    if (!address.isEmpty())
        return address;
    const QString systemSocket = QStringLiteral("/var/run/dbus/system_bus_socket");
    // The system bus falls back to its usual socket only when that file exists; otherwise the
    // empty address means no connection.
    if (bus == PrivateBusConnection::System)
        return QFileInfo::exists(systemSocket) ? QStringLiteral("unix:path=") + systemSocket
                                               : QString();
    // A systemd user session's bus, where the variable is not passed on.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    // The empty check keeps a missing XDG_RUNTIME_DIR from probing "/bus" at the file system root.
    return !runtime.isEmpty() && QFileInfo::exists(socket) ? QStringLiteral("unix:path=") + socket
                                                           : QString();
}

QString UniqueConnectionName() {
    static std::atomic<int> count{0};
    // The counter yields "dorin-platform-1", "dorin-platform-2", and so on, because Qt keys
    // connections by name: a reused name would hand back the first object's connection, and one
    // destructor would close it for both.
    return QStringLiteral("dorin-platform-%1").arg(++count);
}

std::optional<QDBusConnection> Connect(const QString& address, const QString& name) {
    if (address.isEmpty())
        return std::nullopt;
    return QDBusConnection::connectToBus(address, name);
}

} // namespace

PrivateBusConnection::PrivateBusConnection(Bus bus)
    : name_(UniqueConnectionName()), connection_(Connect(BusAddress(bus), name_)) {}

PrivateBusConnection::~PrivateBusConnection() {
    if (connection_)
        QDBusConnection::disconnectFromBus(name_);
}

} // namespace platform
