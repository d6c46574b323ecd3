// How long the window thread goes without handling its events while the program waits for the
// network. The real main window runs offscreen against a loopback server that accepts and never
// answers, then against one that answers after 5 s; a 10 ms timer on the window thread records
// the longest gap between its ticks during each action, beside the same figure for the idle
// window. Prints the table: window_wait_bench [stall-seconds]
// (stall-seconds: how long an exchange may go without a byte before it fails; the program's own
// 90 s when not given.)
#include "tests/support/HoldingServer.h"
#include "tests/support/InstallationRoots.h"

#include "app/Deployment.h"
#include "app/TNApplication.h"
#include "net/HttpTransfer.h"
#include "ui/Desktop.h"
#include "ui/MessageBoxes.h"
#include "ui/unidlg.h"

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
};

class Run {
public:
    Run(const std::string& serverName, HoldingServer& server, const std::filesystem::path& home)
        : serverName_(serverName) {
        Deployment deployment;
        deployment.serviceSecureBase = server.Url();
        deployment.servicePlainBase = server.Url();
        deployment.webHost = "127.0.0.1";
        Application().Fill(deployment);
        Application().autorun = false;
        desktop_ = std::make_unique<Desktop>(InstallationRoots(home));
        desktop_->Start();
        RunUntil([this] { return window().isVisible(); }, 5000);
    }
    ~Run() { desktop_.reset(); }

    TfrmMainDorin& window() { return desktop_->window(); }

    Row Measure(const std::string& action, const std::function<std::string()>& body) {
        gaps_.Reset();
        const std::string note = body();
        return {action, serverName_, gaps_.Longest(), note};
    }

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
            [&note, watchMs, connection](TfrmUnidlgDorin* dialog) {
                QObject::disconnect(*connection);
                QTimer::singleShot(0, dialog, [&note, watchMs, dialog] {
                    MessageBoxes::TakeAnswered();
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

private:
    std::string serverName_;
    std::unique_ptr<Desktop> desktop_;
    TickGaps gaps_;
};

void Print(const std::vector<Row>& rows, qint64 idle) {
    std::printf("%-34s %-22s %14s %8s  %s\n", "action", "server", "longest gap", "x idle",
                "outcome");
    for (const Row& row : rows)
        std::printf("%-34s %-22s %11lld ms %8.1f  %s\n", row.action.c_str(), row.server.c_str(),
                    static_cast<long long>(row.longestGapMs),
                    idle > 0 ? static_cast<double>(row.longestGapMs) / idle : 0.0,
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
    qint64 idle = 0;
    {
        HoldingServer silent;
        Run run("never answers", silent, std::filesystem::path(home.path().toStdString()) / "a");
        const Row idleRow = run.Measure("idle window", [] {
            RunFor(kIdleMs);
            return std::string("sign-in page, 2 s");
        });
        idle = std::max<qint64>(idleRow.longestGapMs, 1);
        rows.push_back(idleRow);
        rows.push_back(run.Measure("sign-in", [&run] { return run.SignIn(kWatchSilentMs); }));
        rows.push_back(
            run.Measure("proxy connection test", [&run] { return run.ProxyTest(kWatchSilentMs); }));
        rows.push_back(
            run.Measure("\"Konec\" during sign-in", [&run] { return run.CloseWhileSigningIn(); }));
    }
    {
        HoldingServer late("late", std::chrono::milliseconds(5000));
        Run run("answers after 5 s", late, std::filesystem::path(home.path().toStdString()) / "b");
        rows.push_back(run.Measure("idle window", [] {
            RunFor(kIdleMs);
            return std::string("sign-in page, 2 s");
        }));
        rows.push_back(run.Measure("sign-in", [&run] { return run.SignIn(kWatchLateMs); }));
        rows.push_back(
            run.Measure("proxy connection test", [&run] { return run.ProxyTest(kWatchLateMs); }));
    }
    std::printf("stall limit of an exchange: %ld s; goal: every action within 3x the idle "
                "window's longest gap (%lld ms)\n",
                stallSeconds, static_cast<long long>(idle));
    Print(rows, idle);
    MessageBoxes::Uninstall();
    return 0;
}
