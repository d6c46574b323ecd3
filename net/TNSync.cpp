/*
 * Runs the synchronising exchange with the service and coordinates the worker and window threads
 * around it through atomic flags in the global state. Synchronise claims its turn by a handshake
 * between syncRequested and windowBusy, and marks exchangeRunning while it works. It sends a sync
 * request with as many contacts as fit under the length limit and applies the reply: account
 * values, the newest version, the installation id and contacts. It ends by posting an outcome code
 * in windowRequest, which HandleWindowRequest on the window thread turns into indicator changes
 * and hook calls. Every wait polls in 25 ms steps, at most 10,000 times, about 250 seconds.
 */
#include "net/TNSync.h"

#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "core/Win1250.h"
#include "net/SyncContacts.h"
#include "net/TNContext.h"
#include "net/TNLogin.h"
#include "net/TNServiceApi.h"
#include "net/TNWindowPort.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNSetupItem.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(25);
// With a 25 ms interval this bounds each wait at 10,000 × 25 ms = 250 s.
constexpr int kMaxPolls = 10000;

void TellHeldBack(TNContext& context, const std::vector<int>& heldBack) {
    if (heldBack.empty())
        return;
    std::string names;
    {
        auto lock = context.contacts.lock();
        // Indices are checked again under the lock, because the list was unlocked between building
        // the payload and this notice. Names are joined with ", ".
        for (const int j : heldBack) {
            if (!context.contacts.IsIndex(j))
                continue;
            names += names.empty() ? "" : ", ";
            names += context.contacts[j].fullName.str();
        }
    }
    context.port.QueueNotice(Cz("Kontakt nelze synchronizovat se serverem, jeho poznámka je "
                                "příliš dlouhá. Zkraťte ji, prosím: ")
                                     .str() +
                                 names,
                             kContactNotSentNotice);
}

// The request without its payload; the payload's room is what the limit leaves beside it.
ApiRequest SyncRequest(const TNContext& context, std::int32_t userLogged, std::int32_t lastSync,
                       const TNString& email, const TNString& password,
                       std::int32_t lastContactsSync, int count, std::string_view payload) {
    // The field order is fixed. Synchronise calls this twice: once with an empty payload and the
    // largest count to measure everything but the payload, then with the real payload.
    ApiRequest request("sync");
    request.Number("UserLogged", userLogged)
        .Number("InstID", context.g.instId.load())
        .Number("LastSync", lastSync)
        .Text("Email", email.view())
        .Text("Pass", password.view())
        .Number("LastContactsSync", lastContactsSync)
        .Number("ConSynCount", count)
        .Text("ConSynData", payload)
        .Number("PopupAdLastID", static_cast<std::uint32_t>(context.setup.GetInt("PopupAdLastID")));
    return request;
}

// ---- The reply.

struct ReplyOutcome {
    // A real reply that is not accepted keeps this default; only the missing-resno and no-post
    // cases set kSyncNoReply.
    std::int32_t outcome = kSyncRefused;
    int contactsReceived = 0;
    // False means the deletions sent in this exchange are restored afterwards.
    bool contactListApplied = false;
};

void ApplyAccountState(TNContext& context, const TNString& reply) {
    TNGlobalState& g = context.g;
    // The hash and the pop-up texts are replaced by every accepted reply and emptied when absent.
    // The numeric values keep their old value when their element is missing.
    g.webLoginHash.Set(ReplyText(reply, "web-login-hash").value_or(TNString()));
    if (const auto credit = ReplyNumber(reply, "credit"))
        g.credit = *credit;
    if (const auto price = ReplyNumber(reply, "sms-price"))
        g.messagePrice = *price;
    if (const auto unlimited = ReplyNumber(reply, "unlimited-sms"))
        g.unlimitedMessages = *unlimited;
    if (const auto canSync = ReplyNumber(reply, "can-sync-contacts"))
        g.canSyncContacts = *canSync != 0;
    if (const auto time = ReplyNumber(reply, "last-sync-time")) {
        g.lastSyncTime = *time;
        // Also written to the settings, where the next exchange reads it as LastSync.
        context.setup.SetInt("LastSynchronisationTime", *time, TNSetupItem::kInt32);
    }
    // Whatever the service says, the client neither loops nor stops synchronising.
    if (const auto interval = ReplyNumber(reply, "sync-interval"))
        g.syncInterval = std::clamp(*interval, kMinSyncIntervalSeconds, kMaxSyncIntervalSeconds);
    if (const auto popupId = ReplyNumber(reply, "popup-ad-id"))
        context.setup.SetInt("PopupAdLastID", *popupId, TNSetupItem::kInt32);
    g.popupTitle.Set(ReplyText(reply, "popup-ad-title", true).value_or(TNString()));
    g.popupText.Set(ReplyText(reply, "popup-ad-text", true).value_or(TNString()));
    g.popupLink.Set(ReplyText(reply, "popup-ad-link", true).value_or(TNString()));
}

ReplyOutcome HandleReply(TNContext& context, std::int32_t userLogged, std::int32_t lastSync,
                         const TNString& reply, const std::vector<SentContact>& sent,
                         std::int32_t& resno, TNString& errorText) {
    TNGlobalState& g = context.g;
    // At the sign-in the user's settings are not loaded yet: the version waits for them, so the
    // user's own choice about automatic updates decides.
    if (const auto version = ReplyNumber(reply, "newest-version")) {
        if (userLogged == 0)
            g.versionAtSignIn = *version;
        else
            AnnounceVersion(context, *version);
    }
    if (const auto instId = ReplyNumber(reply, "inst-id")) {
        const auto id = static_cast<std::uint32_t>(*instId);
        // exchange returns the previous id, so the file is written only when the service hands out
        // a different one.
        if (g.instId.exchange(id) != id)
            context.dirs.WriteInstallationId(id);
    }
    ReplyOutcome result;
    const std::optional<TNString> resnoText = ReplyText(reply, "resno", true);
    if (!resnoText) {
        // Not the service's reply (an error page of the server or of a proxy, a reply cut
        // short): it says nothing about the account, so it counts as no connection.
        result.outcome = kSyncNoReply;
        return result;
    }
    resno = TNCommon::ParseInt(resnoText->data());
    // A negative lastSync is never accepted, even with resno 1; the reply's result text then
    // becomes the error text and the outcome stays kSyncRefused.
    if (lastSync < 0 || resno != 1) {
        errorText.Assign(ReplyText(reply, "result").value_or(TNString()));
        return result;
    }
    ApplyAccountState(context, reply);
    result.outcome = kSyncAccepted;
    // Contacts are applied only in a signed-in exchange the service allows to sync contacts, under
    // the contacts lock.
    if (userLogged == 1 && g.canSyncContacts) {
        auto lock = context.contacts.lock();
        result.contactsReceived = ApplyReplyContacts(context.contacts, reply, g.lastSyncTime, sent);
        result.contactListApplied = true;
    }
    return result;
}

// A deletion is final only once the service has taken the payload; otherwise it goes again with
// the next exchange.
void RestoreDeletions(TNKontakty& contacts, const std::vector<int>& deletions) {
    auto lock = contacts.lock();
    for (const int j : deletions)
        if (contacts.IsIndex(j) && contacts[j].deletePending)
            contacts[j].removed = false;
}

} // namespace

bool WaitWhile(const std::function<bool()>& condition, const std::function<void()>& eachPoll) {
    // eachPoll runs before each sleep. The condition is tested once more after the loop, so the
    // result says whether it cleared, and it is false only when the poll limit ran out.
    for (int poll = 0; poll < kMaxPolls && condition(); ++poll) {
        if (eachPoll)
            eachPoll();
        std::this_thread::sleep_for(kPollInterval);
    }
    return !condition();
}

bool WaitWhileSet(const std::atomic<bool>& flag, const std::function<void()>& eachPoll) {
    return WaitWhile([&flag] { return flag.load(); }, eachPoll);
}

bool RaiseIfClear(std::atomic<bool>& mine, const std::atomic<bool>& theirs) {
    // The own flag is raised before the other one is read. With the atomics' default ordering, two
    // threads calling this with the flags swapped cannot both get true; both may back off and try
    // again.
    mine = true;
    if (!theirs)
        return true;
    mine = false;
    return false;
}

bool RaiseWhenClear(std::atomic<bool>& mine, const std::atomic<bool>& theirs) {
    for (int poll = 0; poll < kMaxPolls; ++poll) {
        if (RaiseIfClear(mine, theirs))
            return true;
        std::this_thread::sleep_for(kPollInterval);
    }
    // After the limit the flag is raised anyway and false is returned, so the caller goes ahead
    // without the other side having cleared.
    mine = true;
    return false;
}

bool ExchangeMayRun(const TNGlobalState& g) {
    // Only the worker runs a requested exchange, and only for someone signed in; one already on
    // its way runs on whatever happened since.
    return g.exchangeRunning || (g.syncRequested && g.loggedIn == 1);
}

bool WaitForRunningExchange(TNGlobalState& g) {
    // Clearing windowBusy on every poll lets the exchange's PostWindowRequest, which waits for
    // windowBusy, finish. Otherwise the two threads would wait on each other until the limit.
    return WaitWhileSet(g.exchangeRunning, [&g] { g.windowBusy = false; });
}

bool Synchronise(TNContext& context, std::int32_t userLogged, std::int32_t lastSync,
                 const TNString& email, const TNString& password, std::int32_t& resno,
                 TNString& errorText) {
    TNGlobalState& g = context.g;
    // Reset first, so an exchange without a service verdict leaves resno 0 and an empty error
    // text; ApplyLoginReply turns resno 0 into a retry.
    resno = 0;
    errorText.Clear();
    // syncRequested serves as the worker's own flag in the handshake against windowBusy; it stays
    // raised for the whole exchange.
    RaiseWhenClear(g.syncRequested, g.windowBusy);
    g.exchangeRunning = true;
    // The destructor clears exchangeRunning on every way out of this function.
    const struct Ended {
        std::atomic<bool>& running;
        ~Ended() { running = false; }
    } ended{g.exchangeRunning};

    Payload payload;
    std::int32_t lastContactsSync = 0;
    {
        auto lock = context.contacts.lock();
        lastContactsSync = context.contacts.lastContactsSync;
        if (userLogged == 1 && g.canSyncContacts) {
            // Measured with kMaxPayloadContacts as the count, so the real count's digits take no
            // more room than reserved. If the rest already reaches kMaxRequestLength, the payload
            // gets room 0.
            const std::size_t besides = SyncRequest(context, userLogged, lastSync, email, password,
                                                    lastContactsSync, kMaxPayloadContacts, {})
                                            .body()
                                            .size();
            const std::size_t limit = kMaxRequestLength;
            payload = BuildPayload(context.contacts, besides < limit ? limit - besides : 0);
        }
    }
    const ApiRequest request = SyncRequest(context, userLogged, lastSync, email, password,
                                           lastContactsSync, payload.count, payload.text);

    ReplyOutcome result;
    TNString reply;
    if (PostApiRequest(context, request, reply))
        result = HandleReply(context, userLogged, lastSync, reply, payload.sent, resno, errorText);
    else
        result.outcome = kSyncNoReply;
    // Both a failed post and a reply without resno shorten the next wait to kRetryIntervalSeconds.
    if (result.outcome == kSyncNoReply)
        g.syncInterval = kRetryIntervalSeconds;
    // Deletions the service did not take are marked present again, so they are sent with the next
    // exchange.
    if (!result.contactListApplied)
        RestoreDeletions(context.contacts, payload.deletions);
    TellHeldBack(context, payload.heldBack);

    // Waits for the window thread to leave HandleWindowRequest, then stores the code in place of
    // any code not yet taken.
    PostWindowRequest(context, result.outcome);
    g.lastSyncAttempt = static_cast<std::int32_t>(std::time(nullptr));
    // Cleared unless contacts arrived, which also releases the handshake flag. When contacts did
    // arrive, it stays set and BackgroundSyncDue asks for another exchange at once.
    g.syncRequested = result.contactsReceived > 0;
    if (payload.count > 0 || result.contactsReceived > 0) {
        g.contactsChanged = true;
        context.contacts.refreshNeeded = true;
    }
    return result.outcome == kSyncAccepted;
}

void AnnounceVersion(TNContext& context, std::int32_t version) {
    TNGlobalState& g = context.g;
    // A version no newer than the running one, or the one already announced, changes nothing.
    if (version <= context.service.versionNumber || version == g.newestVersionSeen)
        return;
    g.newestVersionSeen = version;
    // What closing the window does changes only once an update is ready to install (the update
    // work sets that), not for a version that may never be installed here.
    const TNUpdateHooks& hooks = context.updates;
    const bool started = context.setup.GetBool("PovolitAutomatickouAktualizaci") &&
                         hooks.startUpdateThread && hooks.startUpdateThread();
    // The notice appears at most once per run, and only when no update thread was started.
    if (!started && !g.newVersionNoticeShown.exchange(true) && hooks.showNewVersionNotice)
        hooks.showNewVersionNotice(version);
}

void PostWindowRequest(TNContext& context, std::int32_t code) {
    WaitWhileSet(context.g.windowBusy);
    context.g.windowRequest = code;
}

bool BackgroundSyncDue(const TNContext& context, std::time_t now, bool dialogOpen) {
    const TNGlobalState& g = context.g;
    if (g.loggedIn != 1 || dialogOpen)
        return false;
    // Summed in 64 bits, so a large interval cannot overflow the 32-bit attempt time.
    const std::int64_t due = std::int64_t{g.lastSyncAttempt} + g.syncInterval;
    return g.syncRequested || due < now;
}

bool RunBackgroundSync(TNContext& context) {
    const TNString email(context.setup.GetText("SmsUcet_Username"));
    TNString password = context.g.password.Get();
    std::int32_t resno = 0;
    TNString errorText;
    const bool accepted = Synchronise(context, 1, context.setup.GetInt("LastSynchronisationTime"),
                                      email, password, resno, errorText);
    // The local copy of the password is cleared once the exchange is over.
    password.Clear();
    return accepted;
}

std::int32_t HandleWindowRequest(TNContext& context, const WindowRequestHooks& hooks) {
    TNGlobalState& g = context.g;
    if (g.windowRequest == 0)
        return 0;
    // The request's effects follow the exchange under way. The window thread does not wait for
    // it: the request stays for a later tick, at most kMaxRequestDeferrals of them.
    const bool clear = RaiseIfClear(g.windowBusy, g.syncRequested) || !ExchangeMayRun(g);
    // The counter is raised before the test, so the tick on which it reaches kMaxRequestDeferrals
    // goes ahead even though an exchange may run.
    if (!clear && ++g.requestDeferrals < kMaxRequestDeferrals)
        return 0;
    // Set even on a forced tick, so PostWindowRequest waits until this request has been handled.
    g.windowBusy = true;
    g.requestDeferrals = 0;
    // Taken and cleared at once: a code the worker posts while this one is handled waits for
    // the next tick instead of being wiped out with it.
    const std::int32_t code = g.windowRequest.exchange(0);
    const auto run = [](const std::function<void()>& hook) {
        if (hook)
            hook();
    };
    switch (code) {
    case kSyncAccepted:
        ShowConnectionState(context, 1);
        run(hooks.refreshViews);
        if (g.contactsChanged.exchange(false))
            run(hooks.rebuildContacts);
        break;
    case kRequestRebuildContacts:
        run(hooks.rebuildContacts);
        break;
    case kRequestClose:
        run(hooks.closeWindow);
        break;
    case kSyncNoReply:
        ShowConnectionState(context, -1);
        break;
    // The service answered but refused the account, so the indicator shows connected while the
    // session is ended.
    case kSyncRefused:
        ShowConnectionState(context, 1);
        run(hooks.endSession);
        break;
    default:
        break;
    }
    // Released only after the hooks have run, so a code the worker posts meanwhile is stored after
    // this one has been taken.
    g.windowBusy = false;
    return code;
}
