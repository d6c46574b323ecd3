#pragma once

#include "net/TNLogin.h"

#include <cstdint>
#include <functional>
#include <map>

struct TNContext;

// The signed-in session: everything bound to the user who signed in has this one owner. It
// begins at the sign-in (users file, the user's paths, settings, archive, contacts) and ends at
// the sign-out, at a refusal by the service, and with the program. Its state is kept in the
// shared state's `loggedIn` (0 signed out, 1 active, 2 ending) and its number in `session`, so the
// other threads can read both; nothing else writes them. Window thread only.
//
// The ending runs in steps that the controller puts in order (TNGlobal::EndSession): StartEnding,
// the subscribers told, the work in flight cancelled and waited for on later ticks, Save into this
// session's files, Forget everything of the user.
class TNSession {
public:
    enum class State : std::int32_t { SignedOut = 0, Active = 1, Ending = 2 };

    explicit TNSession(TNContext& ctx);
    TNSession(const TNSession&) = delete;
    TNSession& operator=(const TNSession&) = delete;

    State state() const;
    bool active() const { return state() == State::Active; }
    // The current session's number; 0 while nobody is signed in or a session ends.
    std::uint32_t number() const;

    // The sign-in was accepted: the account goes into the users file, its folder and files
    // become the user's paths, its settings (with a proxy saved on the sign-in page), archive and
    // contacts are read, and the session is active with a new number. The version the sign-in's
    // exchange announced is acted upon once the user's choice about updates is known.
    void Begin(const TNSignIn& account);

    // Active → ending: no new exchange, send or notice starts. False when no session is active.
    bool StartEnding();
    // Told once, in the order they subscribed, when a session starts ending; a subscription
    // ends with its own Unsubscribe.
    int Subscribe(std::function<void()> onEnding);
    void Unsubscribe(int subscription);
    // The users file (without this user's remembered password and automatic sign-in), the
    // settings and the contacts, into this session's files.
    void Save();
    // Everything of the user leaves memory and the user's paths end; nobody is signed in.
    void Forget();

    // The proxy page was saved while nobody was signed in: its values carry the next sign-in
    // and are then stored for the account that signs in.
    void KeepProxyForNextSignIn() { carryProxy_ = true; }

private:
    void SetState(State state);
    // The contacts and the archive empty and without files.
    void ClearStores();

    TNContext& ctx_;
    std::uint32_t lastNumber_ = 0;
    bool carryProxy_ = false;
    int nextSubscription_ = 0;
    std::map<int, std::function<void()>> subscribers_;
};
