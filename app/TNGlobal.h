#pragma once

#include "app/TNSession.h"
#include "app/TNZalozky.h"
#include "net/TNLogin.h"
#include "net/TNSync.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class GlobalObjects;
class SettingsToggles;
class TNSendCommand;
class TNUpdateControl;
class TNSetup;
class TNWindowPort;
struct TNContext;
struct TNGlobalState;

// The application controller: the operations that act on several stores and on the main window
// at once. It reaches the window's controls through the window port and the few things that are
// the window's own (geometry, the dialog count, closing) through the window's hooks. Everything
// here runs on the window thread unless said otherwise.
class TNGlobal {
public:
    // Controls of the compose page and the sidebar (the message's own are TNOdesilanaZprava's).
    static constexpr const char* kSenderBox = "combo0CisloOdesilatele";
    static constexpr const char* kRecipientName = "label0RecipientName";
    static constexpr const char* kContactList = "listKontakty";

    // The recognised recipient: the link's text and hint, and the contact's index (-2 none).
    struct RecipientLink {
        std::string text;
        std::string hint;
        int contactIndex = -2;
    };

    // What belongs to the main window itself rather than to its controls.
    struct WindowHooks {
        // The window's geometry under the current screen size's keys, and back.
        std::function<void()> storeGeometry;
        std::function<void()> restoreGeometry;
        // Where the window keeps its geometry: the signed-in user's settings, or none.
        std::function<void(TNSetup*)> setSettings;
        // Closing while signed in ends the program instead of hiding it.
        std::function<void(bool)> setExitAllowed;
        // The tray icon's menu item follows the setting.
        std::function<void(bool)> showTrayIcon;
        std::function<int()> openDialogCount;
        // Starts the start timer (again) and the one-second clock timer.
        std::function<void()> startTimers;
        // The login page is back: the automatic login starts at once when asked to.
        std::function<void()> startAutomaticLogin;
        // The window closes (window request 3).
        std::function<void()> closeWindow;
        // The sent band and the information bar.
        std::function<void()> hideInfoBar;
        // The information bar closed with every notice it keeps (nobody is signed in).
        std::function<void()> forgetNotices;
        // The recipient's link: its text, hint and contact (the recipient row is laid out
        // again).
        std::function<void(const RecipientLink&)> showRecipientLink;
        // A universal dialog page opened modally; returns when it is closed.
        std::function<void(const std::string& page, int item)> openDialog;
        // The actions on the selected contact (edit, delete, take as recipient) follow the
        // selection.
        std::function<void(bool)> enableContactActions;
        // The quick panel hidden (0), at the top (1) or at the bottom (3).
        std::function<void(int position)> placeQuickPanel;
        // The sidebar hidden (0), docked right (2) or left (4), with its width.
        std::function<void(int position, int width)> placeSidebar;
        // The sound thread's on/off switch (nothing while it does not exist yet).
        std::function<void(bool)> setSoundEnabled;
    };

    // The start-up entry goes into `autostartFolder`; none is written without one.
    TNGlobal(GlobalObjects& objects, WindowHooks hooks,
             const std::filesystem::path& autostartFolder = {});
    ~TNGlobal();
    TNGlobal(const TNGlobal&) = delete;
    TNGlobal& operator=(const TNGlobal&) = delete;

    TNContext& context() { return ctx_; }
    TNGlobalState& state();
    TNLoginPage& loginPage() { return loginPage_; }
    TNSession& session() { return session_; }
    TNSendCommand& sending() { return *sending_; }
    // The settings shown as menu ticks, and the panels' positions.
    SettingsToggles& toggles() { return *toggles_; }

    // --- Start and end of the run.
    // The start timer's tick: the worker starts unless it runs; after an automatic restart the
    // message goes again.
    void StartTimerTick();
    // The end: transfers aborted, the login's exchange and the worker stopped and joined.
    void StopWorker();
    // After the worker: the update thread stopped and a waiting update installed, unless the
    // system is shutting down. True when files were installed.
    bool InstallUpdateAtClose();
    TNUpdateControl& updates() { return *updates_; }

    // --- Sign-in.
    // The login page shown afresh: nobody signed in, the users file read, the automatic login
    // started when the page asks for it.
    void ShowLoginForm();
    // btn9LoginClick; a login that found no service is tried again in 20 seconds, and any other
    // ending of a login (or a login started) stops that retry. The login's exchange runs on a
    // thread of its own: Started here, its outcome applied later on the window thread.
    TNLoginPage::Result LoginClicked();
    // The window closes: a login under way is given up, its transfer ended, its reply dropped.
    void AbandonLogin();
    // timerAutoLoginTimer (the timer is stopped): the automatic login or its retry, with the
    // busy look first when first (the timer's tag was 0).
    TNLoginPage::Result AutomaticLogin(bool first);
    // "Odhlásit / Přihlásit uživatele...": the session ends (not while a message is being sent:
    // the command is disabled then). False when nothing ended.
    bool LogOut();
    // The service refused the signed-in account: the session ends, a send under way is stopped.
    void EndSessionRefused();
    // The window's 100 ms tick while a session ends: the ending goes on once the work in flight
    // is over. True when the session has ended now.
    bool ContinueEnding();
    // After a successful sign-in: the sidebar, the settings applied to the window, the
    // counters, the timers.
    void DokonciInicializaciProgramu();
    // The settings applied to the window: the compose page with its values, the window's place.
    void AktivujNastaveni();

    // --- The worker's window requests (timerUpdateUI).
    std::int32_t HandleWindowRequests();

    // --- Status bar.
    void ShowCredit();
    void ShowVersion();
    // The compose page's counter as the first tab's status text.
    void UpdateCounter();
    // The active tab's status text.
    const std::string& statusText() const { return tabs_.ActiveStatus(); }

    // The information bar's notice that the desktop's keyring refused or did not answer.
    static constexpr int kKeyringFallbackNotice = 9;

    // --- Tabs.
    static constexpr int kComposeTab = 0;
    // Keeps a tab's status text; the active tab's shows on the status bar.
    void SetTabStatus(int index, const std::string& text);
    // Makes a tab active (-1: the first): its page shown when the notebook has it, its status
    // text on the status bar.
    void SelectTab(int index);
    const TNZalozky& tabs() const { return tabs_; }

    // --- Compose page and sidebar.
    void FillContactsSidebar();
    void SetRecipientFromContact(int index);
    RecipientLink RecipientChanged();
    void GateChanged();
    void TextChanged();
    void SenderChanged();
    void UpdateSendControls();
    void RestoreComposeValues();
    void ChooseGateForNumber(const std::string& number, const char* gateBox);
    // Leaving the recipient box: spaces, dots, commas and the country code go.
    void RecipientLeft();
    // The recipient's link: the recognised contact opens for editing; otherwise a new contact
    // takes the typed number.
    void RecipientNameClicked();
    // The window became the active one again: the gate list is refilled (its selection kept).
    void WindowActivated();
    // The sidebar was resized by the user; kept as "SirkaSidebaru".
    void SidebarWidthChanged(int width);
    void FillSenderList(const char* box);
    // "Nová SMS" and "Vymazat text": a new text (with the signature); "Nová SMS" also empties
    // the recipient.
    void NewMessage(bool clearRecipient);
    // The compose values (and with geometry the window's place) into the settings.
    void UlozHodnotyNastaveni(bool withGeometry);
    bool StoreAll(bool closing);
    // The universal dialog's save of the settings: into the signed-in user's files; while nobody
    // is signed in nobody's files are written, and a proxy saved then goes with the next sign-in.
    void StoreDialogSettings();

    // --- Contact actions of the sidebar, its pop-up menu and the main menu.
    // VyberRychlyKontakt: the sidebar's current row gives the selected contact (-1 for none),
    // and the contact actions follow it. Returns the selected contact.
    int VyberRychlyKontakt();
    // No contact selected in the sidebar any more (its contact actions follow).
    void ClearContactSelection();
    // The selected contact becomes the recipient (a click, Enter, the pop-up menu).
    void SetSelectedAsRecipient();
    void OpenAddressBook();
    void NewContact();
    // A double click: the selected contact opens for editing, or a new one without a selection.
    void OpenSelectedOrNewContact();
    void EditSelectedContact();
    void DeleteSelectedContact();
    // Asks first; a deleted contact disappears at once and goes to the service as a deletion.
    void DeleteContact(int index);
    // Every contact goes to the service again at the next synchronisation.
    void SyncAllContacts();

    // --- Import of numbers and the storage mode ("Soubor").
    // The chosen file's numbers become the recipients: the recipient box shows their count and is
    // disabled, the SMSmanager gates are offered with the cheaper one chosen, and the user is
    // told. False (the page unchanged) when nothing was imported, or while a message is being
    // sent.
    bool ImportNumbers(const std::filesystem::path& file);
    // Not while a message is being sent: the list cannot change under the run.
    bool MayImport() const;
    // Numbers are imported: the message goes to each of them.
    bool ImportMode() const;
    // A single recipient was chosen: the imported numbers go and the compose page sends to one
    // recipient again, so what is sent is what the recipient box shows.
    void LeaveImportMode();
    // "Režim portable...": true when the user confirmed a switch. The switch waits for an
    // exchange under way without holding the window (that exchange is ended, unless a message
    // waits to go after it) and is done on a later tick; meanwhile no second switch starts.
    bool SwitchPortableMode();
    // The window's 100 ms tick while a confirmed switch waits. True when it was done now.
    bool ContinuePortableSwitch();

    // At the start or sign-in of the user whose bulk run was cut short (a crash, a restart):
    // offers to go on with the numbers never tried, and does so when the user agrees.
    void OfferUnfinishedBulkRun();

    // --- Sending.
    bool Send();
    void CancelSending();
    void ClockTick();

private:
    WindowRequestHooks RequestHooks();
    TNLoginPage::Result AfterLoginAttempt(TNLoginPage::Result result);
    // The ordered ending of the session (see TNSession).
    void EndSession();
    // An exchange or a send not over yet.
    bool WorkInFlight();
    // Transfers aborted so that the work in flight ends sooner; AllowAbortedTransfers lets them run
    // again once it has ended (not while the program closes).
    void AbortTransfersInFlight();
    void AllowAbortedTransfers();
    // Everything of the user off the window: import mode, recipient, text, sender list, the sent
    // band and its countdown, the information bar's notices.
    void ForgetShown();
    int SelectedGate();
    void SelectGate(std::int32_t gateId);
    void FillGateBox();
    // The compose page in import mode: the count in the disabled recipient box, no name beside it.
    void ShowImportedRecipients();
    void OfferImportGates(bool offered);
    void OpenDialog(const char* page, int item);
    // False (after telling the user) when the address book is full.
    bool RoomForAnotherContact();
    // The selected contact, or -1 after telling the user to select one for the action ("úpravě",
    // "vymazání").
    int SelectedContactFor(const char* action);

    GlobalObjects& objects_;
    TNContext& ctx_;
    WindowHooks hooks_;
    TNSession session_;
    TNLoginPage loginPage_;
    // Transfers were aborted to end the session sooner; they run again once it has ended.
    bool transfersAborted_ = false;
    // The storage mode a confirmed switch goes to, until it is done; completing while its report
    // is on the screen.
    std::optional<bool> portableSwitch_;
    bool portableSwitchCompleting_ = false;
    // Before the worker: its idle check uses it.
    std::unique_ptr<TNUpdateControl> updates_;
    std::unique_ptr<TNSendCommand> sending_;
    std::unique_ptr<SettingsToggles> toggles_;
    TNZalozky tabs_;
    // The contact the recipient's link names, or -2.
    int recipientContact_ = -2;
};
