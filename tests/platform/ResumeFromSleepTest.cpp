#include "platform/ResumeFromSleep.h"
#include "tests/net/ScopedVariable.h"
#include "tests/platform/DesktopBusTest.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TempFolder.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");

void SendPrepareForSleep(FakeServiceConnection& sender, bool goingToSleep) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    signal << goingToSleep;
    ASSERT_TRUE(sender.connection().send(signal));
    // A round trip to the bus: everything sent before it has been passed on.
    sender.connection().interface()->serviceOwner(kLogind);
}

class ResumeFromSleepTest : public DesktopBusTest {
protected:
    TempFolder folder;
    PrivateBus bus{folder.path()};
    ScopedVariable systemBus{"DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str()};
    int resumes = 0;
};

// A private bus stands in for the system bus, with a fake logind on it: going to sleep does not
// count, coming back does, once per resume.
TEST_F(ResumeFromSleepTest, LogindsResumeIsReportedAndGoingToSleepIsNot) {
    ASSERT_TRUE(bus.ok());
    FakeServiceConnection logind(bus, QStringLiteral("fake-logind"), kLogind);
    ASSERT_TRUE(logind.ownsService());
    platform::ResumeFromSleep resume([this] { ++resumes; });
    ASSERT_TRUE(resume.listening());

    SendPrepareForSleep(logind, true);
    SendPrepareForSleep(logind, false);
    ASSERT_TRUE(ProcessEventsUntil([this] { return resumes >= 1; }));
    SendPrepareForSleep(logind, true);
    SendPrepareForSleep(logind, false);
    ASSERT_TRUE(ProcessEventsUntil([this] { return resumes >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(resumes, 2);
}

// Anyone on the system bus may send a signal that looks like logind's; only logind's counts.
TEST_F(ResumeFromSleepTest, TheSameSignalFromAnotherConnectionIsIgnored) {
    ASSERT_TRUE(bus.ok());
    FakeServiceConnection logind(bus, QStringLiteral("fake-logind"), kLogind);
    FakeServiceConnection impostor(bus, QStringLiteral("impostor"));
    ASSERT_TRUE(logind.ownsService());
    ASSERT_TRUE(impostor.connected());
    platform::ResumeFromSleep resume([this] { ++resumes; });

    SendPrepareForSleep(impostor, false);
    SendPrepareForSleep(logind, false);
    ASSERT_TRUE(ProcessEventsUntil([this] { return resumes >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(resumes, 1);
}

// Without a system bus (a container, a minimal system) nothing listens and nothing fails.
TEST(ResumeWithoutBusTest, WithoutASystemBusNothingListens) {
    TempFolder folder;
    const std::string missing = "unix:path=" + (folder.path() / "no-bus").string();
    ScopedVariable systemBus("DBUS_SYSTEM_BUS_ADDRESS", missing.c_str());
    int resumes = 0;
    platform::ResumeFromSleep resume([&resumes] { ++resumes; });
    EXPECT_FALSE(resume.listening());
    EXPECT_EQ(resumes, 0);
}

} // namespace
