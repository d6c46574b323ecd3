// The main window's universal dialogs: up to 32 open at once, one inside another.
#include "ui/hlavni.h"

#include "platform/Messages.h"
#include "ui/Text.h"
#include "ui/unidlg.h"

#include <memory>

namespace {

void ShowDialogError(const char* text) {
    platform::ShowMessage(
        {"CHYBA", ToCz(Qz(text)), platform::MessageIcon::Error, platform::MessageButtons::Ok});
}

} // namespace

// Opens a modal universal dialog in the next free slot and returns that slot, or -1 when all
// kMaxDialogs slots are taken; the slot is returned even when preparation fails.
int TfrmMainDorin::UniDialog(const QString& page, int item) {
    BuildWorkingPages(); // the pages read and fill the compose page's controls
    SetBusyCursor(true);
    const int slot = OpenDialogCount();
    if (slot >= kMaxDialogs) {
        SetBusyCursor(false);
        ShowDialogError("Dialogové okno se nepodařilo otevřít!");
        return -1;
    }
    auto dialog = std::make_unique<TfrmUnidlgDorin>(*this, dialogServices_);
    // The slot is filled before AktivujDialog and exec, so OpenDialog and RestoreInstance reach
    // the dialog while it prepares and while it is shown.
    dialogSlots_[static_cast<std::size_t>(slot)] = dialog.get();
    openDialogCount_ = slot + 1;
    dialog->slot = slot;
    dialog->pageName = page;
    dialog->item = item;
    const bool prepared = dialog->AktivujDialog();
    SetBusyCursor(false);
    if (prepared) {
        emit dialogOpened(dialog.get());
        // exec blocks; a dialog opened from inside takes slot + 1 and frees it before this call
        // returns, so slots empty in reverse order.
        dialog->exec();
    } else {
        ShowDialogError("Chyba při inicializaci dialogového okna!");
    }
    dialog.reset();
    dialogSlots_[static_cast<std::size_t>(slot)] = nullptr;
    // The count drops back to this slot rather than by one: slot 2 closing leaves slots 0 and 1
    // open.
    openDialogCount_ = slot;
    NastavFocus();
    return slot;
}

// Null for any slot outside 0 to OpenDialogCount() - 1.
TfrmUnidlgDorin* TfrmMainDorin::OpenDialog(int slot) const {
    if (slot < 0 || slot >= OpenDialogCount())
        return nullptr;
    return dialogSlots_[static_cast<std::size_t>(slot)];
}

void TfrmMainDorin::RestoreInstance() {
    ShowApplication();
    for (int slot = 0; slot < OpenDialogCount(); ++slot)
        if (TfrmUnidlgDorin* dialog = OpenDialog(slot))
            dialog->RestoreMainWindow();
}
