#include "platform/SessionIdleTime.h"
#include "tests/net/ScopedVariable.h"
#include "tests/platform/DesktopBusTest.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TempFolder.h"
#include "tests/support/VirtualDisplay.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// A desktop's idle service on the test's session bus: answers its one method with a fixed count.
class FakeIdleService : public QDBusVirtualObject {
public:
    FakeIdleService(QString method, QVariant answer)
        : method_(std::move(method)), answer_(std::move(answer)) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != method_)
            return false;
        return connection.send(message.createReply(answer_));
    }
    QString introspect(const QString& /*path*/) const override { return {}; }

private:
    QString method_;
    QVariant answer_;
};

struct IdleServiceKind {
    QString service;
    QString path;
    QString method;
};

const IdleServiceKind kMutter{QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                              QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                              QStringLiteral("GetIdletime")};
const IdleServiceKind kScreenSaver{QStringLiteral("org.freedesktop.ScreenSaver"),
                                   QStringLiteral("/org/freedesktop/ScreenSaver"),
                                   QStringLiteral("GetSessionIdleTime")};

// One fake service on the bus: its own connection owning the name, its object at the path.
class RunningIdleService {
public:
    RunningIdleService(const PrivateBus& bus, const IdleServiceKind& kind, QVariant answer)
        : object_(kind.method, std::move(answer)),
          connection_(bus, kind.service + QStringLiteral("-fake"), kind.service) {
        registered_ = connection_.ownsService() &&
                      connection_.connection().registerVirtualObject(kind.path, &object_);
    }
    bool ok() const { return registered_; }

private:
    FakeIdleService object_; // outlives the connection that serves it
    FakeServiceConnection connection_;
    bool registered_ = false;
};

// Asked from a thread of its own, as the worker asks, while this thread's event loop lets the
// fake services answer.
struct Answer {
    std::optional<std::int64_t> idleMs;
    std::string source;
};

Answer AskFromAnotherThread(platform::SessionIdleTime& idle) {
    Answer answer;
    std::atomic<bool> done{false};
    std::thread asker([&] {
        answer.idleMs = idle.IdleMs();
        answer.source = idle.source();
        done = true;
    });
    ProcessEventsUntil([&] { return done.load(); }, 30000);
    asker.join();
    return answer;
}

class SessionIdleTimeTest : public DesktopBusTest {
protected:
    TempFolder folder;
    PrivateBus bus{folder.path()};
    ScopedVariable sessionBus{"DBUS_SESSION_BUS_ADDRESS", bus.address().c_str()};
    ScopedVariable display{"DISPLAY", nullptr};
};

// GNOME's idle monitor answers in a 64-bit count, KDE's screen saver in a 32-bit one; where both
// answer, GNOME's is taken.
TEST_F(SessionIdleTimeTest, TheDesktopsIdleServiceOnTheSessionBusTellsTheTime) {
    ASSERT_TRUE(bus.ok());
    const struct {
        const char* desktop;
        bool mutter;
        bool screenSaver;
        std::int64_t expected;
        const char* source;
    } cases[] = {
        {"GNOME", true, false, 7'200'123, "org.gnome.Mutter.IdleMonitor"},
        {"KDE", false, true, 130'000, "org.freedesktop.ScreenSaver"},
        {"both", true, true, 7'200'123, "org.gnome.Mutter.IdleMonitor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        std::vector<std::unique_ptr<RunningIdleService>> services;
        if (c.mutter)
            services.push_back(std::make_unique<RunningIdleService>(
                bus, kMutter, QVariant::fromValue(qulonglong{7'200'123})));
        if (c.screenSaver)
            services.push_back(std::make_unique<RunningIdleService>(
                bus, kScreenSaver, QVariant::fromValue(uint{130'000})));
        for (const auto& service : services)
            ASSERT_TRUE(service->ok());
        platform::SessionIdleTime idle;
        const Answer answer = AskFromAnotherThread(idle);
        EXPECT_EQ(answer.idleMs, std::optional<std::int64_t>(c.expected));
        EXPECT_EQ(answer.source, c.source);
    }
}

// A service that answers something else than a count is no answer.
TEST_F(SessionIdleTimeTest, AnAnswerThatIsNoCountIsNoAnswer) {
    ASSERT_TRUE(bus.ok());
    RunningIdleService odd(bus, kMutter, QVariant(QStringLiteral("soon")));
    ASSERT_TRUE(odd.ok());
    platform::SessionIdleTime idle;
    EXPECT_EQ(AskFromAnotherThread(idle).idleMs, std::nullopt);
}

// A session bus with no idle service and no X display: nobody can tell.
TEST_F(SessionIdleTimeTest, WithoutAnyServiceNobodyCanTell) {
    ASSERT_TRUE(bus.ok());
    platform::SessionIdleTime idle;
    const Answer answer = AskFromAnotherThread(idle);
    EXPECT_EQ(answer.idleMs, std::nullopt);
    EXPECT_EQ(answer.source, "");
}

// No session bus at all, and no display.
TEST(SessionIdleWithoutDesktopTest, NoBusAndNoDisplayTellNothing) {
    TempFolder folder;
    ScopedVariable sessionBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    ScopedVariable runtime("XDG_RUNTIME_DIR", folder.path().c_str());
    ScopedVariable display("DISPLAY", nullptr);
    platform::SessionIdleTime idle;
    EXPECT_EQ(idle.IdleMs(), std::nullopt);
}

// An X server of the test's own: its idle time grows, and synthetic input sets it back.
TEST(SessionIdleX11Test, InputToTheXServerResetsTheIdleTime) {
    TempFolder folder;
    VirtualDisplay x;
    ASSERT_TRUE(x.ok());
    ScopedVariable sessionBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    ScopedVariable runtime("XDG_RUNTIME_DIR", folder.path().c_str());
    ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    ScopedVariable display("DISPLAY", x.name().c_str());
    platform::SessionIdleTime idle;

    std::optional<std::int64_t> before;
    for (int wait = 0; wait < 1000; ++wait) {
        before = idle.IdleMs();
        if (!before || *before >= 1500)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(idle.source(), "MIT-SCREEN-SAVER");
    ASSERT_GE(*before, 1500);

    ASSERT_TRUE(x.MovePointer(100, 120));
    ASSERT_TRUE(x.MovePointer(200, 240));
    const std::optional<std::int64_t> after = idle.IdleMs();
    ASSERT_TRUE(after.has_value());
    EXPECT_LT(*after, *before);

    // Under Wayland the X server sees only X programs' input: it is not asked.
    ScopedVariable waylandSession("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_EQ(idle.IdleMs(), std::nullopt);
}

} // namespace
