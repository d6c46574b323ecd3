#pragma once

#include "net/TNLogin.h"
#include "tests/support/RecordingPort.h"

#include <chrono>
#include <thread>

// A login carried to its outcome as the window's event loop would carry it: while its exchange
// runs on its own thread, the work it queues for the window thread runs here, until its reply
// has been applied. A login that did not start gives its result at once.
inline TNLoginPage::Result LoginOutcome(TNLoginPage& page, RecordingPort& port,
                                        TNLoginPage::Result started) {
    if (started != TNLoginPage::Result::Started)
        return started;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (page.LoginUnderWay() && std::chrono::steady_clock::now() < deadline) {
        port.RunQueuedTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return page.LoginUnderWay() ? TNLoginPage::Result::Started : page.lastOutcome();
}
