// A bulk run cut short by a crash or a restart, offered again at the next start or sign-in.
#include "app/BulkImport.h"
#include "app/TNGlobal.h"

#include "addressbook/TNImport.h"
#include "core/Win1250.h"
#include "net/TNContext.h"
#include "net/TNWindowPort.h"
#include "platform/Messages.h"
#include "sending/BulkJournal.h"
#include "sending/TNOdesilanaZprava.h"
#include "sending/TNSMSmanager.h"
#include "storage/TNDirs.h"

#include <optional>
#include <string>

namespace {

using Mark = BulkJournal::Mark;

TNString Question(const BulkJournal::Run& run) {
    return Cz("Hromadné odeslání bylo přerušeno: odesláno " +
              std::to_string(run.Count(Mark::Sent)) + " z " + std::to_string(run.numbers.size()) +
              ", neodesláno " + std::to_string(run.Count(Mark::Failed)) + ", nejisté " +
              std::to_string(run.Count(Mark::Uncertain)) + ". Pokračovat?");
}

// Declined: the numbers the run did not reach are filed as at the end of a run, the uncertain ones
// apart, and the user is told where; only then is the run closed, so a crash in between offers it
// again rather than losing the numbers.
void Decline(const std::filesystem::path& journal, const BulkJournal::Run& run,
             const TNDirs& dirs) {
    const TNBulkCounts left = TNSMSmanager::FileLeftOver(run, dirs);
    BulkJournal::Close(journal);
    if (left.unsent > 0 || left.uncertain > 0)
        platform::ShowMessage({Cz("Hromadné odeslání").str(), TNSMSmanager::BulkSummary(left).str(),
                               platform::MessageIcon::Information, platform::MessageButtons::Ok});
}

} // namespace

void TNGlobal::OfferUnfinishedBulkRun() {
    const std::filesystem::path path =
        BulkJournal::PathBeside(TNSMSmanager::UnsentFilePath(ctx_.dirs));
    const std::optional<BulkJournal::Run> run = BulkJournal::Read(path);
    if (!run || run->finished || run->user != ctx_.dirs.userKey() || !MayImport())
        return;
    // The run is taken up from its journal, not by sending the compose page's message again.
    ctx_.g.restartResend = false;
    const platform::MessageAnswer answer =
        platform::ShowMessage({Cz("Hromadné odeslání").str(), Question(*run).str(),
                               platform::MessageIcon::Question, platform::MessageButtons::YesNo});
    if (answer != platform::MessageAnswer::Yes) {
        Decline(path, *run, ctx_.dirs);
        return;
    }
    ctx_.import.Assign(run->numbers);
    ctx_.port.SetText(TNOdesilanaZprava::kTextBox, run->text.str());
    ShowImportedRecipients();
    OfferImportGates(true);
    SelectGate(run->gateId);
    GateChanged();
    UpdateSendControls();
    Send();
}
