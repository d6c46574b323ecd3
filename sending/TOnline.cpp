#include "sending/TOnline.h"

#include "addressbook/TNGates.h"
#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "net/TNContext.h"
#include "net/TNLogin.h"
#include "net/TNSync.h"
#include "sending/TNOdesilanaZprava.h"
#include "sending/TNSendCommand.h"

#include <chrono>

namespace {

constexpr auto kTurnInterval = std::chrono::milliseconds(100);

} // namespace

TOnline::TOnline(TNContext& ctx, TNSendCommand& sending, Hooks hooks)
    : ctx_(ctx), sending_(sending), hooks_(std::move(hooks)), thread_([this] { Run(); }) {}

TOnline::~TOnline() {
    // A thread that ended by itself and was joined leaves the other transfers alone.
    if (thread_.joinable())
        Stop();
}

void TOnline::Wake() {
    {
        std::lock_guard lock(wakeMutex_);
        woken_ = true;
    }
    wakeUp_.notify_one();
}

void TOnline::Stop() {
    ctx_.g.workerStop = true;
    // A send or a synchronisation may be waiting for the network for a long time.
    net::AbortTransfers();
    Wake();
    Join();
}

void TOnline::Join() {
    if (thread_.joinable())
        thread_.join();
}

void TOnline::Run() {
    TNGlobalState& g = ctx_.g;
    g.workerCrashed = false;
    try {
        for (;;) {
            Turn();
            if (g.workerStop)
                break;
            WaitForNextTurn();
        }
    } catch (...) {
        // The message in flight stays pending; the replacement sends it again from the start.
        g.workerCrashed = true;
    }
    finished_ = true;
}

void TOnline::Turn() {
    RunPendingAccountCheck(ctx_);
    if (ctx_.g.loggedIn == 1) {
        const bool dialogOpen = hooks_.openDialogs && hooks_.openDialogs() > 0;
        if (BackgroundSyncDue(ctx_, sending_.Now(), dialogOpen))
            RunBackgroundSync(ctx_);
        Dispatch();
    }
    if (hooks_.idleUpdateCheck)
        hooks_.idleUpdateCheck();
}

void TOnline::WaitForNextTurn() {
    std::unique_lock lock(wakeMutex_);
    wakeUp_.wait_for(lock, kTurnInterval, [this] { return woken_; });
    woken_ = false;
}

void TOnline::Dispatch() {
    // Never waits: while Send holds the lock the message is not ready yet, and it is taken on
    // the next turn.
    std::unique_lock handOver(sending_.handOver_, std::try_to_lock);
    TNOdesilanaZprava& zprava = sending_.message();
    if (!handOver.owns_lock() || !zprava.IsPending())
        return;

    std::int32_t result = SendResult::kNoOutcome;
    bool taken = false;
    if (zprava.prefixIndex == 0) {
        taken = true;
        switch (zprava.gateId) {
        case TNGates::kServiceGate: {
            std::int32_t credit = TNPlacenaSMS::kNoCredit;
            result = paid_.SendPaid(ctx_, zprava, credit);
            if (credit > TNPlacenaSMS::kNoCredit && sending_.SenderSessionCurrent()) {
                ctx_.g.credit = credit;
                ctx_.g.creditChanged = true;
            }
            break;
        }
        case TNGates::kSmsManagerQuality:
            result = smsManager_.SendHigh(ctx_, zprava);
            break;
        case TNGates::kSmsManagerCheap:
            result = smsManager_.SendLowCost(ctx_, zprava);
            break;
        default:
            taken = false;
        }
    }
    if (!taken) {
        zprava.SetPending(false);
        for (const char* line :
             {"SMS nelze odeslat!",
              "Zvolenou kombinaci mezinárodní předvolby a operátora neumí program zpracovat.",
              "Zvolte jiné nastavení příjemce.",
              "Pokud jste si svou volbou příjemce jisti, kontaktujte nás."})
            zprava.AddProgressLine(ctx_, Cz(line));
        result = SendResult::kNotSent;
    }
    sending_.PostSend(result);
}
