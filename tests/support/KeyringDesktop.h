#pragma once

// A desktop with GNOME's keyring for the tests of the remembered passwords.
#include "tests/net/ScopedVariable.h"
#include "tests/platform/DesktopBusTest.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TempFolder.h"

#include <QDBusConnectionInterface>
#include <QProcess>

#include <signal.h>

#include <filesystem>
#include <string>

// One session bus for the whole test program: the keyring library keeps its first connection to
// the session bus for the rest of the process.
inline const PrivateBus& SharedBus() {
    static TempFolder folder;
    static PrivateBus bus(folder.path(), false);
    return bus;
}

// A desktop of the test's own: a home folder, a runtime folder and the session bus, with GNOME's
// keyring daemon on it when started, unlocked with a password given on its input.
class KeyringDesktop {
public:
    KeyringDesktop() = default;
    ~KeyringDesktop() { StopKeyring(); }

    bool StartKeyring() {
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                       QStringLiteral("--foreground")});
        if (!daemon_.waitForStarted())
            return false;
        daemon_.write("heslo-klicenky");
        daemon_.closeWriteChannel();
        FakeServiceConnection probe(bus_, QStringLiteral("keyring-probe"));
        return ProcessEventsUntil([&] {
            return probe.connection().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.secrets"));
        });
    }
    void StopKeyring() {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(daemon_.processId()), SIGCONT);
        EndBackgroundProcess(daemon_);
    }
    // The daemon keeps its name on the bus but answers nothing.
    void FreezeKeyring() { ::kill(static_cast<pid_t>(daemon_.processId()), SIGSTOP); }
    bool busOk() const { return bus_.ok(); }

    // The secret the keyring holds under the entry's name, read by another program; empty when
    // it holds none.
    static std::string Lookup(const std::string& entry) {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("server"),
                    QStringLiteral("cz.kalvera.dorin"), QStringLiteral("user"),
                    QString::fromStdString(entry)});
        tool.waitForFinished(10000);
        return tool.readAllStandardOutput().toStdString();
    }

private:
    static std::filesystem::path PrivateFolder(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        return folder;
    }

    TempFolder folder_;
    std::filesystem::path runtime_ = PrivateFolder(folder_ / "run");
    ScopedVariable home_{"HOME", folder_.path().c_str()};
    ScopedVariable runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.c_str()};
    ScopedVariable data_{"XDG_DATA_HOME", (folder_ / "data").c_str()};
    ScopedVariable display_{"DISPLAY", nullptr};
    const PrivateBus& bus_ = SharedBus();
    ScopedVariable sessionBus_{"DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str()};
    QProcess daemon_;
};

// Tests on that desktop: Qt's event loop for the bus, and a process that outlives its bus.
class KeyringDesktopTest : public DesktopBusTest {
protected:
    static void SetUpTestSuite() {
        DesktopBusTest::SetUpTestSuite();
        // GLib ends the process when its session bus closes, as the shared bus does at the end.
        ::signal(SIGTERM, SIG_IGN);
    }
};
