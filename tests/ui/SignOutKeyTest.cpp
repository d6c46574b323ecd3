// F9 ("Odhlásit / Přihlásit uživatele...") pressed right after the sign-in: the real program on an
// X server of the test's own without a window manager, driven by synthetic input (xdotool). The
// offscreen platform keeps a window active that X does not, so the fault shows only here.
#include "tests/support/BackgroundProcess.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/ui/DesktopFixture.h"
#include "ui/Text.h"

#include <QProcess>
#include <QStringList>

#include <fstream>

namespace {

class SignOutKeyTest : public DesktopTest {
protected:
    // xdotool on the test's display; its output, trimmed.
    QString XTool(const QStringList& arguments) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.name()));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    void StartOnDisplay() {
        const std::filesystem::path home = folder.path() / "x11";
        std::filesystem::create_directories(home / ".config/dorin");
        std::ofstream(home / ".config/dorin/deployment.ini")
            << "service.secure = " << service->httpsUrl() << "\n"
            << "service.plain = " << service->httpUrl() << "\n"
            << "service.webhost = 127.0.0.1\n"
            << "service.ca = " << service->caCertificate().string() << "\n";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.name()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           QString::fromStdString((home / ".config").string()));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           QString::fromStdString((home / ".local/share").string()));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           QString::fromStdString(RuntimeFolder().string()));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(DORIN_EXECUTABLE), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(WaitFor(
            [&] {
                windowId = XTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"), QString::number(program.processId())})
                               .section(QLatin1Char('\n'), 0, 0);
                return !windowId.isEmpty();
            },
            kServiceTimeoutMs));
    }

    QString Title() { return XTool({QStringLiteral("getwindowname"), windowId}); }

    // A click at a point of the sign-in page (the page has a fixed size).
    void ClickAt(int x, int y) {
        XTool({QStringLiteral("mousemove"), QStringLiteral("--window"), windowId,
               QString::number(x), QString::number(y), QStringLiteral("click"),
               QStringLiteral("1")});
    }

    void Type(const std::string& text) {
        XTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
               QString::fromStdString(text)});
    }

    void TearDown() override {
        EndBackgroundProcess(program);
        DesktopTest::TearDown();
    }

    VirtualDisplay display;
    QProcess program;
    QString windowId;
};

// The user signs in with clicks and types into the active window, then presses F9 as soon as the
// working page shows. Its shape changes the window's flags, which hides and shows it again; the
// keyboard stays with it, so F9 signs out.
TEST_F(SignOutKeyTest, F9RightAfterTheSignInSignsOut) {
    ASSERT_TRUE(display.ok());
    StartOnDisplay();
    ASSERT_TRUE(WaitFor([&] { return Title().startsWith(Qz("Přihlášení uživatele")); }));
    ClickAt(250, 98); // the e-mail box
    XTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
    ASSERT_EQ(XTool({QStringLiteral("getwindowfocus")}), windowId);
    XTool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    Type(demo.email);
    ClickAt(210, 156); // the password box
    Type(demo.password);
    ClickAt(400, 220); // "Přihlásit"
    ASSERT_TRUE(WaitFor([&] { return Title().startsWith(Qz("Psát zprávu")); }, kServiceTimeoutMs));
    // The title may change a moment before the shape change has given the keyboard back.
    EXPECT_TRUE(WaitFor([&] { return XTool({QStringLiteral("getwindowfocus")}) == windowId; }))
        << "the window lost the keyboard at the sign-in";
    XTool({QStringLiteral("key"), QStringLiteral("F9")});
    EXPECT_TRUE(
        WaitFor([&] { return Title().startsWith(Qz("Přihlášení uživatele")); }, kServiceTimeoutMs))
        << "F9 did not sign out";
}

} // namespace
