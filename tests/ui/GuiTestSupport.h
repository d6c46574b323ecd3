#pragma once

#include "ui/Desktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// Runs the window thread's events until the condition holds; false after the time-out.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Types like a keyboard would, letters outside ASCII included.
inline void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The desktop's answer to "is there a tray host?" for one test: offscreen there is none.
class ScopedTrayHost {
public:
    explicit ScopedTrayHost(std::optional<bool> available) { SetTrayHostForTests(available); }
    ~ScopedTrayHost() { SetTrayHostForTests(std::nullopt); }
    ScopedTrayHost(const ScopedTrayHost&) = delete;
    ScopedTrayHost& operator=(const ScopedTrayHost&) = delete;
};
