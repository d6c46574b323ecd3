/*
 * Keeps the signed-in session's state and number in the context's shared fields and runs the steps
 * that begin and end it. Begin takes any proxy carried from the sign-in page before the stores are
 * cleared and the user's session opens, then writes it into that user's settings and gives the
 * session the next number. StartEnding sets the number to 0 and the state to Ending, then calls
 * each subscriber from a copy of the list. Save and Forget come after it, and Forget leaves the
 * state SignedOut.
 */
#include "app/TNSession.h"

#include "addressbook/TNArchiv.h"
#include "addressbook/TNImport.h"
#include "addressbook/TNKontakty.h"
#include "net/ProxySettings.h"
#include "net/TNContext.h"
#include "net/TNSync.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNSetupItem.h"
#include "storage/TNUsers.h"

#include <optional>
#include <utility>
#include <vector>

namespace {

// Null when `currentIndex` is negative or past the last user, so Save then skips the password
// reset.
TNUser* CurrentUser(TNUsers& users) {
    if (users.currentIndex < 0 || users.currentIndex >= users.count())
        return nullptr;
    return &users[users.currentIndex];
}

} // namespace

TNSession::TNSession(TNContext& ctx) : ctx_(ctx) {}

TNSession::State TNSession::state() const {
    return static_cast<State>(ctx_.g.loggedIn.load());
}

std::uint32_t TNSession::number() const {
    return ctx_.g.session;
}

void TNSession::SetState(State state) {
    ctx_.g.loggedIn = static_cast<std::int32_t>(state);
}

void TNSession::Begin(const TNSignIn& account) {
    TNContext& c = ctx_;
    std::optional<ProxySettings> carried;
    if (carryProxy_)
        carried = NactiNastaveniProxy(c.setup);
    // Cleared at once, so one KeepProxyForNextSignIn applies to a single sign-in only.
    carryProxy_ = false;
    // Stores read from a user without files must not keep anything left in memory.
    ClearStores();
    // The password is handed on a second time as the one to remember only when automatic sign-in
    // is on; otherwise an empty string goes in its place.
    OpenUserSession(c, account.email, account.password, account.autoLogin,
                    account.autoLogin ? account.password : "");
    if (carried) {
        UlozNastaveniProxy(*carried, c.setup);
        c.setup.Save(c.dirs.settingsFile());
    }
    // Pre-increment: the first session is 1, which keeps 0 free to mean "nobody signed in".
    c.g.session = ++lastNumber_;
    SetState(State::Active);
    // `exchange(0)` takes the version and clears it in one step, so it is announced only once; 0
    // means no version is waiting.
    if (const std::int32_t version = c.g.versionAtSignIn.exchange(0))
        AnnounceVersion(c, version);
}

bool TNSession::StartEnding() {
    if (!active())
        return false;
    ctx_.g.session = 0;
    SetState(State::Ending);
    // A copy: a subscriber may end its own subscription while it is told.
    std::vector<std::function<void()>> told;
    for (const auto& [id, onEnding] : subscribers_)
        told.push_back(onEnding);
    for (const auto& onEnding : told)
        if (onEnding)
            onEnding();
    return true;
}

int TNSession::Subscribe(std::function<void()> onEnding) {
    // Ids start at 1 and rise with each call, so an id is never handed out twice by this object.
    const int id = ++nextSubscription_;
    subscribers_.emplace(id, std::move(onEnding));
    return id;
}

void TNSession::Unsubscribe(int subscription) {
    // An unknown or already removed id leaves the map unchanged.
    subscribers_.erase(subscription);
}

void TNSession::Save() {
    TNContext& c = ctx_;
    if (TNUser* user = CurrentUser(c.users)) {
        user->savedPassword.Clear();
        user->autoLogin = false;
    }
    c.users.Save(c.dirs.UsersFilePath());
    c.setup.Save(c.dirs.settingsFile());
    auto lock = c.contacts.lock();
    c.contacts.Save();
}

void TNSession::ClearStores() {
    TNContext& c = ctx_;
    {
        auto lock = c.contacts.lock();
        c.contacts.SetFiles(TNKontakty::Files{});
        c.contacts.Clear();
        c.contacts.lastContactsSync = 0;
        c.contacts.mainSelection = -1;
        c.contacts.dialogSelection = -1;
    }
    auto lock = c.archive.lock();
    c.archive.SetFiles(TNArchiv::Files{});
    c.archive.DeleteAll(); // no files: nothing is written
    c.archive.dialogSelection = -1;
}

void TNSession::Forget() {
    TNContext& c = ctx_;
    // The import list goes as well, and the state turns SignedOut only after every store is
    // emptied.
    c.g.ForgetUser();
    c.import.Clear();
    ClearStores();
    c.setup.ResetToDefaults();
    c.dirs.EndUserPaths();
    SetState(State::SignedOut);
}
