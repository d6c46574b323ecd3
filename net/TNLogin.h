#pragma once

#include "net/BackgroundExchange.h"

#include <cstdint>
#include <functional>
#include <string>

struct TNContext;
class TNWindowPort;

// Names of the login page's controls.
namespace login {
constexpr const char* kEmail = "edit9Login";
constexpr const char* kPassword = "edit9Pass";
constexpr const char* kAutoLogin = "check9AutoLogin";
constexpr const char* kLoginButton = "btn9Login";
constexpr const char* kHint = "label9LoginTest";
constexpr const char* kHelp = "label9Help";
constexpr const char* kForgotPassword = "label9ForgotPassword";
constexpr const char* kNewAccount = "btn9NewAccount";
constexpr const char* kProxy = "label9Proxy";

// Colours of the hint below the e-mail field (0xRRGGBB).
constexpr unsigned kGrey = 0x808080;
constexpr unsigned kBlue = 0x0000FF;
constexpr unsigned kBlack = 0x000000;
constexpr unsigned kGreen = 0x008000;
constexpr unsigned kRed = 0xFF0000;

// The login is tried again this long after the service could not be reached.
constexpr int kRetryMilliseconds = 20000;
} // namespace login

// Stores everything when the program closes: waits for an exchange on its way, then the window's
// own values (storeWindowValues, may be empty), the users file and, while someone is signed in,
// the settings and the contacts. The remembered password stays.
bool StoreAll(TNContext& context, const std::function<void()>& storeWindowValues);

// The account that has just signed in: what the session begins with.
struct TNSignIn {
    std::string email;
    std::string password;
    bool autoLogin = false;
};

// The account check's worker side: when a check is pending and the address is still well formed,
// asks the service and shows the answer on the login page; the pending flag is cleared in every
// case. Returns the check's result, or -1 when none ran (nothing pending, or an address no longer
// well formed).
std::int32_t RunPendingAccountCheck(TNContext& context);
// The hint for a result of the account check: 1 green, 2 red; other results change nothing.
void ShowAccountCheckResult(TNWindowPort& port, std::int32_t result);

// The user's folders, settings, archive and contacts read for that user key (the folder's name),
// replacing whatever another user of this run left in the stores.
void LoadUserStores(TNContext& context, const std::string& userKey);
// A session of an account the service has just accepted: the user's stores read, the account's
// names in the settings and its password in memory. The users file is left as it is; whoever owns
// the session marks it signed in.
void EnterUserSession(TNContext& context, const std::string& userKey, const std::string& email,
                      const std::string& password);
// The sign-in's effect once the service has accepted the account: the account remembered in the
// users file as the current one (with its automatic-login flag and the password to remember,
// empty for none), the user's stores read, the account's names in the settings and its password
// in memory. Whoever owns the session marks it signed in.
void OpenUserSession(TNContext& context, const std::string& email, const std::string& password,
                     bool autoLogin, const std::string& rememberedPassword);
// What the login exchange brought back, for the window thread to apply.
struct LoginReply {
    std::string email; // the typed values the exchange was sent with
    std::string password;
    bool accepted = false;
    std::int32_t resno = 0;
    std::string errorText;
};

// The login page's behaviour. The window owns one, forwards its handlers to it and reads the
// page's fields through the port; everything here runs on the window thread except the login
// exchange itself, which runs on a thread of its own so that the window stays usable and can be
// closed while the service does not answer.
class TNLoginPage {
public:
    enum class Result {
        Ignored,    // the fields are not both valid, or a login is under way: nothing was sent
        Started,    // the exchange runs; its outcome comes through Hooks::loginEnded
        Accepted,   // signed in; the window has been given its working shape
        Refused,    // the service refused the account and the user has been told
        RetryIn20s, // no answer (or no verdict): start timerAutoLogin with 20,000 ms and tag 0
    };

    struct Hooks {
        // After a successful login: the window finishes its start-up and takes its working
        // shape, and hides again after a hidden start.
        std::function<void()> finishInitialisation;
        // First of all after a successful login: the signed-in session begins (users file, the
        // user's paths, settings, archive and contacts).
        std::function<void(const TNSignIn&)> beginSession;
        // The outcome of a started login, once applied on the window thread.
        std::function<void(Result)> loginEnded;
    };

    TNLoginPage(TNContext& context, Hooks hooks);

    // The page's part of ShowLoginForm, after the window has taken its login shape: nobody
    // signed in, the users file read into the e-mail list, the remembered account and password
    // filled in, both fields checked. True when the window is to start timerAutoLogin (1 ms,
    // tag 0): the first showing of this run for an account with automatic login.
    bool PrepareLoginForm();

    // edit9LoginChange and edit9PassChange.
    void EmailChanged();
    void PasswordChanged();
    void EnableLoginButton();
    void EnableLoginComponents(bool enabled);
    // timerAutoLoginTimer with tag 0: the page looks busy before btn9LoginClick runs.
    void PrepareAutomaticLogin();
    // timerAutoLoginTimer: the automatic login, or its retry after a login that found no
    // service. It runs only while RetryAllowed(); first (the timer's tag was 0) makes the page
    // look busy before. The hourglass shows meanwhile.
    Result AutomaticLogin(bool first);
    // The login page is shown, nobody is signed in and no login is under way.
    bool RetryAllowed() const;

    // btn9LoginClick: the page looks busy and the login exchange starts on its own thread
    // (Started); its reply comes back to the window thread, where ApplyLoginReply applies it.
    Result LoginClicked();
    // The login's reply applied on the window thread: the page's controls usable again (a login
    // that left the page leaves them to the next showing), then signed in, the refusal told, or
    // a retry asked for.
    Result ApplyLoginReply(const LoginReply& reply);
    // The window closes or the program ends: a login under way is given up, its transfer ended,
    // and its reply never applied.
    void AbandonLogin();
    // AbandonLogin, then waits for the exchange's thread to end (any thread may call it).
    void EndLogin();
    // A login exchange runs or its reply has not been applied yet.
    bool LoginUnderWay() const { return exchange_.UnderWay(); }
    // What the last applied reply came to (Ignored before the first).
    Result lastOutcome() const { return lastOutcome_; }

    bool emailValid() const { return emailValid_; }
    bool passwordValid() const { return passwordValid_; }
    bool firstStart() const { return firstStart_; }
    // The e-mail field was filled in from a remembered account (the field's tag 99).
    bool filledFromRememberedAccount() const { return filledFromRemembered_; }

private:
    void SetHint(const char* utf8Text, unsigned colour);
    void GiveControlsBack();
    void CompleteLogin(const std::string& email, const std::string& password);
    void ReportRefusal(const std::string& email, const std::string& errorText);
    void ForgetRefusedPassword(const std::string& email);

    TNContext& context_;
    Hooks hooks_;
    bool emailValid_ = false;
    bool passwordValid_ = false;
    bool firstStart_ = true;
    bool filledFromRemembered_ = false;
    // PrepareLoginForm shows the page; a successful login leaves it.
    bool pageShown_ = false;
    bool signingIn_ = false;
    Result lastOutcome_ = Result::Ignored;
    BackgroundExchange exchange_;
};
