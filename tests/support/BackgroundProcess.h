#pragma once

#include <QProcess>

// Ends a server a test started: asked to end, killed when it does not within five seconds.
inline void EndBackgroundProcess(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}
