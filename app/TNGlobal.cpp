/*
 * Drives the main window's session on top of the shared context. The constructor builds the
 * settings toggles, the update control and the send command, and wires their hooks back into this
 * object; the login page reports a finished start, a sign-in and each attempt's result the same
 * way. A session ends in steps: EndSession aborts the work in flight and marks the session as
 * ending. ContinueEnding, retried on each HandleWindowRequests, stores and forgets the session
 * only once no exchange or send is running and no storage-mode switch is waiting. The recipient,
 * gate and sender boxes are recomputed from one another through RecipientChanged and GateChanged,
 * and contacts are read only under their lock.
 */
#include "app/TNGlobal.h"

#include "app/ContactEditing.h"
#include "app/CreditInfo.h"
#include "app/GlobalObjects.h"
#include "app/PortableSwitch.h"
#include "app/SettingsToggles.h"
#include "app/TNApplication.h"
#include "app/UpdateSettings.h"
#include "core/TNCommon.h"
#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "net/TNContext.h"
#include "net/TNServiceApi.h"
#include "net/TNWindowPort.h"
#include "platform/Messages.h"
#include "platform/SecretStore.h"
#include "sending/TNOdesilanaZprava.h"
#include "sending/TNSendCommand.h"
#include "storage/TNSetupItem.h"
#include "update/UpdateControl.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr const char* kRecipientBox = TNOdesilanaZprava::kRecipientBox;
constexpr const char* kGateBox = TNOdesilanaZprava::kGateBox;
constexpr const char* kTextBox = TNOdesilanaZprava::kTextBox;
constexpr const char* kPages = TNSendCommand::kPages;
constexpr const char* kSentBand = TNSendCommand::kSentBand;
constexpr const char* kEditRecipientItem = "mnuUpravitAktualnihoPrijemce";
constexpr const char* kAutoLoginTimer = "timerAutoLogin";
constexpr int kNarrowestSidebar = SettingsToggles::kNarrowestSidebar;
constexpr int kNewContact = contact_editing::kNewContact;
constexpr int kNewContactFromRecipient = contact_editing::kNewContactFromRecipient;
constexpr const char* kSendControls[] = {"btnOdeslat", "btn0Odeslat", "mnuSend", "mnuSend2",
                                         "mnuSend3"};

} // namespace

TNGlobal::TNGlobal(GlobalObjects& objects, WindowHooks hooks,
                   const std::filesystem::path& autostartFolder)
    : objects_(objects), ctx_(objects.context), hooks_(std::move(hooks)), session_(ctx_),
      loginPage_(ctx_, TNLoginPage::Hooks{
                           [this] { DokonciInicializaciProgramu(); },
                           [this](const TNSignIn& account) { session_.Begin(account); },
                           [this](TNLoginPage::Result result) { AfterLoginAttempt(result); }}) {
    // The toggles' counter hook comes back to UpdateCounter here; the other hooks are copied from
    // the window's hooks.
    SettingsToggles::Hooks toggleHooks;
    toggleHooks.placeQuickPanel = hooks_.placeQuickPanel;
    toggleHooks.placeSidebar = hooks_.placeSidebar;
    toggleHooks.setExitAllowed = hooks_.setExitAllowed;
    toggleHooks.showTrayIcon = hooks_.showTrayIcon;
    toggleHooks.setSoundEnabled = hooks_.setSoundEnabled;
    toggleHooks.updateCounter = [this] { UpdateCounter(); };
    const TNApplication& identity = Application();
    // The start-up entry is named after the brand and the product name, converted to UTF-8 for the
    // platform layer.
    toggles_ = std::make_unique<SettingsToggles>(
        ctx_, std::move(toggleHooks),
        platform::Autostart(autostartFolder,
                            ToUtf8(identity.brandName + " " + identity.productName)));
    // The update control exists before ctx_.updates takes its hooks, and before the send command,
    // whose idle check calls it.
    updates_ = std::make_unique<TNUpdateControl>(ctx_, UpdateSettingsFor(Application(), ctx_));
    ctx_.updates = updates_->Hooks();
    TNSendCommand::Hooks sendHooks;
    sendHooks.idleUpdateCheck = [this] { updates_->IdleCheck(); };
    sendHooks.refreshCompose = [this] {
        UpdateCounter();
        GateChanged();
    };
    // After a run over imported numbers, clearing the recipient means leaving import mode: an
    // empty box must not go on sending to the whole list.
    sendHooks.clearRecipient = [this] {
        LeaveImportMode();
        SetRecipientFromContact(-1);
    };
    sendHooks.showCredit = [this] { ShowCredit(); };
    sendHooks.openDialogs = [this] {
        return hooks_.openDialogCount ? hooks_.openDialogCount() : 0;
    };
    // The send command is built after the update control, which its idle hook reaches.
    sending_ = std::make_unique<TNSendCommand>(ctx_, objects_.message, std::move(sendHooks));
    // The confirmation of a sent message does not switch the sign-in page to the compose page.
    session_.Subscribe([this] { ctx_.port.StopTimer(TNSendCommand::kCountdownTimer); });
    // The compose tab is added first and selected, so kComposeTab names it.
    tabs_.Add(Cz("Psát SMS").str(), "PsatSMS", "fPsatSMS");
    tabs_.Select(kComposeTab);
    // The listener captures the port by reference, so it must be removed before this object goes
    // away.
    platform::SetKeyringFallbackListener([&port = ctx_.port] {
        port.QueueNotice(Cz("Úložiště hesel systému (klíčenka) neodpovídá. Zapamatovaná hesla "
                            "program uloží chráněná ve svých datech.")
                             .str(),
                         kKeyringFallbackNotice);
    });
}

TNGlobal::~TNGlobal() {
    // Cleared before StopWorker, so no fallback notice can reach the port while this object is
    // being torn down.
    platform::SetKeyringFallbackListener({});
    StopWorker();
}

TNGlobalState& TNGlobal::state() {
    return ctx_.g;
}

// ---- Start and end of the run.

void TNGlobal::StartTimerTick() {
    // The worker is started only if it is not already running. DokonciInicializaciProgramu starts
    // it as well when a sign-in comes before this tick.
    if (!sending_->workerRunning())
        sending_->StartWorker();
    // The message of an automatic restart goes again once someone is signed in to send it.
    if (ctx_.g.restartResend && ctx_.g.loggedIn == 1)
        Send();
}

void TNGlobal::StopWorker() {
    // workerStop is set before transfers are aborted, so AllowAbortedTransfers does not allow them
    // again during shutdown.
    ctx_.g.workerStop = true;
    net::AbortTransfers();
    loginPage_.EndLogin();
    sending_->StopWorker();
}

void TNGlobal::AbandonLogin() {
    loginPage_.AbandonLogin();
}

bool TNGlobal::InstallUpdateAtClose() {
    return updates_->InstallAtClose();
}

// ---- Sign-in.

void TNGlobal::ShowLoginForm() {
    ctx_.port.ShowLoginShape();
    // While no one is signed in, the settings are detached from the window (null);
    // AktivujNastaveni attaches them again.
    if (hooks_.setSettings)
        hooks_.setSettings(nullptr);
    SetTabStatus(kComposeTab, Cz("Připraven").str());
    ShowCredit();
    // The automatic login starts only when PrepareLoginForm says so and the window provides the
    // hook.
    if (loginPage_.PrepareLoginForm() && hooks_.startAutomaticLogin)
        hooks_.startAutomaticLogin();
}

TNLoginPage::Result TNGlobal::LoginClicked() {
    return AfterLoginAttempt(loginPage_.LoginClicked());
}

TNLoginPage::Result TNGlobal::AutomaticLogin(bool first) {
    // The retry timer is stopped before the attempt. AfterLoginAttempt starts it again when the
    // attempt asks for a retry.
    ctx_.port.StopTimer(kAutoLoginTimer);
    return AfterLoginAttempt(loginPage_.AutomaticLogin(first));
}

TNLoginPage::Result TNGlobal::AfterLoginAttempt(TNLoginPage::Result result) {
    // RetryIn20s restarts the timer with login::kRetryMilliseconds, and Ignored leaves the timer
    // as it was. Every other result stops it.
    if (result == TNLoginPage::Result::RetryIn20s)
        ctx_.port.StartTimer(kAutoLoginTimer, login::kRetryMilliseconds, 0);
    else if (result != TNLoginPage::Result::Ignored)
        ctx_.port.StopTimer(kAutoLoginTimer);
    return result;
}

bool TNGlobal::LogOut() {
    // The send's after-effects belong to this session: it is not left while one is under way.
    if (!session_.active() || objects_.message.IsPending())
        return false;
    EndSession();
    return true;
}

void TNGlobal::EndSessionRefused() {
    EndSession();
}

void TNGlobal::EndSession() {
    // Nothing happens unless the session agrees to start ending.
    if (!session_.StartEnding())
        return;
    // A pending message is cancelled before the transfers are aborted.
    if (objects_.message.IsPending())
        sending_->Cancel();
    // The user is leaving: an exchange or a send waiting for the network ends now rather than
    // at its time-out, and the window does not wait for it.
    if (WorkInFlight())
        AbortTransfersInFlight();
    // This may finish the ending at once. Otherwise HandleWindowRequests calls ContinueEnding
    // again until the work in flight has ended.
    ContinueEnding();
}

void TNGlobal::AbortTransfersInFlight() {
    // The flag records that this object did the aborting, so AllowAbortedTransfers undoes only its
    // own abort.
    transfersAborted_ = true;
    net::AbortTransfers();
}

void TNGlobal::AllowAbortedTransfers() {
    // Transfers are allowed again only when this object aborted them and the program is not
    // stopping. The flag is cleared in either case.
    if (transfersAborted_ && !ctx_.g.workerStop)
        net::AllowTransfers();
    transfersAborted_ = false;
}

bool TNGlobal::WorkInFlight() {
    // True while the worker's exchange runs or the send command has a transfer under way.
    return ctx_.g.exchangeRunning || sending_->InFlight();
}

bool TNGlobal::ContinueEnding() {
    // A switch of the storage mode confirmed before goes first: the session is stored where the
    // user moved the data.
    if (session_.state() != TNSession::State::Ending || WorkInFlight() || portableSwitch_)
        return false;
    // The order matters. Transfers are allowed again for the next sign-in, and the window's values
    // are stored into the settings before the session saves them. The shown data is cleared before
    // the session forgets its own, and the login form comes last.
    AllowAbortedTransfers();
    UlozHodnotyNastaveni(true);
    session_.Save();
    ForgetShown();
    session_.Forget();
    FillContactsSidebar();
    ShowLoginForm();
    return true;
}

void TNGlobal::ForgetShown() {
    // When the window provides forgetNotices it is used; otherwise the info bar is only hidden.
    LeaveImportMode();
    ctx_.port.SetText(kRecipientBox, "");
    ctx_.port.SetText(kTextBox, "");
    ctx_.port.SetItems(kSenderBox, {});
    ctx_.port.SetVisible(kSentBand, false);
    recipientContact_ = -2;
    if (hooks_.forgetNotices)
        hooks_.forgetNotices();
    else if (hooks_.hideInfoBar)
        hooks_.hideInfoBar();
}

void TNGlobal::DokonciInicializaciProgramu() {
    // A sign-in faster than the start timer's first tick (the automatic one) would leave the
    // first synchronisation, and the window request that waits for it, without a worker.
    if (!sending_->workerRunning())
        sending_->StartWorker();
    // The sidebar is filled and the settings activated before the counter, the recipient and the
    // gate are computed from the restored values. The timers start after that, and any unfinished
    // bulk run is offered last.
    FillContactsSidebar();
    AktivujNastaveni();
    UpdateCounter();
    RecipientChanged();
    GateChanged();
    ShowVersion();
    if (hooks_.startTimers)
        hooks_.startTimers();
    OfferUnfinishedBulkRun();
}

void TNGlobal::AktivujNastaveni() {
    if (hooks_.setSettings)
        hooks_.setSettings(&ctx_.setup);
    ctx_.port.ShowWorkingShape();
    ctx_.port.SelectPage(kPages, "Message");
    FillGateBox();
    // The restored values keep the restored gate: the recipient change leaves it alone once.
    ctx_.g.suppressGateChange = true;
    RestoreComposeValues();
    FillSenderList(kSenderBox);
    // The geometry is not restored when the program was started by its start-up entry.
    if (hooks_.restoreGeometry && !Application().autorun)
        hooks_.restoreGeometry();
    // Once the window has its size, so the sidebar is not squeezed by the sign-in shape.
    toggles_->ApplyAll();
}

// ---- Window requests.

WindowRequestHooks TNGlobal::RequestHooks() {
    WindowRequestHooks requestHooks;
    requestHooks.refreshViews = [this] {
        // Clears the connection panel, then shows the credit and the active tab's status again.
        ctx_.port.SetStatusPanel(TNWindowPort::kConnectionTextPanel, "", "");
        ShowCredit();
        ctx_.port.SetStatusPanel(TNWindowPort::kStatusTextPanel, tabs_.ActiveStatus(), "");
    };
    requestHooks.rebuildContacts = [this] { FillContactsSidebar(); };
    requestHooks.closeWindow = hooks_.closeWindow;
    requestHooks.endSession = [this] { EndSessionRefused(); };
    return requestHooks;
}

std::int32_t TNGlobal::HandleWindowRequests() {
    // The storage-mode switch goes first, because ContinueEnding does nothing while a confirmed
    // switch is waiting.
    ContinuePortableSwitch();
    ContinueEnding();
    // The login's exchange posts its request code before its reply reaches the window thread:
    // the code is handled after the reply is applied, as when the window thread ran the exchange.
    if (loginPage_.LoginUnderWay())
        return 0;
    return HandleWindowRequest(ctx_, RequestHooks());
}

// ---- Status bar.

void TNGlobal::ShowCredit() {
    const TNGlobalState& g = ctx_.g;
    const std::int32_t credit = g.credit;
    // With no unlimited messages, a credit of zero or less shows a prompt to top up and a positive
    // credit shows the amount. unlimitedMessages equal to 1 shows the unlimited text, and any
    // other value leaves the panel as it was.
    if (g.unlimitedMessages == 0 && credit <= 0) {
        ctx_.port.SetStatusPanel(TNWindowPort::kCreditPanel, "Kredit",
                                 Cz("Klikněte pro dobití kreditu a další informace").str());
    } else if (g.unlimitedMessages == 0) {
        ctx_.port.SetStatusPanel(TNWindowPort::kCreditPanel, Crowns(credit),
                                 Cz("Váš kredit pro odesílání placených SMS\nKlikněte pro dobití "
                                    "kreditu a další informace")
                                     .str());
    } else if (g.unlimitedMessages == 1) {
        ctx_.port.SetStatusPanel(TNWindowPort::kCreditPanel, Cz("Neomezené SMS").str(),
                                 Cz("Máte aktivovány neomezené SMS zdarma").str());
    }
    const std::int32_t smsManagerCredit = ctx_.setup.GetInt("SMSmanagerCredit");
    // A negative stored account credit shows the account's brand and a prompt to set the account
    // up. Zero or more shows the amount.
    if (smsManagerCredit < 0) {
        ctx_.port.SetStatusPanel(TNWindowPort::kAccountPanel, TNGates::kSmsManagerBrand,
                                 Cz("Klikněte pro nastavení účtu SMSmanager.cz").str());
    } else {
        ctx_.port.SetStatusPanel(TNWindowPort::kAccountPanel, Crowns(smsManagerCredit),
                                 Cz("Kredit pro placené SMS přes bránu SMSmanager.cz\nKlikněte "
                                    "pro nastavení účtu")
                                     .str());
    }
}

void TNGlobal::ShowVersion() {
    ctx_.port.SetStatusPanel(TNWindowPort::kVersionPanel, Application().versionText, "");
}

void TNGlobal::UpdateCounter() {
    SetTabStatus(kComposeTab, TNOdesilanaZprava::UpdateCounter(ctx_).str());
}

// ---- Tabs.

void TNGlobal::SetTabStatus(int index, const std::string& text) {
    // The status panel is written only when tabs_.SetStatus returns true.
    if (tabs_.SetStatus(index, text))
        ctx_.port.SetStatusPanel(TNWindowPort::kStatusTextPanel, text, "");
}

void TNGlobal::SelectTab(int index) {
    tabs_.Select(index);
    // The page follows the index that tabs_ reports as active after Select, not the index that was
    // passed in.
    const int active = tabs_.activeIndex();
    // The compose tab's page name is none of the notebook's pages: nothing changes there.
    if (tabs_.IsIndex(active) && !tabs_[active].pageName.empty())
        ctx_.port.SelectPage(kPages, tabs_[active].pageName);
    ctx_.port.SetStatusPanel(TNWindowPort::kStatusTextPanel, tabs_.ActiveStatus(), "");
}

// ---- Compose page and sidebar.

// The synchronisation changes contacts only under their lock, so the list is built under it
// instead of waiting for a synchronisation to end (which could stall against the worker).
void TNGlobal::FillContactsSidebar() {
    std::vector<std::string> names;
    {
        // The names are copied under the lock, and the port is updated only after the lock is
        // released. A visible index that is no contact still gets an entry, so rows stay aligned
        // with VisibleAt.
        auto lock = ctx_.contacts.lock();
        TNKontakty& contacts = ctx_.contacts;
        contacts.BuildVisible(contacts.sortColumn, contacts.sortDescending);
        for (const int index : contacts.visible())
            names.push_back(contacts.IsIndex(index) ? contacts[index].fullName.str()
                                                    : Cz("CHYBA APLIKACE!").str());
    }
    // The old selected row is kept only if it still exists: row 5 with three names becomes -1.
    const int selected = ctx_.port.Selection(kContactList);
    ctx_.port.SetItems(kContactList, names);
    const std::string header = "Kontakty (" + std::to_string(names.size()) + ")";
    ctx_.port.SetText("labelKontakty", header);
    ctx_.port.SetText("labelKontaktyStin", header);
    ctx_.port.SetSelection(kContactList, selected < static_cast<int>(names.size()) ? selected : -1);
    // Recomputes mainSelection from the row now shown.
    VyberRychlyKontakt();
}

void TNGlobal::SetRecipientFromContact(int index) {
    // A page's choice that outlived its session (the service signed the user out under it).
    if (!session_.active())
        return;
    // Leaving import mode first means GateChanged below settles on the service's gate rather than
    // an import gate.
    LeaveImportMode();
    ctx_.port.SetEnabled(kRecipientName, true);
    std::string number;
    std::int32_t gateId = -1;
    {
        auto lock = ctx_.contacts.lock();
        if (ctx_.contacts.IsIndex(index)) {
            number = ctx_.contacts[index].phone().str();
            gateId = ctx_.contacts[index].gateId();
        }
    }
    ctx_.port.SetText(kRecipientBox, number);
    // Index -1, or a contact without a gate, selects the first entry of the gate box; GateChanged
    // below then settles the gate.
    if (gateId < 0)
        ctx_.port.SetSelection(kGateBox, 0);
    else
        SelectGate(gateId);
    RecipientChanged();
    GateChanged();
    // A negative index also clears the list's selection.
    if (index <= -1)
        ClearContactSelection();
}

void TNGlobal::ClearContactSelection() {
    ctx_.port.SetSelection(kContactList, -1);
    VyberRychlyKontakt();
}

TNGlobal::RecipientLink TNGlobal::RecipientChanged() {
    TNGlobalState& g = ctx_.g;
    RecipientLink link;
    const std::string number = ctx_.port.Text(kRecipientBox);
    std::string name;
    bool gateChosen = false;
    // An empty box finds no contact, so the link then reads as a new contact.
    if (!number.empty()) {
        int found = -1;
        std::int32_t gateId = 0;
        {
            auto lock = ctx_.contacts.lock();
            found = ctx_.contacts.FindByPhone(TNString(number));
            if (found >= 0) {
                name = ctx_.contacts[found].fullName.str();
                gateId = ctx_.contacts[found].gateId();
            }
        }
        if (found < 0) {
            ctx_.port.SetEnabled(kEditRecipientItem, false);
            name = Cz("Uložit").str();
            link.hint = Cz("Uložit do adresáře kontaktů").str();
        } else {
            link.hint = Cz("Upravit tento kontakt").str();
            link.contactIndex = found;
            ctx_.port.SetEnabled(kEditRecipientItem, true);
            // Only a contact's positive gate id counts as a chosen gate. Otherwise the gate is
            // chosen for the number below.
            gateChosen = gateId > 0;
            // suppressGateChange keeps the restored gate for this one call. It is cleared further
            // down whatever happened.
            if (!g.suppressGateChange)
                SelectGate(gateId);
        }
    }
    if (!gateChosen && !g.suppressGateChange)
        ChooseGateForNumber(number, kGateBox);
    GateChanged();
    // A contact found by its number shows as its name in brackets, an unknown number as the "save"
    // text in brackets, and an empty box as the new-contact text.
    link.text = name.empty() ? Cz("[Nový kontakt]").str() : "[" + name + "]";
    UpdateSendControls();
    ctx_.port.SetVisible(kSentBand, false);
    g.suppressGateChange = false;
    // The link's contact index is remembered for RecipientNameClicked.
    recipientContact_ = link.contactIndex;
    if (hooks_.showRecipientLink)
        hooks_.showRecipientLink(link);
    return link;
}

void TNGlobal::GateChanged() {
    TNGlobalState& g = ctx_.g;
    // Only the SMSmanager gates send to a list of imported numbers; everything else goes through
    // the service's gate.
    const std::int32_t gate = SelectedGate();
    if (ImportMode() && !TNGates::SendsToImportedNumbers(gate))
        SelectGate(TNGates::kSmsManagerCheap);
    else if (!ImportMode() && gate != TNGates::kServiceGate)
        SelectGate(TNGates::kServiceGate);
    // The segment and single-message lengths are fixed at 160, and the text is capped at three
    // segments (480). The box itself accepts 482 characters.
    g.segmentLength = 160;
    g.singleMessageLength = 160;
    g.maxTextLength = 3 * 160;
    ctx_.port.SetMaxLength(kTextBox, g.maxTextLength + 2);
    UpdateCounter();
    ctx_.port.SetText("labelMessageTitle", Cz("Psát zprávu").str());
    ctx_.port.SetText("labelMessageTitleS", Cz("Psát zprávu").str());
    ctx_.port.SetVisible(kSentBand, false);
    FillSenderList(kSenderBox);
    ShowCredit();
}

void TNGlobal::TextChanged() {
    UpdateSendControls();
    UpdateCounter();
    ctx_.port.SetVisible(kSentBand, false);
}

void TNGlobal::SenderChanged() {
    const int selected = ctx_.port.Selection(kSenderBox);
    // The sender choice is stored under a key that depends on the gate. Gates other than the two
    // named below use the default key.
    const char* key = "SmsUcet_NastaveniOdesilatele";
    switch (SelectedGate()) {
    case TNGates::kVodafoneFree:
        key = "VodafoneSenderID";
        break;
    case TNGates::kSmsManagerQuality:
        key = "SMSmanagerSenderID";
        break;
    default:
        break;
    }
    ctx_.setup.SetInt(key, selected, TNSetupItem::kSmallInt);
}

void TNGlobal::UpdateSendControls() {
    // Sending is enabled when imported numbers are loaded, or when both the text and the recipient
    // are filled in.
    const bool enabled = ctx_.import.count() > 0 || (!ctx_.port.Text(kTextBox).empty() &&
                                                     !ctx_.port.Text(kRecipientBox).empty());
    for (const char* control : kSendControls)
        ctx_.port.SetEnabled(control, enabled);
}

void TNGlobal::RestoreComposeValues() {
    // The restored values reach the boxes without recomputing the link.
    // DokonciInicializaciProgramu calls RecipientChanged after AktivujNastaveni.
    ctx_.port.SetText(kRecipientBox, ctx_.setup.GetText("Prijemce"));
    SelectGate(ctx_.setup.GetInt("Brana"));
    ctx_.port.SetText(kTextBox, ctx_.setup.GetText("TextZpravy"));
}

void TNGlobal::RecipientLeft() {
    const std::string typed = ctx_.port.Text(kRecipientBox);
    const std::string cleaned = TNOdesilanaZprava::CleanTypedRecipient(typed).str();
    // Nothing changes when cleaning leaves the text as typed, so the link is not recomputed
    // needlessly.
    if (cleaned == typed)
        return;
    ctx_.port.SetText(kRecipientBox, cleaned);
    RecipientChanged();
}

void TNGlobal::RecipientNameClicked() {
    const int shown = recipientContact_;
    bool known = false;
    {
        auto lock = ctx_.contacts.lock();
        // The shown contact is checked under the lock, and the dialog opens only after the lock is
        // released.
        known = ctx_.contacts.IsIndex(shown);
    }
    if (known) {
        OpenDialog("NovyKontakt", shown);
    } else {
        // A new contact is made from the typed number only when the list has room for it.
        if (!RoomForAnotherContact())
            return;
        OpenDialog("NovyKontakt", kNewContactFromRecipient);
    }
    // The sidebar is rebuilt through a window request. The link is recomputed at once, because the
    // number may now belong to a contact.
    PostWindowRequest(ctx_, kRequestRebuildContacts);
    RecipientChanged();
    ctx_.port.SetFocus(kTextBox);
}

void TNGlobal::WindowActivated() {
    // Runs only while someone is signed in. The gate box is refilled and the previous gate
    // selected again by its id, so the choice stays even if its position moves.
    if (ctx_.g.loggedIn != 1)
        return;
    const std::int32_t gate = SelectedGate();
    FillGateBox();
    SelectGate(gate);
}

void TNGlobal::SidebarWidthChanged(int width) {
    // The width is stored only while someone is signed in, and never below 30: a width of 12 is
    // stored as 30.
    if (ctx_.g.loggedIn == 1)
        ctx_.setup.SetInt("SirkaSidebaru", std::max(width, kNarrowestSidebar), TNSetupItem::kInt16);
}

// Whatever the number, the service's own gate: the only one offered.
void TNGlobal::ChooseGateForNumber(const std::string& /*number*/, const char* gateBox) {
    ctx_.port.SetSelection(gateBox, ctx_.gates.PositionOf(TNGates::kServiceGate));
}

void TNGlobal::FillSenderList(const char* box) {
    TNSetup& setup = ctx_.setup;
    ctx_.port.SetEnabled(box, true);
    const auto senderEntry = [&setup](const char* key, const char* unset) {
        const std::string sender = setup.GetText(key);
        // An empty sender shows the text for an unset sender; a set one shows as "1) " followed by
        // the sender.
        return sender.empty() ? Cz(unset).str() : "1) " + sender;
    };
    switch (SelectedGate()) {
    case TNGates::kVodafoneFree:
        ctx_.port.SetItems(box, {senderEntry("VodafoneSender", "1) NENASTAVENO")});
        ctx_.port.SetSelection(box, setup.GetInt("VodafoneSenderID"));
        break;
    case TNGates::kSmsManagerQuality:
        ctx_.port.SetItems(box, {Cz("Nezasílat příjemci").str(),
                                 senderEntry("SMSmanagerSender", "1) NEAUTORIZOVÁNO")});
        ctx_.port.SetSelection(box, setup.GetInt("SMSmanagerSenderID"));
        break;
    default:
        // Other gates have no sender list, only one disabled entry.
        ctx_.port.SetItems(box, {Cz("Není podporováno").str()});
        ctx_.port.SetSelection(box, 0);
        ctx_.port.SetEnabled(box, false);
        break;
    }
}

void TNGlobal::NewMessage(bool clearRecipient) {
    if (clearRecipient) {
        // Clearing leaves import mode first and then empties the recipient and the gate choice.
        LeaveImportMode();
        SetRecipientFromContact(-1);
    }
    TNOdesilanaZprava::StartNewText(ctx_);
    TextChanged();
    // A new message begins with its recipient.
    if (clearRecipient)
        ctx_.port.SetFocus(kRecipientBox);
}

void TNGlobal::UlozHodnotyNastaveni(bool withGeometry) {
    TNSetup& setup = ctx_.setup;
    // The geometry is stored only when asked and when the window provides the hook;
    // StoreDialogSettings passes false.
    if (withGeometry && hooks_.storeGeometry)
        hooks_.storeGeometry();
    setup.SetInt("TrideniKontaktu", ctx_.contacts.sortColumn, TNSetupItem::kBool);
    setup.SetInt("TriditKontaktySestupne", ctx_.contacts.sortDescending ? 1 : 0,
                 TNSetupItem::kBool);
    // The count of imported numbers is no recipient to come back to.
    setup.SetText("Prijemce", ImportMode() ? std::string() : ctx_.port.Text(kRecipientBox),
                  TNSetupItem::kText8);
    // The gate is stored by its id, not by its position in the box, so RestoreComposeValues finds
    // it again through SelectGate.
    setup.SetInt("Brana", SelectedGate(), TNSetupItem::kInt16);
    setup.SetText("TextZpravy", ctx_.port.Text(kTextBox), TNSetupItem::kText16);
    // This key is written empty on every save.
    setup.SetText("SmsUcet_Pass", "", TNSetupItem::kText8);
}

bool TNGlobal::StoreAll(bool closing) {
    if (closing) {
        // The program ends: an exchange or a send under way ends now rather than at its time-out,
        // so the wait for it below is short.
        ctx_.g.workerStop = true;
        net::AbortTransfers();
        // A sign-in under way is given up: its transfer ends at once rather than at the next
        // report of its progress, so that the wait below is for nothing.
        loginPage_.AbandonLogin();
        // A switch the user confirmed is done before the program ends, without its report.
        if (portableSwitch_ && !portableSwitchCompleting_) {
            // Waits for the worker's exchange before the stores are written in the new mode.
            WaitForRunningExchange(ctx_.g);
            portable_mode::Complete(ctx_, *portableSwitch_, false);
            portableSwitch_.reset();
        }
    }
    // A session still ending is stored as its ending would have stored it.
    if (session_.state() == TNSession::State::Ending) {
        WaitForRunningExchange(ctx_.g);
        UlozHodnotyNastaveni(true);
        session_.Save();
        return true;
    }
    // Otherwise the shared StoreAll stores everything, taking this object's values and hiding the
    // info bar through the callback.
    return ::StoreAll(ctx_, [this] {
        UlozHodnotyNastaveni(true);
        if (hooks_.hideInfoBar)
            hooks_.hideInfoBar();
    });
}

void TNGlobal::StoreDialogSettings() {
    // While signed in, the window's values and the settings are saved to this user's settings
    // file; otherwise only the proxy choice is kept for the next sign-in. The users file is saved
    // in both cases.
    if (session_.active()) {
        UlozHodnotyNastaveni(false);
        ctx_.setup.Save(ctx_.dirs.settingsFile());
    } else {
        session_.KeepProxyForNextSignIn();
    }
    ctx_.users.Save(ctx_.dirs.UsersFilePath());
}

// ---- Contact actions.

int TNGlobal::VyberRychlyKontakt() {
    const int row = ctx_.port.Selection(kContactList);
    int selected = -1;
    {
        auto lock = ctx_.contacts.lock();
        // The row maps to a contact index through the visible list, or to -1 when there is none.
        // mainSelection is updated under the same lock.
        selected = ctx_.contacts.VisibleAt(row);
        ctx_.contacts.mainSelection = selected;
    }
    if (hooks_.enableContactActions)
        hooks_.enableContactActions(selected >= 0);
    return selected;
}

void TNGlobal::SetSelectedAsRecipient() {
    SetRecipientFromContact(VyberRychlyKontakt());
}

void TNGlobal::OpenAddressBook() {
    OpenDialog("AdresarKontaktu", 0);
    PostWindowRequest(ctx_, kRequestRebuildContacts);
}

void TNGlobal::NewContact() {
    if (!RoomForAnotherContact())
        return;
    OpenDialog("NovyKontakt", kNewContact);
    PostWindowRequest(ctx_, kRequestRebuildContacts);
}

void TNGlobal::OpenSelectedOrNewContact() {
    // With no contact selected a new one is made; otherwise the selected one is edited.
    if (VyberRychlyKontakt() < 0)
        NewContact();
    else
        EditSelectedContact();
}

void TNGlobal::EditSelectedContact() {
    const int selected = SelectedContactFor("úpravě");
    if (selected < 0)
        return;
    OpenDialog("NovyKontakt", selected);
    PostWindowRequest(ctx_, kRequestRebuildContacts);
}

void TNGlobal::DeleteSelectedContact() {
    const int selected = SelectedContactFor("vymazání");
    if (selected < 0)
        return;
    DeleteContact(selected);
    PostWindowRequest(ctx_, kRequestRebuildContacts);
}

int TNGlobal::SelectedContactFor(const char* action) {
    const int selected = VyberRychlyKontakt();
    // The action word is inserted into the message shown when nothing is selected. The -1 is still
    // returned, so callers stop.
    if (selected < 0)
        platform::ShowMessage(
            {Cz("Vyberte kontakt").str(),
             Cz("Není vybrán žádný kontakt k ").str() + Cz(action).str() +
                 Cz("!\nKliknutím v okně Kontakty vyberte kontakt a akci opakujte.").str(),
             platform::MessageIcon::None, platform::MessageButtons::Ok});
    return selected;
}

void TNGlobal::DeleteContact(int index) {
    std::string name;
    {
        auto lock = ctx_.contacts.lock();
        // The name is read under the lock, the lock is released for the question, and the deletion
        // is taken under a new lock. A false from MarkForDeletion ends the deletion there.
        if (!ctx_.contacts.IsIndex(index))
            return;
        name = ctx_.contacts[index].fullName.str();
    }
    const platform::MessageAnswer answer =
        platform::ShowMessage({Cz("Vymazání kontaktu").str(),
                               Cz("Opravdu si přejete vymazat kontakt ").str() + name + "?",
                               platform::MessageIcon::Question, platform::MessageButtons::YesNo});
    if (answer != platform::MessageAnswer::Yes)
        return;
    {
        auto lock = ctx_.contacts.lock();
        if (!ctx_.contacts.MarkForDeletion(index))
            return;
    }
    // The deletion is only marked here, and a synchronisation is requested to carry it out. The
    // sidebar is rebuilt through a window request.
    ctx_.g.syncRequested = true;
    PostWindowRequest(ctx_, kRequestRebuildContacts);
}

void TNGlobal::SyncAllContacts() {
    {
        auto lock = ctx_.contacts.lock();
        // Every contact is marked as modified, so the next synchronisation sends them all.
        ctx_.contacts.MarkAllModified();
    }
    ctx_.g.syncRequested = true;
}

// ---- Sending.

bool TNGlobal::Send() {
    // A session that is ending takes no new message: the ending waits for what is in flight.
    if (!session_.active())
        return false;
    // The exchange a storage-mode switch ended is no reason to end the message sent after it.
    if (portableSwitch_)
        AllowAbortedTransfers();
    // Returns the send command's own result.
    return sending_->Send();
}

void TNGlobal::CancelSending() {
    sending_->Cancel();
}

void TNGlobal::ClockTick() {
    sending_->ClockTick();
}

// ---- Helpers.

int TNGlobal::SelectedGate() {
    // Maps the box position to a gate id; SelectGate maps the id back to a position.
    return ctx_.gates.GateIdAt(ctx_.port.Selection(kGateBox));
}

void TNGlobal::SelectGate(std::int32_t gateId) {
    ctx_.port.SetSelection(kGateBox, ctx_.gates.PositionOf(gateId));
}

void TNGlobal::FillGateBox() {
    TNStringList entries;
    ctx_.gates.FillBox(entries);
    std::vector<std::string> items;
    for (int i = 0; i < entries.count(); ++i)
        items.push_back(entries[i].str());
    ctx_.port.SetItems(kGateBox, items);
}

void TNGlobal::OpenDialog(const char* page, int item) {
    // Without the window's hook, nothing opens.
    if (hooks_.openDialog)
        hooks_.openDialog(page, item);
}

bool TNGlobal::RoomForAnotherContact() {
    bool room = false;
    {
        auto lock = ctx_.contacts.lock();
        room = ctx_.contacts.HasRoom();
    }
    // The message box is shown only after the lock has been released.
    if (!room)
        platform::ShowMessage({TNKontakty::CapacityCaption().str(),
                               TNKontakty::CapacityMessage().str(),
                               platform::MessageIcon::Information, platform::MessageButtons::Ok});
    return room;
}
