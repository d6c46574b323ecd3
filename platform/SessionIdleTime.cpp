/*
 * Tells how long the session has gone without input by asking, in order, GNOME's idle monitor and
 * the freedesktop screen saver over the session bus, then the X server's screen-saver extension;
 * the first to answer wins and its name becomes source. Impl makes the bus connection and the X11
 * query on their first use and keeps both for later queries. Each query clears source first, so it
 * names only the service that answered that query.
 */
#include "platform/SessionIdleTime.h"

#include "platform/DBusConnections.h"
#include "platform/SharedLibrary.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>

namespace platform {
namespace {

// A desktop service that does not answer within this bound counts as absent for that query.
constexpr int kCallTimeoutMs = 1000;

// One session-bus method that takes no arguments and answers with one number of milliseconds; the
// order of kBusServices is the order they are tried in.
struct BusIdleService {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
};

// GNOME's monitor answers in milliseconds (a 64-bit count); KDE's screen saver too (32 bits).
constexpr BusIdleService kBusServices[] = {
    {"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
     "org.gnome.Mutter.IdleMonitor", "GetIdletime"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
     "GetSessionIdleTime"},
};

std::optional<std::int64_t> AskBus(QDBusConnection& bus, const BusIdleService& asked) {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(asked.service), QString::fromLatin1(asked.path),
        QString::fromLatin1(asked.interface), QString::fromLatin1(asked.method));
    // Blocks for at most kCallTimeoutMs; an error reply, a timeout or a reply without exactly one
    // argument all count as no answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    bool number = false;
    const qulonglong milliseconds = reply.arguments().front().toULongLong(&number);
    // A count above INT64_MAX is refused so the cast below cannot turn it negative; a non-numeric
    // argument fails the conversion and is refused too.
    if (!number || milliseconds > static_cast<qulonglong>(INT64_MAX))
        return std::nullopt;
    return static_cast<std::int64_t>(milliseconds);
}

// The X server's screen-saver extension, through libX11 and libXss opened at the first query.
class X11IdleQuery {
public:
    X11IdleQuery() : x11_("libX11.so.6"), xss_("libXss.so.1") {
        // The && chain stops at the first symbol that cannot be bound, so bound_ is false when
        // either library failed to load, and IdleMs then never calls any pointer.
        bound_ = x11_.Bind("XOpenDisplay", openDisplay_) &&
                 x11_.Bind("XCloseDisplay", closeDisplay_) &&
                 x11_.Bind("XDefaultRootWindow", rootWindow_) && x11_.Bind("XFree", free_) &&
                 xss_.Bind("XScreenSaverQueryExtension", queryExtension_) &&
                 xss_.Bind("XScreenSaverAllocInfo", allocInfo_) &&
                 xss_.Bind("XScreenSaverQueryInfo", queryInfo_);
    }

    // The display is opened for each query and closed after it: a connection kept open would end
    // the program through Xlib's fatal-error handler when the X server goes away.
    std::optional<std::int64_t> IdleMs() {
        const char* display = std::getenv("DISPLAY");
        if (!bound_ || display == nullptr || *display == '\0')
            return std::nullopt;
        Display* connection = openDisplay_(display);
        if (connection == nullptr)
            return std::nullopt;
        std::optional<std::int64_t> idle;
        int event = 0;
        int error = 0;
        // Without the extension on this server, idle stays empty; the info block is freed whether
        // or not the query succeeded.
        if (queryExtension_(connection, &event, &error)) {
            if (XScreenSaverInfo* info = allocInfo_()) {
                if (queryInfo_(connection, rootWindow_(connection), info) != 0)
                    idle = static_cast<std::int64_t>(info->idle);
                free_(info);
            }
        }
        closeDisplay_(connection);
        return idle;
    }

private:
    SharedLibrary x11_;
    SharedLibrary xss_;
    bool bound_ = false;
    Display* (*openDisplay_)(const char*) = nullptr;
    int (*closeDisplay_)(Display*) = nullptr;
    Window (*rootWindow_)(Display*) = nullptr;
    int (*free_)(void*) = nullptr;
    Bool (*queryExtension_)(Display*, int*, int*) = nullptr;
    XScreenSaverInfo* (*allocInfo_)() = nullptr;
    Status (*queryInfo_)(Display*, Drawable, XScreenSaverInfo*) = nullptr;
};

// Under Wayland the X server (Xwayland) sees only the input that goes to X programs.
bool WaylandSession() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != '\0';
}

} // namespace

struct SessionIdleTime::Impl {
    std::unique_ptr<PrivateBusConnection> bus;
    std::unique_ptr<X11IdleQuery> x11;
    std::string source;

    std::optional<std::int64_t> AskSessionBus() {
        // Made once and kept; when it is not connected, the bus is skipped for this and later
        // queries and the X server is asked instead.
        if (!bus)
            bus = std::make_unique<PrivateBusConnection>(PrivateBusConnection::Session);
        if (!bus->connected())
            return std::nullopt;
        for (const BusIdleService& asked : kBusServices)
            if (const std::optional<std::int64_t> idle = AskBus(bus->connection(), asked)) {
                source = asked.service;
                return idle;
            }
        return std::nullopt;
    }

    std::optional<std::int64_t> AskX11() {
        // Checked on every query and before the X11 query is made, so under Wayland the libraries
        // are never opened.
        if (WaylandSession())
            return std::nullopt;
        if (!x11)
            x11 = std::make_unique<X11IdleQuery>();
        const std::optional<std::int64_t> idle = x11->IdleMs();
        if (idle)
            source = "MIT-SCREEN-SAVER";
        return idle;
    }
};

SessionIdleTime::SessionIdleTime() : impl_(std::make_unique<Impl>()) {}

SessionIdleTime::~SessionIdleTime() = default;

std::optional<std::int64_t> SessionIdleTime::IdleMs() {
    // Cleared first so that a query nobody answers leaves source empty, not the name from the
    // previous query.
    impl_->source.clear();
    if (std::optional<std::int64_t> idle = impl_->AskSessionBus())
        return idle;
    return impl_->AskX11();
}

const std::string& SessionIdleTime::source() const {
    return impl_->source;
}

} // namespace platform
