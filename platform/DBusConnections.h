#pragma once

// Only for the implementations inside platform/: it brings Qt D-Bus with it.
#include <QDBusConnection>
#include <QString>

#include <optional>

namespace platform {

// A connection of this object's own to the system or the session bus, closed with it. The bus's
// address is read when the object is made (not once per process, as Qt's shared connections do),
// and no bus is started: without one, the object is simply not connected, and Qt's D-Bus thread
// is not started for it.
class PrivateBusConnection {
public:
    enum Bus { System, Session };

    explicit PrivateBusConnection(Bus bus);
    ~PrivateBusConnection();
    PrivateBusConnection(const PrivateBusConnection&) = delete;
    PrivateBusConnection& operator=(const PrivateBusConnection&) = delete;

    bool connected() const { return connection_ && connection_->isConnected(); }
    // Only while connected.
    QDBusConnection& connection() { return *connection_; }

private:
    QString name_;
    std::optional<QDBusConnection> connection_;
};

} // namespace platform
