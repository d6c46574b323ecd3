/*
 * Drives the login page and the sign-in that follows it. TNLoginPage checks the e-mail and
 * password fields as they change, and hands a well-formed address to the worker for an account
 * check through flags in the global state. A login click runs Synchronise on the
 * BackgroundExchange's own thread; the task it returns is run by the port on the window thread,
 * where ApplyLoginReply acts on it. An accepted reply goes to the hooks that begin the session, a
 * negative resno is reported and forgets a remembered password, and anything else asks for a
 * retry. The free functions read a user's stores when a session opens and save them at closing,
 * first waiting for a running exchange.
 */
#include "net/TNLogin.h"

#include "addressbook/TNArchiv.h"
#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "core/Win1250.h"
#include "net/TNContext.h"
#include "net/TNServiceApi.h"
#include "net/TNSync.h"
#include "net/TNWindowPort.h"
#include "platform/Messages.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNSetupItem.h"
#include "storage/TNUsers.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Slept on the window thread, after the application is brought forward and before the refusal's
// message box opens.
constexpr auto kPauseBeforeRefusal = std::chrono::milliseconds(300);

bool IsWellFormedEmail(const std::string& text) {
    // Only a return value of exactly 1 counts as well formed; any other value from CheckEmail is
    // treated as malformed.
    return TNCommon::CheckEmail(text.c_str(), false) == 1;
}

// The source text is UTF-8 and goes through Cz before it reaches the port. The page's SetHint and
// ShowAccountCheckResult both use this, and the latter has no page object to call.
void ShowHint(TNWindowPort& port, const char* utf8Text, unsigned colour) {
    port.SetText(login::kHint, Cz(utf8Text).str());
    port.SetTextColour(login::kHint, colour);
}

// Null when currentIndex is negative (no remembered account) or is count() or more, so callers
// never index past the loaded entries.
TNUser* CurrentUser(TNUsers& users) {
    if (users.currentIndex < 0 || users.currentIndex >= users.count())
        return nullptr;
    return &users[users.currentIndex];
}

} // namespace

bool StoreAll(TNContext& context, const std::function<void()>& storeWindowValues) {
    TNGlobalState& g = context.g;
    // Waiting first keeps the worker from changing contacts or settings while they are written.
    // WaitWhileSet gives up after its poll limit (10,000 polls of 25 ms, about 250 s), so a stuck
    // exchange delays closing but does not block it.
    WaitForRunningExchange(g);
    // Signed out, the stores hold nobody's values, which must not be written over anyone's files.
    const bool signedIn = g.loggedIn == 1;
    // Runs before any file is written, so whatever the window puts into the stores goes out with
    // them.
    if (storeWindowValues)
        storeWindowValues();
    context.users.Save(context.dirs.UsersFilePath());
    if (signedIn) {
        context.setup.Save(context.dirs.settingsFile());
        // The lock is held for the whole save, so the worker cannot change the list halfway
        // through writing.
        auto lock = context.contacts.lock();
        context.contacts.Save();
    }
    // Always returns true.
    return true;
}

std::int32_t RunPendingAccountCheck(TNContext& context) {
    TNGlobalState& g = context.g;
    // The acquire load pairs with the release store in EmailChanged, so emailToCheck is fully
    // written by the time the flag is seen set.
    if (!g.emailCheckPending.load(std::memory_order_acquire))
        return -1;
    const TNString email = g.emailToCheck.Get();
    std::int32_t result = -1;
    if (IsWellFormedEmail(email.str())) {
        result = CheckEmailExists(context, email);
        // Only results 1 and 2 change the hint; 0 (no reply) and 255 (neither answer) leave the
        // page's hint as it was.
        ShowAccountCheckResult(context.port, result);
    }
    // Cleared only after the check has finished. Until then EmailChanged queues no new address,
    // and an address typed meanwhile is checked only when the field changes again.
    g.emailCheckPending.store(false, std::memory_order_release);
    return result;
}

void ShowAccountCheckResult(TNWindowPort& port, std::int32_t result) {
    if (result == 1) {
        ShowHint(port, "V pořádku. K tomuto e-mailu existuje platný uživatelský účet.",
                 login::kGreen);
    } else if (result == 2) {
        ShowHint(port,
                 "Tento uživatelský účet na serveru neexistuje! Klikněte dole\nna tlačítko "
                 "\"Nemám účet - Vytvořit nový\" nebo zadejte jiný e-mail.",
                 login::kRed);
    }
}

void LoadUserStores(TNContext& c, const std::string& userKey) {
    // The key is set before the paths are resolved, so settingsFile() and the archive and contacts
    // files point into the new user's folder.
    c.dirs.SetUserKey(userKey);
    c.dirs.ResolveUserPaths();
    c.setup.Load(c.dirs.settingsFile());
    // A store read from a user without files must not keep what the previous user of this run
    // left in memory, or it would be written into the new user's files and sent to the account.
    {
        auto lock = c.archive.lock();
        c.archive.SetFiles(TNArchiv::Files{});
        c.archive.DeleteAll(); // no files: nothing is written
        // The new user's files are attached only after the old contents are gone, so Load fills an
        // empty archive.
        c.archive.SetFiles(c.dirs);
        c.archive.Load();
    }
    std::optional<std::filesystem::path> damagedContacts;
    {
        auto lock = c.contacts.lock();
        c.contacts.Clear();
        // Zeroed so that a user without a contacts file sends LastContactsSync 0 rather than the
        // previous user's time.
        c.contacts.lastContactsSync = 0;
        c.contacts.SetFiles(c.dirs);
        bool needsUpload = false;
        // Load fills needsUpload, but the value is not used here.
        c.contacts.Load(needsUpload);
        // Taken while the lock is held. The notice is queued after the lock is released, so the
        // port is not called with the contacts locked.
        damagedContacts = c.contacts.TakeKeptDamagedFile();
    }
    if (damagedContacts)
        c.port.QueueNotice(TNKontakty::DamagedFileNotice(*damagedContacts).str(),
                           kContactsFileKeptNotice);
}

void EnterUserSession(TNContext& c, const std::string& userKey, const std::string& email,
                      const std::string& password) {
    // The stores are read first, so the two names below land in the new user's settings rather
    // than in the ones LoadUserStores replaces.
    LoadUserStores(c, userKey);
    c.setup.SetText("SmsUcet_Username", email, TNSetupItem::kText8);
    c.setup.SetText("SmsUcet_Email", email, TNSetupItem::kText8);
    c.g.password.Set(TNString(password));
}

void OpenUserSession(TNContext& c, const std::string& email, const std::string& password,
                     bool autoLogin, const std::string& rememberedPassword) {
    // A negative index leaves currentIndex unchanged, and the e-mail itself is then used as the
    // user key for the stores.
    const int index = c.users.SetUser(email, email, autoLogin, rememberedPassword);
    if (index >= 0)
        c.users.currentIndex = index;
    // Saved before the stores are read, so the users file records the account even if reading its
    // stores reports a damaged file.
    c.users.Save(c.dirs.UsersFilePath());
    EnterUserSession(c, index >= 0 ? c.users[index].userKey.str() : email, email, password);
}

TNLoginPage::TNLoginPage(TNContext& context, Hooks hooks)
    : context_(context), hooks_(std::move(hooks)),
      exchange_([&port = context.port](BackgroundExchange::Task task) {
          // Each task the exchange produces is run on the window thread through the port. The port
          // is captured by reference, so the context must outlive the page.
          port.RunOnWindowThread(std::move(task));
      }) {}

bool TNLoginPage::PrepareLoginForm() {
    TNGlobalState& g = context_.g;
    TNWindowPort& port = context_.port;
    // Drops a check queued on an earlier showing; the worker's RunPendingAccountCheck then returns
    // -1.
    g.emailCheckPending = false;
    pageShown_ = true;
    emailValid_ = false;
    passwordValid_ = false;
    // Stays disabled until EmailChanged and PasswordChanged at the end enable it again for two
    // valid fields.
    port.SetEnabled(login::kLoginButton, false);
    port.SetText(login::kPassword, "");

    TNUsers& users = context_.users;
    // Read again at every showing, so the list and the remembered account reflect what was saved
    // since the last one.
    users.Load(context_.dirs.UsersFilePath());
    std::vector<std::string> addresses;
    for (int i = 0; i < users.count(); ++i)
        addresses.push_back(users[i].userKey.str());
    port.SetItems(login::kEmail, addresses);

    const TNUser* user = CurrentUser(users);
    const bool autoLogin = user != nullptr && user->autoLogin;
    // Known before the field changes, so that filling it in starts no account check.
    filledFromRemembered_ = autoLogin;
    if (user != nullptr) {
        port.SetSelection(login::kEmail, users.currentIndex);
        port.SetText(login::kEmail, user->userKey.str());
        port.SetChecked(login::kAutoLogin, user->autoLogin);
        if (autoLogin)
            port.SetText(login::kPassword, user->savedPassword.str());
    } else {
        port.SetSelection(login::kEmail, -1);
        // EmailChanged treats "@" like an empty field and shows the grey hint about creating an
        // account.
        port.SetText(login::kEmail, "@");
    }
    EmailChanged();
    PasswordChanged();
    // firstStart_ is cleared only by CompleteLogin. A return to the page later in the run
    // therefore never starts an automatic login, even with the flag set.
    return firstStart_ && autoLogin;
}

void TNLoginPage::EmailChanged() {
    TNGlobalState& g = context_.g;
    emailValid_ = false;
    const std::string text = context_.port.Text(login::kEmail);
    if (text.empty() || text == "@") {
        SetHint("Pokud ještě nemáte Uživatelský účet, klikněte dole\nna tlačítko \"Nemám účet - "
                "Vytvořit nový\"",
                login::kGrey);
    } else if (IsWellFormedEmail(text)) {
        SetHint("E-mail vyplněn správně.", login::kBlue);
        emailValid_ = true;
        // The worker owns the two fields while a check is pending.
        if (!filledFromRemembered_ && !g.emailCheckPending.load(std::memory_order_acquire)) {
            // Both fields are written before the release store below publishes them to the worker.
            g.emailToCheck.Set(TNString(text));
            g.lastCheckedEmail.Set(TNString(text));
            g.emailCheckPending.store(true, std::memory_order_release);
        }
    } else {
        SetHint("Zadejte e-mail ve tvaru jméno@adresa (například jan.novak@seznam.cz).",
                login::kBlack);
    }
    // Runs on every change, so an address that becomes malformed disables the button at once.
    EnableLoginButton();
}

void TNLoginPage::PasswordChanged() {
    // CheckPassword's result is used as a plain truth value; the text is read from the field at
    // each change.
    passwordValid_ = TNCommon::CheckPassword(context_.port.Text(login::kPassword).c_str());
    EnableLoginButton();
}

void TNLoginPage::EnableLoginButton() {
    context_.port.SetEnabled(login::kLoginButton, emailValid_ && passwordValid_);
}

void TNLoginPage::EnableLoginComponents(bool enabled) {
    // The login button is among these controls, so enabling all of them must be followed by
    // EnableLoginButton to disable it again for invalid fields; GiveControlsBack does that.
    for (const char* control :
         {login::kHelp, login::kForgotPassword, login::kEmail, login::kHint, login::kPassword,
          login::kAutoLogin, login::kNewAccount, login::kLoginButton, login::kProxy})
        context_.port.SetEnabled(control, enabled);
}

void TNLoginPage::PrepareAutomaticLogin() {
    EnableLoginComponents(false);
    context_.port.SetText(login::kLoginButton, Cz("Přihlašování...").str());
}

TNLoginPage::Result TNLoginPage::AutomaticLogin(bool first) {
    // A retry timer can fire after the user has signed in or while a login runs; RetryAllowed
    // turns such ticks into Ignored.
    if (!RetryAllowed())
        return Result::Ignored;
    context_.port.SetBusyCursor(true);
    if (first)
        PrepareAutomaticLogin();
    // A started login keeps the hourglass of its own until its reply is applied.
    const Result result = LoginClicked();
    context_.port.SetBusyCursor(false);
    return result;
}

bool TNLoginPage::RetryAllowed() const {
    // Requires loggedIn to be exactly 0, not merely different from 1.
    return pageShown_ && !signingIn_ && context_.g.loggedIn == 0;
}

TNLoginPage::Result TNLoginPage::LoginClicked() {
    // A message box of a login under way runs the window's events: no second login starts
    // inside it.
    if (signingIn_ || context_.g.loggedIn != 0)
        return Result::Ignored;
    if (!emailValid_ || !passwordValid_) {
        // The automatic login may have made the page look busy.
        GiveControlsBack();
        return Result::Ignored;
    }
    // Set before the exchange starts, so a click that arrives while the exchange runs returns
    // Ignored.
    signingIn_ = true;
    TNWindowPort& port = context_.port;
    // Cleared so that later edits of the e-mail field queue account checks again.
    filledFromRemembered_ = false;
    EnableLoginComponents(false);
    port.SetText(login::kLoginButton, Cz("Přihlašování...").str());
    port.SetBusyCursor(true);

    LoginReply attempt;
    // The typed values are copied here on the window thread; the exchange's thread reads only this
    // copy, never the controls.
    attempt.email = port.Text(login::kEmail);
    attempt.password = port.Text(login::kPassword);
    // Read on the window thread before the exchange starts and captured by value with the attempt.
    const std::int32_t lastSync = context_.setup.GetInt("LastSynchronisationTime");
    // The outer lambda runs on the exchange's thread and returns a task the port runs on the
    // window thread. It captures this, so the page must outlive the exchange; EndLogin joins it.
    exchange_.Start([this, attempt, lastSync]() mutable -> BackgroundExchange::Task {
        std::int32_t resno = 0;
        TNString errorText;
        // userLogged 0 marks a sign-in. HandleReply then keeps the newest version for later, and
        // Synchronise sends no contacts.
        attempt.accepted = Synchronise(context_, 0, lastSync, TNString(attempt.email),
                                       TNString(attempt.password), resno, errorText);
        attempt.resno = resno;
        attempt.errorText = errorText.str();
        // The attempt is copied once more into the window-thread task, so nothing of the worker's
        // lambda is used after it returns.
        return [this, attempt] {
            const Result result = ApplyLoginReply(attempt);
            if (hooks_.loginEnded)
                hooks_.loginEnded(result);
        };
    });
    return Result::Started;
}

TNLoginPage::Result TNLoginPage::ApplyLoginReply(const LoginReply& reply) {
    context_.port.SetBusyCursor(false);
    GiveControlsBack();

    // Retry is the default for no reply (resno left at 0) and for a non-negative resno without
    // acceptance. For example, resno 0 gives RetryIn20s and resno -3 gives Refused.
    Result result = Result::RetryIn20s;
    if (reply.accepted) {
        CompleteLogin(reply.email, reply.password);
        result = Result::Accepted;
    } else if (reply.resno < 0) {
        ReportRefusal(reply.email, reply.errorText);
        result = Result::Refused;
    }
    // Cleared only after CompleteLogin or ReportRefusal. Their hooks and message box run window
    // events, and a click arriving meanwhile must still be Ignored.
    signingIn_ = false;
    lastOutcome_ = result;
    return result;
}

void TNLoginPage::AbandonLogin() {
    if (!exchange_.UnderWay())
        return;
    // The reply is never applied after this, so the busy cursor and signingIn_ are reset here
    // instead of in ApplyLoginReply.
    exchange_.Abandon();
    context_.port.SetBusyCursor(false);
    signingIn_ = false;
}

void TNLoginPage::EndLogin() {
    // Calls Abandon without AbandonLogin's UnderWay test, then Join, and leaves the page's flags
    // untouched.
    exchange_.Abandon();
    exchange_.Join();
}

void TNLoginPage::CompleteLogin(const std::string& email, const std::string& password) {
    TNContext& c = context_;
    // pageShown_ false makes RetryAllowed refuse later timer ticks; firstStart_ false stops
    // automatic login for the rest of the run.
    firstStart_ = false;
    pageShown_ = false;
    if (hooks_.beginSession)
        hooks_.beginSession({email, password, c.port.Checked(login::kAutoLogin)});
    if (hooks_.finishInitialisation)
        hooks_.finishInitialisation();
    // The first background exchange, with contacts, runs at the worker's next turn.
    c.g.syncRequested = true;
}

void TNLoginPage::ReportRefusal(const std::string& email, const std::string& errorText) {
    context_.port.ShowApplication();
    // The application is brought forward and paused before the modal message box opens.
    std::this_thread::sleep_for(kPauseBeforeRefusal);
    platform::ShowMessage({Cz("Chyba přihlašování").str(), errorText, platform::MessageIcon::Error,
                           platform::MessageButtons::Ok});
    // Runs after the message box, so the users file is read again after whatever the box's event
    // loop changed.
    ForgetRefusedPassword(email);
    context_.port.SetFocus(login::kEmail);
}

// A remembered password the service refused is no password to sign in with again. The typed
// address stays in its field for the user to correct the password.
void TNLoginPage::ForgetRefusedPassword(const std::string& email) {
    TNUsers& users = context_.users;
    users.Load(context_.dirs.UsersFilePath());
    TNUser* user = CurrentUser(users);
    // Forgets the password only when the refused address is the current remembered account. For
    // example, a typed address other than the current user's leaves that user's saved password
    // alone.
    if (user != nullptr && users.FindByKey(email) == users.currentIndex) {
        user->savedPassword.Clear();
        user->autoLogin = false;
        users.Save(context_.dirs.UsersFilePath());
    }
    context_.port.SetText(login::kPassword, "");
    // Re-evaluates the now empty password, which disables the login button.
    PasswordChanged();
}

void TNLoginPage::GiveControlsBack() {
    context_.port.SetText(login::kLoginButton, Cz("Přihlásit").str());
    EnableLoginComponents(true);
    // Runs last, because EnableLoginComponents(true) has just enabled the button regardless of the
    // fields.
    EnableLoginButton();
}

void TNLoginPage::SetHint(const char* utf8Text, unsigned colour) {
    ShowHint(context_.port, utf8Text, colour);
}
