// How long the window thread goes without handling its events while the program waits for the
// network. The real main window runs offscreen against a loopback server that accepts and never
// answers, then against one that answers after 5 s; a 10 ms timer on the window thread records
// the longest gap between its ticks during each action, beside the same figure for the idle
// window. Signed in (against a loopback server that answers at once), the same is measured for the
// commands given while a background exchange waits for those servers: F9, the portable switch, the
// contact editor's save, and closing with a dialog open and an exchange requested. Prints the
// table: window_wait_bench [stall-seconds]
// (stall-seconds: how long an exchange may go without a byte before it fails; the program's own
// 90 s when not given.)
#include "tests/support/HoldingServer.h"
#include "tests/support/InstallationRoots.h"

#include "app/Deployment.h"
#include "app/GlobalObjects.h"
#include "app/TNApplication.h"
#include "app/TNGlobal.h"
#include "net/HttpTransfer.h"
#include "net/TNContext.h"
#include "net/TNGlobalState.h"
#include "ui/Desktop.h"
#include "ui/MessageBoxes.h"
#include "ui/unidlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kTickMs = 10;
constexpr int kIdleMs = 2000;
// How long an action against the silent server is watched before the user gives up on it.
constexpr int kWatchSilentMs = 3000;
// The longest an action is watched against the server that answers late.
constexpr int kWatchLateMs = 15000;

// The window thread's 10 ms timer: the longest gap between its ticks since the last reset.
class TickGaps {
public:
    TickGaps() {
        clock_.start();
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
    }
    void Reset() {
        last_ = clock_.elapsed();
        longest_ = 0;
    }
    // Includes the stretch since the last tick.
    qint64 Longest() const { return std::max(longest_, clock_.elapsed() - last_); }

private:
    void Tick() {
        const qint64 now = clock_.elapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Runs the window thread's events until the condition holds or the time passed.
void RunUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void RunFor(int ms) {
    RunUntil([] { return false; }, ms);
}

struct Row {
    std::string action;
    std::string server;
    qint64 longestGapMs = 0;
    std::string note;
    // The idle window's longest gap in the same run, measured before.
    qint64 idleMs = 1;
};

class Run {
public:
    Run(const std::string& serverName, HoldingServer& server, const std::filesystem::path& home)
        : serverName_(serverName), serverUrl_(server.Url("/api/")) {
        Deployment deployment;
        deployment.serviceSecureBase = server.Url();
        deployment.servicePlainBase = server.Url();
        deployment.webHost = "127.0.0.1";
        Application().Fill(deployment);
        Application().autorun = false;
        TNFolderRoots roots = InstallationRoots(home);
        // The portable switch makes its folder here rather than at the root of the real disk.
        roots.mountRoot = home / "disk";
        std::filesystem::create_directories(roots.mountRoot);
        desktop_ = std::make_unique<Desktop>(roots);
        desktop_->Start();
        // The working pages are built after the sign-in page's first paint: not part of idling.
        RunUntil([this] { return window().isVisible() && window().workingPagesBuilt(); }, 5000);
        RunFor(200);
    }
    ~Run() { desktop_.reset(); }

    TfrmMainDorin& window() { return desktop_->window(); }

    Row Measure(const std::string& action, const std::function<std::string()>& body) {
        gaps_.Reset();
        const std::string note = body();
        return {action, serverName_, gaps_.Longest(), note, idleMs_};
    }

    // The idle window for 2 s: the figure the actions after it are compared with.
    Row MeasureIdle(const std::string& action, const std::string& note) {
        Row row = Measure(action, [note] {
            RunFor(kIdleMs);
            return note;
        });
        idleMs_ = row.idleMs = std::max<qint64>(row.longestGapMs, 1);
        return row;
    }

    // An action given in a dialog is watched from the moment it is given, not from the opening
    // of its dialog.
    void WatchFromHere() { gaps_.Reset(); }

    void TypeAccount() {
        window().edit9Login->setEditText(QStringLiteral("bench@example.cz"));
        desktop_->controller().loginPage().EmailChanged();
        window().edit9Pass->setText(QStringLiteral("heslo123"));
        desktop_->controller().loginPage().PasswordChanged();
    }

    bool SigningIn() { return !window().edit9Pass->isEnabled(); }

    // Sign-in until its outcome shows on the page, or for `watchMs`.
    std::string SignIn(int watchMs) {
        TypeAccount();
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(0, window().btn9Login, &QPushButton::click);
        RunFor(50);
        RunUntil([this] { return !SigningIn(); }, watchMs);
        return SigningIn() ? "still signing in after " + std::to_string(clock.elapsed()) + " ms"
                           : "outcome after " + std::to_string(clock.elapsed()) + " ms";
    }

    // The proxy page's connection test until its message, or for `watchMs`; then the page is
    // closed.
    std::string ProxyTest(int watchMs) {
        std::string note = "no dialog";
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            &window(), &TfrmMainDorin::dialogOpened, &window(),
            [this, &note, watchMs, connection](TfrmUnidlgDorin* dialog) {
                QObject::disconnect(*connection);
                QTimer::singleShot(0, dialog, [this, &note, watchMs, dialog] {
                    MessageBoxes::TakeAnswered();
                    WatchFromHere();
                    QElapsedTimer clock;
                    clock.start();
                    QTimer::singleShot(0, dialog->btnNastaveniProxy, &QPushButton::click);
                    std::size_t shown = 0;
                    RunUntil(
                        [&shown] { return (shown += MessageBoxes::TakeAnswered().size()) > 0; },
                        watchMs);
                    note = shown > 0 ? "outcome after " + std::to_string(clock.elapsed()) + " ms"
                                     : "still testing after " + std::to_string(clock.elapsed()) +
                                           " ms, closed";
                    dialog->btnZavrit->click();
                });
            });
        QTimer::singleShot(0, &window(),
                           [this] { window().UniDialog(QStringLiteral("Proxy"), 0); });
        RunUntil([&note] { return note != "no dialog"; }, watchMs + 120000);
        RunFor(50);
        return note;
    }

    // "Konec" while a sign-in waits: the time until the program has ended.
    std::string CloseWhileSigningIn() {
        TypeAccount();
        QTimer::singleShot(0, window().btn9Login, &QPushButton::click);
        QElapsedTimer clock;
        std::optional<qint64> closeAsked;
        bool closed = false;
        QObject::connect(&window(), &TfrmMainDorin::windowClosed, [&closed] { closed = true; });
        QTimer::singleShot(500, &window(), [this, &clock, &closeAsked] {
            clock.start();
            closeAsked = 0;
            window().ExitProgram();
        });
        RunUntil([&closed] { return closed; }, 200000);
        desktop_->Shutdown();
        return "ended " + std::to_string(closeAsked ? clock.elapsed() : -1) + " ms after \"Konec\"";
    }

    // Signed in through the page against `answering`, with the first exchange over; the
    // background exchanges go to the run's server from then on. The worker reads the address only
    // in an exchange or an account check, and none runs when it changes.
    bool SignInAnswered(HoldingServer& answering) {
        std::string& api = desktop_->controller().context().service.apiUrlSecure;
        api = answering.Url("/api/");
        TypeAccount();
        QTimer::singleShot(0, window().btn9Login, &QPushButton::click);
        RunUntil([this] { return window().ActivePage() == QLatin1String("Message") && Idle(); },
                 30000);
        if (!Idle() || window().ActivePage() != QLatin1String("Message"))
            return false;
        api = serverUrl_;
        return true;
    }

    bool Idle() {
        const TNGlobalState& g = desktop_->state();
        return !g.exchangeRunning && !g.syncRequested && !g.emailCheckPending &&
               g.windowRequest == 0;
    }

    // A background exchange waiting for the run's server.
    bool HoldExchange() {
        TNGlobalState& g = desktop_->state();
        if (!g.exchangeRunning) {
            g.syncRequested = true;
            RunUntil([&g] { return g.exchangeRunning.load(); }, 5000);
        }
        return g.exchangeRunning;
    }

    static std::string After(const char* what, const QElapsedTimer& clock) {
        return std::string(what) + " after " + std::to_string(clock.elapsed()) + " ms";
    }

    // F9 while the exchange waits: the time until the sign-in page is back.
    std::string SignOutDuringExchange(int watchMs) {
        if (!HoldExchange())
            return "no exchange under way";
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(0, window().mnuLogin, &QAction::trigger);
        RunUntil([this] { return window().ActivePage() == QLatin1String("Login"); }, watchMs);
        return window().ActivePage() == QLatin1String("Login") ? After("signed out", clock)
                                                               : After("still signed in", clock);
    }

    // "Režim portable..." confirmed while the exchange waits: the time until the mode is on.
    std::string PortableSwitchDuringExchange(int watchMs) {
        if (!HoldExchange())
            return "no exchange under way";
        const TNDirs& dirs = desktop_->objects().dirs;
        QElapsedTimer clock;
        clock.start();
        MessageBoxes::SetNextAnswer(platform::MessageAnswer::Yes);
        QTimer::singleShot(0, window().mnuPortable, &QAction::trigger);
        RunUntil([&dirs] { return dirs.portableMode(); }, watchMs);
        return dirs.portableMode() ? After("switched", clock) : After("not switched", clock);
    }

    // A new contact saved in its editor while the exchange waits, then watched until the
    // exchange is over (its reply takes the contacts) or for `watchMs`.
    std::string ContactSaveDuringExchange(int watchMs) {
        if (!HoldExchange())
            return "no exchange under way";
        QElapsedTimer clock;
        bool saved = false;
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            &window(), &TfrmMainDorin::dialogOpened, &window(),
            [this, &saved, &clock, connection](TfrmUnidlgDorin* dialog) {
                QObject::disconnect(*connection);
                QTimer::singleShot(0, dialog, [this, &saved, &clock, dialog] {
                    dialog->edit7CeleJmeno->setText(QStringLiteral("Nový Kontakt"));
                    dialog->edit7MobilniTelefon->setText(QStringLiteral("777123456"));
                    WatchFromHere();
                    clock.start();
                    dialog->btnUlozit->click();
                    saved = !dialog->isVisible();
                    if (!saved)
                        dialog->btnZavrit->click();
                });
            });
        QTimer::singleShot(0, &window(),
                           [this] { window().UniDialog(QStringLiteral("NovyKontakt"), -1); });
        RunUntil([&clock] { return clock.isValid(); }, 10000);
        const TNGlobalState& g = desktop_->state();
        RunUntil([&g] { return !g.exchangeRunning; }, watchMs);
        return std::string(saved ? "saved" : "not saved") + ", exchange " +
               (g.exchangeRunning ? "still waiting" : "over") + " " +
               std::to_string(clock.elapsed()) + " ms after";
    }

    // "Konec" while a dialog is open and an exchange is requested (held back by the dialog): the
    // time until the window has closed.
    std::string CloseWithDialogOpen() {
        TNGlobalState& g = desktop_->state();
        bool closed = false;
        QObject::connect(&window(), &TfrmMainDorin::windowClosed, [&closed] { closed = true; });
        QElapsedTimer clock;
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection =
            QObject::connect(&window(), &TfrmMainDorin::dialogOpened, &window(),
                             [this, &g, &closed, &clock, connection](TfrmUnidlgDorin* dialog) {
                                 QObject::disconnect(*connection);
                                 QTimer::singleShot(0, dialog, [this, &g, &closed, &clock, dialog] {
                                     g.syncRequested = true;
                                     WatchFromHere();
                                     clock.start();
                                     window().ExitProgram();
                                     RunUntil([&closed] { return closed; }, 200000);
                                     dialog->btnZavrit->click();
                                 });
                             });
        QTimer::singleShot(0, &window(),
                           [this] { window().UniDialog(QStringLiteral("AdresarKontaktu"), 0); });
        RunUntil([&closed] { return closed; }, 210000);
        const std::string note = closed ? After("closed", clock) : After("not closed", clock);
        desktop_->Shutdown();
        return note;
    }

private:
    std::string serverName_;
    std::string serverUrl_;
    qint64 idleMs_ = 1;
    std::unique_ptr<Desktop> desktop_;
    TickGaps gaps_;
};

void Print(const std::vector<Row>& rows) {
    std::printf("%-34s %-22s %14s %8s  %s\n", "action", "server", "longest gap", "x idle",
                "outcome");
    for (const Row& row : rows)
        std::printf("%-34s %-22s %11lld ms %8.1f  %s\n", row.action.c_str(), row.server.c_str(),
                    static_cast<long long>(row.longestGapMs),
                    static_cast<double>(row.longestGapMs) / static_cast<double>(row.idleMs),
                    row.note.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const long stallSeconds = argc > 1 ? std::atol(argv[1]) : net::kSocketTimeoutSeconds;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    MessageBoxes::Install();
    MessageBoxes::SetAnswerUnscripted(true);
    net::NetConfig config;
    config.stallSeconds = stallSeconds;
    net::Configure(config);
    QTemporaryDir home;

    std::vector<Row> rows;
    {
        HoldingServer silent;
        Run run("never answers", silent, std::filesystem::path(home.path().toStdString()) / "a");
        rows.push_back(run.MeasureIdle("idle window", "sign-in page, 2 s"));
        rows.push_back(run.Measure("sign-in", [&run] { return run.SignIn(kWatchSilentMs); }));
        rows.push_back(
            run.Measure("proxy connection test", [&run] { return run.ProxyTest(kWatchSilentMs); }));
        rows.push_back(
            run.Measure("\"Konec\" during sign-in", [&run] { return run.CloseWhileSigningIn(); }));
    }
    {
        HoldingServer late("late", std::chrono::milliseconds(5000));
        Run run("answers after 5 s", late, std::filesystem::path(home.path().toStdString()) / "b");
        rows.push_back(run.MeasureIdle("idle window", "sign-in page, 2 s"));
        rows.push_back(run.Measure("sign-in", [&run] { return run.SignIn(kWatchLateMs); }));
        rows.push_back(
            run.Measure("proxy connection test", [&run] { return run.ProxyTest(kWatchLateMs); }));
    }
    // Signed in: the commands given while a background exchange waits for each server.
    HoldingServer answering("<resno>1</resno>");
    answering.Release();
    for (const bool silentServer : {true, false}) {
        HoldingServer server("<resno>1</resno>",
                             silentServer ? std::nullopt
                                          : std::optional<std::chrono::milliseconds>(5000));
        const std::string name = silentServer ? "never answers" : "answers after 5 s";
        const int watchMs = silentServer ? kWatchSilentMs : kWatchLateMs;
        Run run(name, server,
                std::filesystem::path(home.path().toStdString()) / (silentServer ? "c" : "d"));
        if (!run.SignInAnswered(answering)) {
            std::printf("the sign-in against the answering server failed\n");
            return 1;
        }
        rows.push_back(run.MeasureIdle("idle window, signed in", "compose page, 2 s"));
        rows.push_back(run.Measure("contact save during an exchange", [&run, watchMs] {
            return run.ContactSaveDuringExchange(watchMs);
        }));
        rows.push_back(run.Measure("F9 during an exchange",
                                   [&run, watchMs] { return run.SignOutDuringExchange(watchMs); }));
        if (!run.SignInAnswered(answering))
            return 1;
        rows.push_back(run.Measure("portable switch during an exchange", [&run, watchMs] {
            return run.PortableSwitchDuringExchange(watchMs);
        }));
        if (!run.SignInAnswered(answering))
            return 1;
        rows.push_back(run.Measure("\"Konec\" with a dialog open",
                                   [&run] { return run.CloseWithDialogOpen(); }));
    }
    std::printf("stall limit of an exchange: %ld s; goal: every action within 3x the longest gap "
                "of the idle window measured before it in the same run\n",
                stallSeconds);
    Print(rows);
    MessageBoxes::Uninstall();
    return 0;
}
