#pragma once

#include "core/TNString.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// A text that two threads share: every read is a copy taken under the lock.
class SharedText {
public:
    TNString Get() const {
        std::lock_guard lock(mutex_);
        return TNString(text_.view());
    }
    void Set(const TNString& text) {
        std::lock_guard lock(mutex_);
        text_.Clear();
        text_.Assign(text);
    }
    void Clear() { Set(TNString()); }

private:
    mutable std::mutex mutex_;
    TNString text_;
};

// The state that the window thread, the worker and the update thread share through the
// application controller: the account and connection, the hand-over flags and the service's
// notice. Every field that two threads touch is atomic or a SharedText. The controller
// (app/TNGlobal) adds the operations that span the stores and the window.
struct TNGlobalState {
    // Account and connection.
    std::atomic<std::uint32_t> instId = 0;
    // The signed-in session's state: 0 nobody, 1 signed in, 2 ending. The session owner
    // (app/TNSession) alone writes it.
    std::atomic<std::int32_t> loggedIn = 0;
    // The number of the signed-in session, 0 while nobody is signed in (also while a session
    // ends). Work that outlives a moment keeps the number it started in and applies its effects
    // only while that number is still this one.
    std::atomic<std::uint32_t> session = 0;
    SharedText password;                  // the signed-in account's password, in memory only
    std::atomic<std::int32_t> credit = 0; // hundredths of a crown
    std::atomic<std::int32_t> messagePrice = 300; // hundredths of a crown
    std::atomic<std::int32_t> unlimitedMessages = 0;
    std::atomic<bool> canSyncContacts = false;
    SharedText webLoginHash;
    std::atomic<bool> emailCheckPending = false;
    SharedText emailToCheck;
    SharedText lastCheckedEmail;

    // Synchronisation and the hand-over between threads.
    std::atomic<bool> syncRequested = false;
    // An exchange is on its way (set and cleared by the exchange itself).
    std::atomic<bool> exchangeRunning = false;
    // The newest version the sign-in's exchange announced, acted upon once the user's settings
    // (and so the user's choice about automatic updates) are loaded; 0 for none.
    std::atomic<std::int32_t> versionAtSignIn = 0;
    std::atomic<bool> windowBusy = false;
    std::atomic<std::int32_t> windowRequest = 0;
    // Ticks the window's request handler has left the pending request waiting for an exchange.
    std::atomic<std::int32_t> requestDeferrals = 0;
    std::atomic<std::int32_t> lastSyncTime = 0;
    std::atomic<std::int32_t> lastSyncAttempt = 0;
    std::atomic<std::int32_t> syncInterval = 3600;
    std::atomic<bool> contactsChanged = false;
    std::atomic<std::int32_t> newestVersionSeen = 0;
    std::atomic<bool> newVersionNoticeShown = false;
    std::atomic<bool> creditChanged = false;
    std::atomic<bool> workerStop = false;
    std::atomic<bool> workerCrashed = false;
    std::atomic<bool> restartResend = false;
    std::atomic<bool> systemShutdown = false;
    std::atomic<bool> exitRequested = false;

    // The service's pop-up notice.
    SharedText popupTitle;
    SharedText popupText;
    SharedText popupLink;
    std::atomic<std::int32_t> popupShownAt = 0;
    std::atomic<bool> popupShowing = false;

    // Compose limits; the gate change sets them.
    std::atomic<std::int32_t> segmentLength = 160;
    std::atomic<std::int32_t> singleMessageLength = 162;
    std::atomic<std::int32_t> maxTextLength = 480;
    std::atomic<bool> suppressGateChange = true;

    // Everything above that belongs to the signed-in user, back to what nobody's session holds:
    // the password, the account's state, the web sign-on hash, the service's notice and the
    // pending exchange. The session owner calls it when a session ends.
    void ForgetUser() {
        password.Clear();
        credit = 0;
        messagePrice = 300;
        unlimitedMessages = 0;
        canSyncContacts = false;
        webLoginHash.Clear();
        syncRequested = false;
        lastSyncTime = 0;
        lastSyncAttempt = 0;
        syncInterval = 3600;
        contactsChanged = false;
        creditChanged = false;
        versionAtSignIn = 0;
        restartResend = false;
        popupTitle.Clear();
        popupText.Clear();
        popupLink.Clear();
        popupShownAt = 0;
    }
};
