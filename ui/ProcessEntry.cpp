#include "ui/ProcessEntry.h"

#include "app/CommandLine.h"
#include "app/Deployment.h"
#include "app/InstallationCheck.h"
#include "app/InstanceRequests.h"
#include "app/TNApplication.h"
#include "net/CurlLibrary.h"
#include "net/HttpTransfer.h"
#include "platform/Folders.h"
#include "platform/IdleTime.h"
#include "platform/Messages.h"
#include "platform/ResumeFromSleep.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationRequests.h"
#include "storage/ProgramFiles.h"
#include "ui/Desktop.h"
#include "ui/MessageBoxes.h"
#include "ui/Text.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QSessionManager>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace {

// An automatic restart starts the new instance while the old one still closes.
constexpr int kRestartLockWaitMs = 15000;

// Every key and mouse action anywhere in the program counts as the user's last input.
class UserInputWatcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            platform::NoteUserInput();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// With DORIN_FIRST_FRAME_MARK set, the program writes one line to standard error when its main
// window is painted for the first time ("first frame"), and one when the compose page has been
// painted for the first time after a sign-in ("compose page", followed by the window's size, as
// "853x584"): the start-up benchmark times launch to first frame and reads the resident memory on
// the compose page by them.
class FirstFrameMark : public QObject {
public:
    explicit FirstFrameMark(TfrmMainDorin& window)
        : window_(window), composePage_(window.gDesk->findChild<QWidget*>(
                               QStringLiteral("Message"), Qt::FindDirectChildrenOnly)) {
        if (!qEnvironmentVariableIsSet("DORIN_FIRST_FRAME_MARK"))
            return;
        window_.installEventFilter(this);
        if (composePage_ != nullptr)
            composePage_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == &window_ && !firstFrameWritten_) {
            firstFrameWritten_ = true;
            window_.removeEventFilter(this);
            Write("first frame\n");
        } else if (event->type() == QEvent::Show && watched == composePage_ &&
                   !watchingComposePage_) {
            // The page's own panels cover it, so its painting shows in the paint events of its
            // children: from now on every widget's events are looked at, until one of them paints.
            watchingComposePage_ = true;
            composePage_->removeEventFilter(this);
            qApp->installEventFilter(this);
        } else if (event->type() == QEvent::Paint && watchingComposePage_ &&
                   OnComposePage(watched)) {
            watchingComposePage_ = false;
            qApp->removeEventFilter(this);
            // Written once the whole frame this paint belongs to is done.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const QByteArray line = QByteArrayLiteral("compose page ") +
                                            QByteArray::number(window_.width()) + 'x' +
                                            QByteArray::number(window_.height()) + '\n';
                    Write(line.constData());
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool OnComposePage(QObject* object) const {
        return object == composePage_ || composePage_->isAncestorOf(qobject_cast<QWidget*>(object));
    }

    static void Write(const char* line) {
        std::fputs(line, stderr);
        std::fflush(stderr);
    }

    QWidget& window_;
    QWidget* composePage_;
    bool firstFrameWritten_ = false;
    bool watchingComposePage_ = false;
};

// An exception that escapes the message loop is shown before the program ends.
int RunMessageLoop(QApplication& application) {
    try {
        return application.exec();
    } catch (const std::exception& error) {
        platform::ShowMessage({"CHYBA", error.what(), platform::MessageIcon::Error});
    } catch (...) {
        platform::ShowMessage({"CHYBA", "", platform::MessageIcon::Error});
    }
    return 0;
}

// Once the event loop runs: prints what the program found of its installation and whether the
// sign-in window shows, then ends the program, with 1 when something was missing.
void CheckInstallationOnceShown(const TNFolderRoots& roots, TfrmMainDorin& window) {
    QTimer::singleShot(0, &window, [&roots, &window] {
        const InstallationCheck check = InstallationCheck::Of(roots);
        const bool shown = window.isVisible() && window.edit9Login->isVisible();
        std::printf("%ssign-in window: %s\n", check.Report().c_str(), shown ? "shown" : "missing");
        std::fflush(stdout);
        QCoreApplication::exit(check.Complete() && shown ? 0 : 1);
    });
}

} // namespace

int RunDesktop(int argc, char** argv) {
    const TNFolderRoots roots = TNFolderRoots::FromSystem();
    FillIdentity(roots);
    if (HasArgument(argc, argv, "-autorun"))
        Application().autorun = true;
    const bool restart = HasArgument(argc, argv, "restart");

    QApplication application(argc, argv);
    UseProgramStyle();
    UseCzechQtTexts();
    // The system's request to end waits in the event loop until the window can close.
    std::function<void()> endRequested = [] { QCoreApplication::quit(); };
    const platform::TerminationRequests termination([&endRequested] { endRequested(); });
    TfrmMainDorin* window = nullptr;
    platform::SingleInstance instance(Application().LockName());
    const auto bringForward = [&window] {
        if (window != nullptr)
            window->RestoreInstance();
    };
    if (!instance.Acquire(bringForward, restart ? kRestartLockWaitMs : 0)) {
        instance.SignalRunningInstance();
        return 0;
    }

    // The application's title; a display name would be appended to every window's caption.
    QCoreApplication::setApplicationName(FromCz(Application().Title()));
    // The desktop entry's name, which Wayland compositors and task bars match the windows with.
    QGuiApplication::setDesktopFileName(QStringLiteral("cz.kalvera.dorin"));
    // The window hides into the tray instead of closing; the program ends when it really closes.
    QApplication::setQuitOnLastWindowClosed(false);
    MessageBoxes::Install();
    UserInputWatcher inputWatcher;
    application.installEventFilter(&inputWatcher);

    Desktop desktop(roots);
    TfrmMainDorin& mainWindow = desktop.window();
    TNGlobalState& state = desktop.state();
    window = &mainWindow;
    state.restartResend = restart;
    // The command-line program hands over what it sent, to be archived here.
    instance.SetRequestHandler([&desktop](const std::string& request) {
        return instance_requests::Handle(desktop.objects().context, request);
    });
    QObject::connect(&mainWindow, &TfrmMainDorin::windowClosed, &application,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    // The session ends or the system asks the program to end: it closes as "Konec" does, storing
    // what it holds.
    endRequested = [&state, &mainWindow] {
        state.systemShutdown = true;
        mainWindow.close();
    };
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &mainWindow,
                     [&endRequested](QSessionManager&) { endRequested(); });
    FirstFrameMark frameMark(mainWindow);
    desktop.Start();
    // After a night's sleep the contacts and the credit are brought up to date at once rather than
    // at the next interval. The bus is asked once the window shows.
    std::optional<platform::ResumeFromSleep> resume;
    QTimer::singleShot(0, &mainWindow, [&resume, &state] {
        resume.emplace([&state] { state.syncRequested = true; });
    });
    if (HasArgument(argc, argv, InstallationCheck::kSwitch))
        CheckInstallationOnceShown(roots, mainWindow);

    const int exitCode = RunMessageLoop(application);
    // The worker ends before any global object goes.
    desktop.Shutdown();
    window = nullptr;
    instance.Release();
    MessageBoxes::Uninstall();
    return exitCode;
}
