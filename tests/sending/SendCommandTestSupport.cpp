/*
 * Builds a signed-in user's send command over a SendingWorld. It also gives tests helpers to fill
 * the compose controls, to wait for the end of post-send handling and to read the requested
 * sounds. The command reads time from the atomic now, so a test moves the clock by storing a new
 * value there.
 */
#include "tests/sending/SendCommandTestSupport.h"

#include "core/Win1250.h"

#include <chrono>
#include <thread>

SendCommandWorld::SendCommandWorld() {
    w.g.loggedIn = 1;
    w.g.restartResend = true;
    w.g.password.Set(TNString("Heslo123"));
    // The last synchronisation was just now: none is due until a send asks for one.
    w.g.lastSyncAttempt = now.load();
    w.archive.SetFiles(w.dirs);
    w.setup.SetText("SmsUcet_Username", "jana@example.cz", TNSetupItem::kText8);
    TNSendCommand::Hooks hooks;
    hooks.showCredit = [this] { ++creditShown; };
    // Each call is counted as on the window thread or elsewhere, by comparing with the thread id
    // captured when the world was built.
    hooks.clearRecipient = [this] {
        ++(std::this_thread::get_id() == windowThread ? recipientCleared
                                                      : recipientClearedElsewhere);
    };
    // The pause before a notice does nothing, so runs are not slowed down.
    hooks.pauseBeforeNotice = [] {};
    sending = std::make_unique<TNSendCommand>(w.ctx, w.zprava, std::move(hooks),
                                              [this] { return now.load(); });
}

void SendCommandWorld::Compose(const std::string& recipient, std::string_view textUtf8,
                               bool archive, bool clearText, bool clearNumber) {
    w.port.AnswerText(TNOdesilanaZprava::kRecipientBox, recipient);
    w.port.AnswerSelection(TNOdesilanaZprava::kGateBox, SendingWorld::kServiceGatePosition);
    w.port.AnswerText(TNOdesilanaZprava::kTextBox, Cz(textUtf8).str());
    w.port.AnswerChecked(TNOdesilanaZprava::kArchiveBox, archive);
    w.port.AnswerChecked(TNOdesilanaZprava::kClearTextBox, clearText);
    w.port.AnswerChecked(TNOdesilanaZprava::kClearNumberBox, clearNumber);
}

bool SendCommandWorld::WaitForPostSend() {
    // Polls every 2 ms for up to 10 seconds. The result is false if restartResend is still set at
    // the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (w.g.restartResend && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return !w.g.restartResend;
}

std::vector<long long> SendCommandWorld::Sounds() const {
    std::vector<long long> sounds;
    for (const PortCall& call : w.port.CallsOf("RequestSound"))
        sounds.push_back(call.first);
    return sounds;
}
