#pragma once

// An X server of the test's own (Xvfb) on the first free display number, and synthetic input to it
// through xdotool.
#include "tests/support/BackgroundProcess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <string>

class VirtualDisplay {
public:
    VirtualDisplay() {
        // Xvfb picks a free display and writes its number to the descriptor given (standard
        // output). Without -noreset the server starts afresh each time its last client leaves,
        // which also sets its idle time back.
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"),
                       QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("640x480x24")});
        if (!server_.waitForStarted())
            return;
        while (!server_.canReadLine() && server_.waitForReadyRead(10000)) {
        }
        const QString number = QString::fromLatin1(server_.readLine()).trimmed();
        if (!number.isEmpty())
            name_ = ":" + number.toStdString();
    }
    ~VirtualDisplay() { EndBackgroundProcess(server_); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    // The value of DISPLAY for it, as ":99".
    const std::string& name() const { return name_; }

    // Moves the pointer as a user would: input that ends the session's idleness.
    bool MovePointer(int x, int y) const {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(name_));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit &&
               tool.exitCode() == 0;
    }

private:
    QProcess server_;
    std::string name_;
};
