// Start-up of the real program beside a bare Qt window of the same size: each is launched
// offscreen in turn, timed to its first painted frame, and its resident memory read at that
// moment. Prints the medians and the ratios: startup_bench [runs]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Sample {
    double ms = 0;
    double cpuMs = 0;
    double rssMb = 0;
};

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

// Launches the program in a fresh home folder and waits for its first frame's mark.
std::optional<Sample> Launch(const QString& executable) {
    QTemporaryDir home;
    const QString runtime = home.path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("DORIN_FIRST_FRAME_MARK"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start(executable, {});
    QByteArray output;
    while (!output.contains("first frame\n")) {
        if (!process.waitForReadyRead(30000)) {
            std::fprintf(stderr, "%s gave no first frame\n", qPrintable(executable));
            return std::nullopt;
        }
        output += process.readAllStandardError();
    }
    Sample sample{static_cast<double>(clock.nsecsElapsed()) / 1e6, CpuMs(process.processId()),
                  ResidentMb(process.processId())};
    process.terminate();
    if (!process.waitForFinished(20000))
        process.kill();
    process.waitForFinished();
    return sample;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const QString program = QStringLiteral(DORIN_EXECUTABLE);
    const QString minimal = QStringLiteral(MINIMAL_WINDOW_EXECUTABLE);
    std::vector<double> programMs, minimalMs, programCpu, minimalCpu, programMb, minimalMb;
    // Interleaved, with the order alternating, so that a busy machine weighs on both alike.
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool first = (run + turn) % 2 == 0;
            const std::optional<Sample> sample = Launch(first ? program : minimal);
            if (!sample)
                return 1;
            (first ? programMs : minimalMs).push_back(sample->ms);
            (first ? programCpu : minimalCpu).push_back(sample->cpuMs);
            (first ? programMb : minimalMb).push_back(sample->rssMb);
        }
    }
    const double programTime = Median(programMs), minimalTime = Median(minimalMs);
    std::printf("launch to first frame, median of %d: program %.1f ms, bare window %.1f ms, "
                "ratio %.2f\n",
                runs, programTime, minimalTime, programTime / minimalTime);
    std::printf("processor time to first frame: program %.0f ms, bare window %.0f ms, ratio %.2f\n",
                Median(programCpu), Median(minimalCpu), Median(programCpu) / Median(minimalCpu));
    std::printf("resident memory at first frame: program %.1f MB, bare window %.1f MB, "
                "difference %.1f MB\n",
                Median(programMb), Median(minimalMb), Median(programMb) - Median(minimalMb));
    return 0;
}
