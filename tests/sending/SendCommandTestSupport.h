#pragma once

#include "tests/sending/SendingTestSupport.h"

#include "sending/TNSendCommand.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The send command of a signed-in user over a SendingWorld, with a clock the test moves and the
// controller's hooks counted.
struct SendCommandWorld {
    SendCommandWorld();

    // Fills the compose controls as the user would: recipient, the service's gate, text (UTF-8)
    // and the three after-send boxes.
    void Compose(const std::string& recipient, std::string_view textUtf8, bool archive = true,
                 bool clearText = true, bool clearNumber = false);
    // Waits until the post-send handling has run to its end (it clears restartResend last, and
    // the world starts with it set, as after an automatic restart).
    bool WaitForPostSend();
    std::vector<long long> Sounds() const;

    SendingWorld w;
    std::atomic<std::int32_t> now{1'700'000'000};
    std::atomic<int> creditShown{0};
    // The controller clears the recipient on the window thread (the thread that built the
    // world) only; a count elsewhere is a fault.
    std::atomic<int> recipientCleared{0};
    std::atomic<int> recipientClearedElsewhere{0};
    const std::thread::id windowThread = std::this_thread::get_id();
    std::unique_ptr<TNSendCommand> sending;
};
