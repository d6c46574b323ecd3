#pragma once

#include "update/TAktualizace.h"
#include "update/TNUpdate.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct TNContext;
struct TNUpdateHooks;

// The automatic update within one run: the update thread started once when a newer version is
// announced, the idle check of the worker that closes the program to install a waiting update,
// and the installation when the program ends.
class TNUpdateControl {
public:
    // Whole seconds since the last keyboard or mouse input anywhere in the desktop session;
    // nothing when the desktop cannot tell, and then the program never closes by itself.
    using IdleSeconds = std::function<std::optional<std::int64_t>()>;
    static constexpr std::int64_t kIdleInstallSeconds = 120;
    static constexpr std::int32_t kCloseForUpdate = 3;

    TNUpdateControl(TNContext& ctx, TNUpdateSettings settings, IdleSeconds idleSeconds = {},
                    TNUpdate::Sender sender = {});
    ~TNUpdateControl();
    TNUpdateControl(const TNUpdateControl&) = delete;
    TNUpdateControl& operator=(const TNUpdateControl&) = delete;

    // What the synchronisation calls when it learns of a newer version.
    TNUpdateHooks Hooks();
    // Starts the one update thread of the run; false when one was started before or when no
    // key to verify updates is configured (then only the notice is shown).
    bool StartUpdateThread();
    // On every turn of the worker.
    void IdleCheck();
    // When the main window has closed: the update thread stopped and, unless the system is
    // shutting down, a waiting update installed. True when files were installed.
    bool InstallAtClose();
    void Stop();

    TNUpdate& update() { return update_; }
    // The thread of this run has ended (or none was started).
    bool threadFinished() const;

private:
    TNContext& ctx_;
    TNUpdate update_;
    IdleSeconds idleSeconds_;
    std::atomic<bool> closeRequested_ = false;
    mutable std::mutex threadMutex_;
    std::unique_ptr<TAktualizace> thread_;
    bool threadCreated_ = false;
};
