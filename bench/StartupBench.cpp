// Start-up of the real program beside a bare Qt window of the same size and the same window with
// one line of text: each is launched offscreen in turn, in a fresh home folder, timed to its first
// painted frame, and its resident memory read at that moment. In runs of their own, the program
// signs in by itself against a kalvera-service started for the whole benchmark (a remembered
// account in its users file), and its resident memory is read once the compose page is painted,
// beside a bare window as large as the program's window then.
// Prints the medians and the ratios: startup_bench [runs]
#include "tests/support/ServiceFixture.h"

#include "app/CommandLine.h"
#include "app/TNApplication.h"
#include "storage/TNDirs.h"
#include "storage/TNUsers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// How long a launched program may take to its mark before the benchmark gives up.
constexpr int kMarkTimeoutMs = 30000;

struct Sample {
    double ms = 0;
    double cpuMs = 0;
    double rssMb = 0;
    // What the mark's line says after the mark.
    QByteArray detail;
};

// The rest of the first complete line of `output` that starts with `mark`, if there is one.
std::optional<QByteArray> MarkLine(const QByteArray& output, const QByteArray& mark) {
    for (qsizetype start = 0; start < output.size();) {
        const qsizetype end = output.indexOf('\n', start);
        if (end < 0)
            return std::nullopt;
        const QByteArray line = output.mid(start, end - start);
        if (line.startsWith(mark))
            return line.mid(mark.size()).trimmed();
        start = end + 1;
    }
    return std::nullopt;
}

// The processor time the process has used so far (user and system), which a busy machine does
// not stretch the way it stretches the wall clock.
double CpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may itself hold spaces and brackets.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ResidentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// Where the benchmark's service is and the account the program signs in with.
struct SignIn {
    const ServiceFixture& service;
    DemoCredentials account;
};

// A fresh home folder for one launch, with its runtime folder; the configuration and data
// folders are named explicitly, so that the caller's own do not leak in.
class FreshHome {
public:
    FreshHome() {
        if (!valid())
            return;
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
    }

    bool valid() const { return home_.isValid(); }
    QString path() const { return home_.path(); }
    QString runtime() const { return path() + QStringLiteral("/run"); }
    QString config() const { return path() + QStringLiteral("/.config"); }
    QString data() const { return path() + QStringLiteral("/.local/share"); }

    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("DORIN_FIRST_FRAME_MARK"), QStringLiteral("1"));
        return environment;
    }

private:
    QTemporaryDir home_;
};

std::filesystem::path Local(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

// The deployment file a user would put into the configuration folder, naming the service.
bool WriteDeployment(const FreshHome& home, const ServiceFixture& service) {
    const QString folder = home.config() + QStringLiteral("/dorin");
    QFile file(folder + QStringLiteral("/deployment.ini"));
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly))
        return false;
    const std::string text =
        "service.secure = " + service.httpsUrl() + "\nservice.plain = " + service.httpUrl() +
        "\nservice.webhost = 127.0.0.1\nservice.ca = " + service.caCertificate().string() +
        "\nupdate.publickey = " + service.updatePublicKey() +
        "\nsmsmanager.api = " + service.smsManagerUrl() + "\n";
    return file.write(text.data(), static_cast<qint64>(text.size())) ==
           static_cast<qint64>(text.size());
}

// The users file the program writes after a sign-in with "remember" ticked: the account, its
// protected password and the automatic sign-in, in the data folder the program will look in.
bool RememberAccount(const FreshHome& home, const QString& program, const DemoCredentials& account,
                     std::string& error) {
    TNFolderRoots roots;
    roots.dataHome = Local(home.data());
    roots.config = Local(home.config());
    roots.programFolder = Local(QFileInfo(program).absolutePath());
    TNApplication& identity = Application();
    if (ReadDevelopmentSwitch(roots.programFolder))
        identity.EnterDevelopmentMode();
    TNDirs dirs(roots);
    // Also points the protected passwords at this home's key file.
    dirs.SetFolderNames(identity.dataFolderCompany, identity.productCode);
    if (dirs.ReadPortableFlag()) {
        error = "the program is in portable mode: its users file would not lie in the fresh home";
        return false;
    }
    TNUsers users;
    users.currentIndex = users.SetUser(account.email, account.email, true, account.password);
    if (!users.Save(dirs.UsersFilePath())) {
        error = "cannot write " + dirs.UsersFilePath().string();
        return false;
    }
    return true;
}

// Launches the program in the prepared home and waits for its mark on standard error.
std::optional<Sample> Launch(const QString& executable, const QStringList& arguments,
                             const FreshHome& home, const QByteArray& mark) {
    QProcess process;
    process.setProcessEnvironment(home.Environment());
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start(executable, arguments);
    const QDeadlineTimer deadline(kMarkTimeoutMs);
    QByteArray output;
    std::optional<QByteArray> detail;
    while (!(detail = MarkLine(output, mark))) {
        if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            std::fprintf(stderr, "%s gave no \"%s\" within %d s; its standard error:\n%s\n",
                         qPrintable(executable), mark.constData(), kMarkTimeoutMs / 1000,
                         output.constData());
            process.kill();
            process.waitForFinished();
            return std::nullopt;
        }
        output += process.readAllStandardError();
    }
    Sample sample{static_cast<double>(clock.nsecsElapsed()) / 1e6, CpuMs(process.processId()),
                  ResidentMb(process.processId()), *detail};
    process.terminate();
    if (!process.waitForFinished(20000))
        process.kill();
    process.waitForFinished();
    return sample;
}

// A launch to the first frame in an empty home, as on a first start.
std::optional<Sample> LaunchToFirstFrame(const QString& executable, const QStringList& arguments) {
    const FreshHome home;
    if (!home.valid())
        return std::nullopt;
    return Launch(executable, arguments, home, "first frame");
}

// A launch that signs in by itself, to the compose page; its detail is the window's size
// ("853x584").
std::optional<Sample> LaunchToComposePage(const QString& program, const SignIn& signIn) {
    const FreshHome home;
    std::string error = "cannot make a temporary home folder";
    if (!home.valid() || !WriteDeployment(home, signIn.service) ||
        !RememberAccount(home, program, signIn.account, error)) {
        std::fprintf(stderr, "cannot prepare the home of a signed-in run: %s\n", error.c_str());
        return std::nullopt;
    }
    return Launch(program, {}, home, "compose page");
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One kind of launch to the first frame and what its runs measured.
struct FirstFrames {
    explicit FirstFrames(QString executable, QStringList arguments = {})
        : executable(std::move(executable)), arguments(std::move(arguments)) {}

    QString executable;
    QStringList arguments;
    std::vector<double> ms, cpuMs, rssMb;

    bool Run() {
        const std::optional<Sample> sample = LaunchToFirstFrame(executable, arguments);
        if (!sample)
            return false;
        ms.push_back(sample->ms);
        cpuMs.push_back(sample->cpuMs);
        rssMb.push_back(sample->rssMb);
        return true;
    }
};

// A deployment file next to the executable is read before the one in the home folder.
bool DeploymentBesideProgram(const QString& program) {
    return QFile::exists(QFileInfo(program).absolutePath() + QStringLiteral("/deployment.ini"));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const QString program = QStringLiteral(DORIN_EXECUTABLE);
    const QString minimal = QStringLiteral(MINIMAL_WINDOW_EXECUTABLE);
    if (DeploymentBesideProgram(program)) {
        std::fprintf(stderr,
                     "%s/deployment.ini would point the program away from the benchmark's "
                     "service; move it aside (tools/run.sh writes it again)\n",
                     qPrintable(QFileInfo(program).absolutePath()));
        return 1;
    }
    const ServiceFixture service;
    const std::optional<DemoCredentials> account = service.ok() ? service.SeedDemo() : std::nullopt;
    if (!account) {
        std::fprintf(stderr, "kalvera-service could not be started with its demo data: %s\n",
                     service.error().c_str());
        return 1;
    }
    const SignIn signIn{service, *account};
    FirstFrames programRuns(program);
    FirstFrames bareRuns(minimal);
    FirstFrames textRuns(minimal, {QStringLiteral("--text")});
    FirstFrames* const kinds[] = {&programRuns, &bareRuns, &textRuns};
    std::vector<double> composeMb, sameSizeMb;
    // Interleaved, with the order turning each run, so that a busy machine (and the end of the
    // launch before) weighs on all alike. The automatic sign-in runs before the window's first
    // paint, so the first frame is timed without a remembered account, and the compose page has
    // runs of its own.
    QByteArray composeSize;
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 3; ++turn) {
            if (!kinds[(run + turn) % 3]->Run())
                return 1;
        }
        const std::optional<Sample> signedIn = LaunchToComposePage(program, signIn);
        if (!signedIn)
            return 1;
        composeMb.push_back(signedIn->rssMb);
        // The bare window as large as the program's window on the compose page.
        FirstFrames sameSize(minimal,
                             {QStringLiteral("--size"), QString::fromLatin1(signedIn->detail)});
        if (!sameSize.Run())
            return 1;
        sameSizeMb.push_back(sameSize.rssMb.front());
        composeSize = signedIn->detail;
    }
    const double programTime = Median(programRuns.ms), bareTime = Median(bareRuns.ms),
                 textTime = Median(textRuns.ms);
    std::printf("launch to first frame, median of %d: program %.1f ms, bare window %.1f ms, "
                "ratio %.2f\n",
                runs, programTime, bareTime, programTime / bareTime);
    std::printf("the bare window with one line of text: %.1f ms, ratio %.2f to the bare window "
                "(what fonts cost any window with words); the program to it: ratio %.2f\n",
                textTime, textTime / bareTime, programTime / textTime);
    std::printf("processor time to first frame: program %.0f ms, bare window %.0f ms, ratio %.2f\n",
                Median(programRuns.cpuMs), Median(bareRuns.cpuMs),
                Median(programRuns.cpuMs) / Median(bareRuns.cpuMs));
    const double bareMb = Median(bareRuns.rssMb);
    std::printf("resident memory at first frame: program %.1f MB, bare window %.1f MB, "
                "difference %.1f MB; with one line of text %.1f MB\n",
                Median(programRuns.rssMb), bareMb, Median(programRuns.rssMb) - bareMb,
                Median(textRuns.rssMb));
    std::printf("compose page, median of %d runs of their own that sign in automatically against a "
                "local kalvera-service\n(the sign-in comes before the first paint, so the first "
                "frame above is timed without a remembered account):\n",
                runs);
    const double composeMedian = Median(composeMb), sameSizeMedian = Median(sameSizeMb);
    std::printf(
        "resident memory on the compose page: program %.1f MB, bare window of the same size "
        "(%s) %.1f MB, difference %.1f MB (goal: within 20 MB);\nbeside the bare window of "
        "the sign-in page's size: difference %.1f MB\n",
        composeMedian, composeSize.constData(), sameSizeMedian, composeMedian - sameSizeMedian,
        composeMedian - bareMb);
    return 0;
}
