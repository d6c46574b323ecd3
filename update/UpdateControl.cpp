/*
 * Owns one TNUpdate and the thread that runs its check, starting that thread at most once and only
 * when a signing key is set. IdleCheck asks the window to close once a complete update waits and
 * the session has been idle long enough. InstallAtClose stops the update work, then installs
 * unless the system is shutting down without the program's own exit request.
 */
#include "update/UpdateControl.h"

#include "net/TNContext.h"
#include "net/TNSync.h"
#include "platform/SessionIdleTime.h"

namespace {

// The program's own input is not the session's: a program waiting in the tray would close while
// the user types in other programs.
TNUpdateControl::IdleSeconds SessionIdleSeconds() {
    // Shared so every copy of the returned function keeps the same session object alive.
    auto session = std::make_shared<platform::SessionIdleTime>();
    return [session]() -> std::optional<std::int64_t> {
        const std::optional<std::int64_t> idleMs = session->IdleMs();
        if (!idleMs)
            return std::nullopt;
        // Whole seconds, truncated: 65500 ms gives 65.
        return *idleMs / 1000;
    };
}

} // namespace

TNUpdateControl::TNUpdateControl(TNContext& ctx, TNUpdateSettings settings, IdleSeconds idleSeconds,
                                 TNUpdate::Sender sender)
    : ctx_(ctx), update_(ctx.g, ctx.port, std::move(settings), std::move(sender)),
      idleSeconds_(idleSeconds ? std::move(idleSeconds) : SessionIdleSeconds()) {}

TNUpdateControl::~TNUpdateControl() {
    Stop();
}

TNUpdateHooks TNUpdateControl::Hooks() {
    TNUpdateHooks hooks;
    hooks.startUpdateThread = [this] { return StartUpdateThread(); };
    hooks.showNewVersionNotice = [this](std::int32_t) {
        TNUpdate::QueueNewVersionNotice(ctx_.port);
    };
    return hooks;
}

bool TNUpdateControl::StartUpdateThread() {
    std::lock_guard lock(threadMutex_);
    // A second call, a missing key or an earlier stop request never creates a thread.
    if (threadCreated_ || update_.settings().publicKeyHex.empty() || update_.stopRequested())
        return false;
    threadCreated_ = true;
    update_.ResolveUpdateFolder();
    thread_ = std::make_unique<TAktualizace>(update_);
    return true;
}

bool TNUpdateControl::threadFinished() const {
    std::lock_guard lock(threadMutex_);
    return !thread_ || thread_->finished();
}

void TNUpdateControl::IdleCheck() {
    if (closeRequested_ || !update_.ReadyToInstall())
        return;
    const std::optional<std::int64_t> idle = idleSeconds_();
    if (!idle || *idle < kIdleInstallSeconds)
        return;
    // Set first so later idle ticks never post the close request again.
    closeRequested_ = true;
    // These flags make InstallAtClose go ahead with the installation after this close.
    ctx_.g.exitRequested = true;
    ctx_.g.systemShutdown = false;
    PostWindowRequest(ctx_, kCloseForUpdate);
}

void TNUpdateControl::Stop() {
    std::unique_ptr<TAktualizace> thread;
    {
        std::lock_guard lock(threadMutex_);
        update_.RequestStop();
        // The thread is taken out under the lock and stopped outside it, so threadMutex_ is not
        // held during its Stop; threadFinished then reports true.
        thread = std::move(thread_);
    }
    if (thread)
        thread->Stop();
}

bool TNUpdateControl::InstallAtClose() {
    // The update thread is stopped before Install touches the update and program folders.
    Stop();
    if (ctx_.g.systemShutdown && !ctx_.g.exitRequested)
        return false;
    return update_.Install();
}
