#pragma once

#include "core/TNString.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>

struct TNContext;
struct TNGlobalState;

// The synchronisation exchange with the service ("sync"): the login sends it once without
// contacts, the worker repeats it in the background and trades changed contacts both ways.
// Results reach the window thread as a request code in windowRequest.

// Outcomes of one exchange, also the window request codes they post.
constexpr std::int32_t kSyncAccepted = 1;
constexpr std::int32_t kSyncNoReply = -1;
constexpr std::int32_t kSyncRefused = -2;
// Window request codes that do not come from an exchange.
constexpr std::int32_t kRequestRebuildContacts = 2;
constexpr std::int32_t kRequestClose = 3;

// After a failed exchange the next background attempt comes this many seconds later.
constexpr std::int32_t kRetryIntervalSeconds = 20;
// The bounds of the interval the service sets between background exchanges.
constexpr std::int32_t kMinSyncIntervalSeconds = kRetryIntervalSeconds;
constexpr std::int32_t kMaxSyncIntervalSeconds = 24 * 60 * 60;

// What one exchange may carry of the address book. The payload takes contacts until 11 are in it
// or it has reached 8,192 characters; the whole request never passes kMaxRequestLength.
constexpr int kMaxPayloadContacts = 11;
constexpr int kPayloadSoftLimit = 8192;
constexpr int kMaxRequestLength = 65535;
// The information bar's notice that a changed contact cannot go to the service whole.
constexpr int kContactNotSentNotice = 7;
// The information bar's notice that a damaged contacts file was kept beside.
constexpr int kContactsFileKeptNotice = 8;
// Texts of a contact other than its note go with at most this many characters, what the contacts
// file keeps of them.
constexpr int kMaxPayloadText = 255;

// The bounded wait of the threads on each other's flags: while the flag is set, eachPoll runs
// and the caller sleeps 25 ms, at most 10,000 times (250 seconds), then goes on regardless. True
// when the flag was clear at the end.
bool WaitWhileSet(const std::atomic<bool>& flag, const std::function<void()>& eachPoll = {});

// The same bounded wait while a condition holds.
bool WaitWhile(const std::function<bool()>& condition, const std::function<void()>& eachPoll = {});

// One attempt of the mutual exclusion below: raises our flag and keeps it up only when the
// other side's is clear. True when it was.
bool RaiseIfClear(std::atomic<bool>& mine, const std::atomic<bool>& theirs);

// The mutual exclusion of an exchange (syncRequested) and the window's request handler
// (windowBusy): each side raises its own flag and goes ahead only when the other's is clear;
// while it is not, ours stays down and the side tries again after 25 ms, at most 10,000 times,
// then goes ahead regardless. Both flags are sequentially consistent atomics, so two sides that
// raise their flags at the same moment cannot both miss the other. True when the other side
// was clear.
bool RaiseWhenClear(std::atomic<bool>& mine, const std::atomic<bool>& theirs);

// An exchange is wanted or under way and the worker will run it: someone is signed in.
// Requested while nobody is, it waits for the next sign-in and holds nothing up.
bool ExchangeMayRun(const TNGlobalState& g);
// Waits (bounded as above) only for an exchange already on its way, never for one merely
// requested: that one may wait for a dialog to close or for the next sign-in.
bool WaitForRunningExchange(TNGlobalState& g);

// The window's request handler leaves a request for a later tick while an exchange runs, at
// most this many times (ticks of 100 ms: 250 seconds), then handles it regardless.
constexpr std::int32_t kMaxRequestDeferrals = 2500;

// One exchange on the calling thread. userLogged 0 is the login (no contacts), 1 a background
// exchange. True when the service accepted the account. resno is the reply's result number (0
// without one); errorText is the service's reason when it refused the account.
bool Synchronise(TNContext& context, std::int32_t userLogged, std::int32_t lastSync,
                 const TNString& email, const TNString& password, std::int32_t& resno,
                 TNString& errorText);

// Acts on a "newest-version" value: a version newer than ours and not seen before starts the
// update thread (when the signed-in user allows automatic updates) or tells the user. The
// sign-in's exchange leaves its version in versionAtSignIn for the session to act on once the
// user's settings are loaded.
void AnnounceVersion(TNContext& context, std::int32_t version);

// Hands a request code to the window thread, waiting while the window handles the previous one.
// A code not yet handled is overwritten.
void PostWindowRequest(TNContext& context, std::int32_t code);

// The worker's decision on each turn: someone signed in, a synchronisation requested or the
// interval since the last attempt passed, and no universal dialog open (it may edit contacts).
bool BackgroundSyncDue(const TNContext& context, std::time_t now, bool dialogOpen);
// The background exchange with the signed-in account.
bool RunBackgroundSync(TNContext& context);

// What the main window does for the request codes. Every hook runs on the window thread.
struct WindowRequestHooks {
    // 1: the status bar and the credit panels show the new state.
    std::function<void()> refreshViews;
    // 1 when contacts came or went, and 2: the contact list is rebuilt.
    std::function<void()> rebuildContacts;
    // 3: the main window closes (the update is installed on the way out).
    std::function<void()> closeWindow;
    // -2: the service refused the account: the signed-in session ends (nothing happens while
    // nobody is signed in, as after a refused sign-in, whose page tells the user itself). The
    // window is neither shown nor hidden by it.
    std::function<void()> endSession;
};

// The main window's 100 ms timer: handles the pending request code, if any, and returns it
// (0 when there was none, or when it waits for the exchange under way; it never blocks).
std::int32_t HandleWindowRequest(TNContext& context, const WindowRequestHooks& hooks);
