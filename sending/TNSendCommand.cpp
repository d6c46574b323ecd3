#include "sending/TNSendCommand.h"

#include "addressbook/TNArchiv.h"
#include "addressbook/TNGates.h"
#include "core/Win1250.h"
#include "net/TNContext.h"
#include "net/TNServiceApi.h"
#include "net/TNWindowPort.h"
#include "platform/Messages.h"
#include "sending/TNOdesilanaZprava.h"
#include "sending/TNSMSmanager.h"
#include "storage/TNSetup.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace {

// Sound requests of the sound thread.
constexpr int kSoundSent = 1;
constexpr int kSoundFailed = 2;
constexpr int kSoundHandedOver = 3;

constexpr const char* kRecipientLabel = "label1Prijemce";
constexpr const char* kGateLabel = "label1Brana";
constexpr const char* kCancelButton = "btn1ZrusitOdesilaniSMS";
constexpr const char* kBackBar = "p1Tlacitka";
constexpr const char* kBackButton = "btn1Zpet";
// The line beside "Zpět" says what became of the message.
constexpr const char* kOutcomeLine = "label1Info";
constexpr const char* kNotSentLine = "SMS nebyla odeslána, archivována ani vymazána.";
constexpr const char* kPartlySentArchivedLine =
    "SMS byla odeslána jen části příjemců a archivována, text nebyl vymazán.";
constexpr const char* kPartlySentLine = "SMS byla odeslána jen části příjemců, text nebyl vymazán.";
// The countdown's first tick comes at once, shows the confirmation page and counts from 2.
constexpr int kCountdownFirstTickMs = 1;
constexpr int kCountdownSeconds = 2;

void Tell(const char* titleUtf8, const char* textUtf8, platform::MessageIcon icon) {
    platform::ShowMessage(
        {Cz(titleUtf8).str(), Cz(textUtf8).str(), icon, platform::MessageButtons::Ok});
}

void Run(const std::function<void()>& hook) {
    if (hook)
        hook();
}

} // namespace

TNSendCommand::TNSendCommand(TNContext& ctx, TNOdesilanaZprava& zprava, Hooks hooks, Clock clock)
    : ctx_(ctx), zprava_(zprava), hooks_(std::move(hooks)), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] { return static_cast<std::int32_t>(std::time(nullptr)); };
    zprava_.SetClock(clock_);
}

TNSendCommand::~TNSendCommand() {
    StopWorker();
}

std::int32_t TNSendCommand::Now() const {
    return clock_();
}

void TNSendCommand::StartWorker() {
    std::lock_guard lock(workerMutex_);
    if (worker_)
        return;
    worker_ = NewWorker();
}

std::unique_ptr<TOnline> TNSendCommand::NewWorker() {
    return std::make_unique<TOnline>(ctx_, *this,
                                     TOnline::Hooks{hooks_.openDialogs, hooks_.idleUpdateCheck});
}

void TNSendCommand::StopWorker() {
    std::lock_guard lock(workerMutex_);
    if (worker_)
        worker_->Stop();
}

bool TNSendCommand::workerRunning() const {
    std::lock_guard lock(workerMutex_);
    return worker_ && !worker_->finished();
}

void TNSendCommand::WakeWorker() {
    std::lock_guard lock(workerMutex_);
    if (worker_)
        worker_->Wake();
}

bool TNSendCommand::Send() {
    Run(hooks_.refreshCompose);
    const TNString typed(ctx_.port.Text(TNOdesilanaZprava::kTextBox));
    if (typed.length() == 0) {
        Tell("Chyba", "Zprávu nelze odeslat, protože není zadán text zprávy!",
             platform::MessageIcon::Error);
        return false;
    }
    const TNGlobalState& g = ctx_.g;
    const std::int64_t price =
        std::int64_t{TNOdesilanaZprava::MessageCount(typed.length(), g)} * g.messagePrice;
    if (g.unlimitedMessages == 0 && g.credit < price) {
        ctx_.port.OpenDialogPage("Kredit");
        return false;
    }

    // A cancelled client may still be waiting for its reply; its message is not rebuilt under it.
    std::unique_lock handOver(handOver_, std::try_to_lock);
    if (!handOver.owns_lock())
        return false;
    if (!zprava_.Build(ctx_))
        return false;

    ctx_.port.RequestSound(kSoundHandedOver);
    ctx_.port.StopTimer(kCountdownTimer);
    ctx_.port.SetText(kRecipientLabel, zprava_.RecipientCaption().str());
    ctx_.port.SetText(kGateLabel,
                      ctx_.gates.NameAt(ctx_.port.Selection(TNOdesilanaZprava::kGateBox)).str());
    ctx_.port.SelectPage(kPages, "PrubehOdesilani");
    senderSession_ = ctx_.g.session.load();
    // Last: from here on the worker may read the message.
    zprava_.SetPending(true);
    handOver.unlock();
    WakeWorker();
    return true;
}

void TNSendCommand::Cancel() {
    zprava_.AddProgressLine(ctx_, Cz("Zadávám příkaz pro ukončení odesílání..."));
    zprava_.SetPending(false);
}

bool TNSendCommand::InFlight() {
    if (zprava_.IsPending())
        return true;
    // The worker holds the hand-over lock for a whole dispatch.
    std::unique_lock handOver(handOver_, std::try_to_lock);
    return !handOver.owns_lock();
}

bool TNSendCommand::SenderSessionCurrent() const {
    return senderSession_ == ctx_.g.session;
}

void TNSendCommand::PostSend(std::int32_t result) {
    zprava_.SetPending(false);
    if (!SenderSessionCurrent()) {
        // Its session has ended: nothing of it reaches whoever is signed in now.
        ctx_.g.restartResend = false;
        return;
    }
    // The numbers of a bulk run that went are recorded whatever became of the others.
    if (zprava_.bulk.sent > 0 && zprava_.archiveAfterSend && result != SendResult::kSent)
        ArchiveSentMessage();
    if (result == SendResult::kPartlySent)
        EndPartlySentRun();
    else if (result == SendResult::kSent) {
        if (zprava_.archiveAfterSend)
            ArchiveSentMessage();
        if (zprava_.clearTextAfterSend)
            TNOdesilanaZprava::StartNewText(ctx_);
        // Clearing the recipient is the controller's work on the compose page's state.
        if (zprava_.clearNumberAfterSend && hooks_.clearRecipient)
            ctx_.port.RunOnWindowThread(hooks_.clearRecipient);
        ctx_.port.RequestSound(kSoundSent);
        ctx_.port.SetVisible(kSentBand, true);
        ctx_.port.StartTimer(kCountdownTimer, kCountdownFirstTickMs, kCountdownSeconds);
        // Credit and contacts follow right after a send.
        ctx_.g.syncRequested = true;
    } else if (result != SendResult::kNoOutcome) {
        ShowFailedSend(kNotSentLine);
        if (result == SendResult::kCancelled)
            zprava_.AddProgressLine(ctx_, Cz("Přerušeno uživatelem."));
    }
    ctx_.g.restartResend = false;
}

void TNSendCommand::ShowFailedSend(const char* outcome) {
    ctx_.port.SetText(kOutcomeLine, Cz(outcome).str());
    ctx_.port.RequestSound(kSoundFailed);
    ctx_.port.SetEnabled(kCancelButton, false);
    ctx_.port.SetVisible(kBackBar, true);
    ctx_.port.SetFocus(kBackButton);
}

void TNSendCommand::EndPartlySentRun() {
    // The progress page stays with its lines, the text stays for the numbers in the file, and the
    // list goes: sending it again would repeat the message to every number that has it.
    ShowFailedSend(zprava_.archiveAfterSend ? kPartlySentArchivedLine : kPartlySentLine);
    if (hooks_.clearRecipient)
        ctx_.port.RunOnWindowThread(hooks_.clearRecipient);
    platform::ShowMessage({Cz("Hromadné odeslání").str(),
                           TNSMSmanager::BulkSummary(zprava_.bulk).str(),
                           platform::MessageIcon::Warning, platform::MessageButtons::Ok});
}

void TNSendCommand::ArchiveSentMessage() {
    // A bulk run is one entry, named by its counts, whatever numbers it went to.
    const TNBulkCounts& bulk = zprava_.bulk;
    const std::int32_t withoutPrefix = bulk.bulk() ? 1 : zprava_.prefixIndex;
    const TNString number = bulk.bulk() ? TNString() : zprava_.number;
    const TNString name = bulk.bulk() ? TNSMSmanager::BulkArchiveName(bulk) : zprava_.recipientName;
    bool stored = false;
    {
        TNArchiv& archive = ctx_.archive;
        const auto lock = archive.lock();
        stored = archive.AddSent(withoutPrefix, number, zprava_.text, name, zprava_.gateId);
    }
    if (!stored)
        Tell("Chyba archívu", "Odeslanou SMS se nepodařilo uložit do archívu!",
             platform::MessageIcon::None);
}

void TNSendCommand::ClockTick() {
    TNGlobalState& g = ctx_.g;
    const std::int32_t now = Now();
    CountStall(now);
    if (g.workerCrashed)
        ReplaceCrashedWorker();
    if (zprava_.IsPending() && zprava_.stallSeconds >= kStallTicks && !zprava_.stallNoticeShown)
        HandleStall();
    if (g.creditChanged.exchange(false)) {
        Run(hooks_.showCredit);
        ShowConnectionState(ctx_, 1);
    }
    ShowPopupNotice(now);
}

void TNSendCommand::CountStall(std::int32_t now) {
    if (zprava_.IsPending() && std::int64_t{zprava_.lastActivity} + kQuietSeconds < now)
        ++zprava_.stallSeconds;
}

void TNSendCommand::ReplaceCrashedWorker() {
    std::lock_guard lock(workerMutex_);
    ctx_.g.workerCrashed = false;
    if (worker_)
        worker_->Join(); // it has left its loop already
    worker_ = NewWorker();
}

void TNSendCommand::HandleStall() {
    TNGlobalState& g = ctx_.g;
    if (ctx_.setup.GetBool("PovolitAutomatickyRestart3")) {
        // The new instance restores the compose values and sends the message again; the window
        // stores them and the settings on its way out.
        g.workerStop = true;
        g.exitRequested = true;
        ctx_.port.RestartProgram("restart");
        return;
    }
    zprava_.stallNoticeShown = true;
    Tell("Pravděpodobné selhání aplikace!",
         "Vážený uživateli!\nProces odesílání již dlouhou dobu neohlásil žádnou aktivitu. Je "
         "tedy možné, že došlo k závažné chybě v a je zapotřebí program restartovat.\nNeodeslaná "
         "zpráva zůstane zachována.\nNyní prosíme program ukončete z menu Soubor - Konec a znovu "
         "jej pusťte. Pak SMS odešlete znovu.\nPokud se bude toto selhání opakovat, kontaktujte "
         "nás.\nZa chybu se velice omlouváme.",
         platform::MessageIcon::None);
    zprava_.stallSeconds = 0;
    zprava_.stallNoticeShown = false;
}

void TNSendCommand::ShowPopupNotice(std::int32_t now) {
    TNGlobalState& g = ctx_.g;
    const TNString link = g.popupLink.Get();
    const std::uint32_t session = g.session;
    // Nobody's notice shows while nobody is signed in.
    if (g.popupShowing || link.length() == 0 || g.loggedIn != 1)
        return;
    const std::int32_t shownAt = g.popupShownAt;
    if (shownAt != 0 && std::int64_t{now} - shownAt <= kPopupRepeatSeconds)
        return;
    g.popupShowing = true;
    g.popupShownAt = now;
    ctx_.port.ShowApplication();
    if (hooks_.pauseBeforeNotice)
        hooks_.pauseBeforeNotice();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::ShowMessage({g.popupTitle.Get().str(), g.popupText.Get().str(),
                           platform::MessageIcon::None, platform::MessageButtons::Ok});
    // A session that ended while the notice was up signs nobody in to the web.
    if (g.session == session)
        OpenSignOnLink(ctx_, link.view());
    g.popupShowing = false;
}
