// The controller's "Soubor" commands that act on files: the import of numbers for bulk sending
// (import mode on the compose page) and the switch of the storage mode.
#include "app/TNGlobal.h"

#include "addressbook/TNGates.h"
#include "addressbook/TNImport.h"
#include "app/BulkImport.h"
#include "app/GlobalObjects.h"
#include "app/PortableSwitch.h"
#include "net/TNContext.h"
#include "net/TNWindowPort.h"
#include "platform/Messages.h"
#include "sending/TNOdesilanaZprava.h"

namespace {

constexpr const char* kRecipientBox = TNOdesilanaZprava::kRecipientBox;

} // namespace

bool TNGlobal::MayImport() const {
    // The worker reads the list while it sends.
    return !objects_.message.IsPending();
}

bool TNGlobal::ImportNumbers(const std::filesystem::path& file) {
    if (!MayImport())
        return false;
    ctx_.port.SetBusyCursor(true);
    const bulk_import::Outcome outcome = bulk_import::ReadFile(ctx_, file);
    ctx_.port.SetBusyCursor(false);
    if (!outcome.imported)
        return false;
    ShowImportedRecipients();
    OfferImportGates(true);
    UpdateSendControls();
    platform::ShowMessage({TNImport::Caption().str(), bulk_import::SuccessMessage(outcome).str(),
                           platform::MessageIcon::Information, platform::MessageButtons::Ok});
    return true;
}

bool TNGlobal::ImportMode() const {
    return ctx_.import.count() > 0;
}

void TNGlobal::LeaveImportMode() {
    // Not under the worker's feet: the list stays until the run is over.
    if (objects_.message.IsPending())
        return;
    const bool wasOn = ImportMode();
    ctx_.import.Clear();
    ctx_.port.SetEnabled(kRecipientBox, true);
    ctx_.port.SetEnabled(kRecipientName, true);
    if (wasOn)
        OfferImportGates(false);
}

void TNGlobal::ShowImportedRecipients() {
    // The box names the count of numbers; no contact's name stays beside it.
    ctx_.port.SetEnabled(kRecipientBox, false);
    ctx_.port.SetEnabled(kRecipientName, false);
    ctx_.port.SetText(kRecipientBox, bulk_import::RecipientCaption(ctx_.import.count()).str());
    recipientContact_ = -2;
    if (hooks_.showRecipientLink)
        hooks_.showRecipientLink({});
}

void TNGlobal::OfferImportGates(bool offered) {
    ctx_.gates.OfferSmsManagerGates(offered);
    FillGateBox();
    SelectGate(offered ? TNGates::kSmsManagerCheap : TNGates::kServiceGate);
    GateChanged();
}

bool TNGlobal::SwitchPortableMode() {
    if (portableSwitch_)
        return false;
    portableSwitch_ = portable_mode::Confirm(ctx_);
    if (!portableSwitch_)
        return false;
    // The user is moving the data: an exchange under way ends now rather than at its time-out.
    // A message that waits to go after it is not ended with it.
    if (ctx_.g.exchangeRunning && !objects_.message.IsPending())
        AbortTransfersInFlight();
    ContinuePortableSwitch();
    return true;
}

bool TNGlobal::ContinuePortableSwitch() {
    // A background exchange writes the stores too: the paths move once none is under way.
    if (!portableSwitch_ || portableSwitchCompleting_ || ctx_.g.exchangeRunning)
        return false;
    AllowAbortedTransfers();
    portableSwitchCompleting_ = true;
    portable_mode::Complete(ctx_, *portableSwitch_, true);
    portableSwitchCompleting_ = false;
    portableSwitch_.reset();
    return true;
}
