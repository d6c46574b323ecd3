#pragma once

#include "sending/TOnline.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

struct TNContext;
class TNOdesilanaZprava;

// The sending side of the controller: the send command and the cancel of the progress page on
// the window thread, the post-send handling on the worker, the one-second clock tick (stall
// watchdog, replacement of a crashed worker, credit display, the service's pop-up notice), and
// the worker thread itself.
//
// The hand-over of the message: Send fills it and raises `pending` last; the worker reads the
// fields only after it has seen `pending`. A lock taken by Send for the whole build and by the
// worker for a whole dispatch keeps a new Send from rewriting the message while a cancelled
// client is still winding up; neither side ever waits for it.
class TNSendCommand {
public:
    // Seconds since 1970.
    using Clock = std::function<std::int32_t()>;

    struct Hooks {
        // Before the checks: the counter and the gate change of the compose page.
        std::function<void()> refreshCompose;
        // After a successful send with "Vymazat číslo": the recipient is cleared (on the window
        // thread).
        std::function<void()> clearRecipient;
        // The worker changed the credit: the credit panels and the status bar are refreshed.
        std::function<void()> showCredit;
        // Handed to the worker (TOnline::Hooks).
        std::function<int()> openDialogs;
        std::function<void()> idleUpdateCheck;
        // Waits between bringing the application forward and showing the service's notice.
        std::function<void()> pauseBeforeNotice;
    };

    // The watchdog: seconds without a progress line before a tick counts, and the counted ticks
    // that mean the send hangs.
    static constexpr std::int32_t kQuietSeconds = 3;
    static constexpr std::int32_t kStallTicks = 120;
    // The service's notice returns after this many seconds while its link stays set.
    static constexpr std::int32_t kPopupRepeatSeconds = 7200;
    // The page control of the main window and the controls Send and PostSend change.
    static constexpr const char* kPages = "gDesk";
    static constexpr const char* kCountdownTimer = "timerOdeslano";
    // The band that confirms a sent message on the compose page.
    static constexpr const char* kSentBand = "p0Odeslano";

    // The clock defaults to the system's; the message takes the same clock for its activity.
    TNSendCommand(TNContext& ctx, TNOdesilanaZprava& zprava, Hooks hooks, Clock clock = {});
    ~TNSendCommand();
    TNSendCommand(const TNSendCommand&) = delete;
    TNSendCommand& operator=(const TNSendCommand&) = delete;

    // The worker: started once the window exists, stopped before any shared object goes.
    void StartWorker();
    void StopWorker();
    bool workerRunning() const;
    // Wakes the worker at once, for a synchronisation request.
    void WakeWorker();

    // The send command (window thread). True when the message was handed to the worker; false
    // when a check or the build failed (the user has been told), or while the previous message
    // is still being wound up.
    bool Send();
    // The cancel button of the progress page (window thread).
    void Cancel();
    // The window's one-second timer.
    void ClockTick();

    // Runs on the worker at the end of a dispatch. The after-effects (archive, cleared fields,
    // confirmation, credit) land only in the session that sent the message.
    void PostSend(std::int32_t result);
    // The message handed to the worker has not come back yet: pending, or being dispatched.
    bool InFlight();
    // The session that sent the message is still the signed-in one.
    bool SenderSessionCurrent() const;

    TNOdesilanaZprava& message() { return zprava_; }
    std::int32_t Now() const;

private:
    friend class TOnline;

    std::unique_ptr<TOnline> NewWorker();
    void CountStall(std::int32_t now);
    void ReplaceCrashedWorker();
    void HandleStall();
    void ShowPopupNotice(std::int32_t now);
    void ArchiveSentMessage();
    // The progress page's way back, with the line that says what became of the message.
    void ShowFailedSend(const char* outcome);
    void EndPartlySentRun();

    TNContext& ctx_;
    TNOdesilanaZprava& zprava_;
    Hooks hooks_;
    Clock clock_;
    // Held by Send while it builds and hands over, and by the worker through a whole dispatch.
    std::mutex handOver_;
    // Guards the pointer only; the window thread alone replaces the worker.
    mutable std::mutex workerMutex_;
    std::unique_ptr<TOnline> worker_;
    // The number of the session that handed the message over.
    std::atomic<std::uint32_t> senderSession_ = 0;
};
