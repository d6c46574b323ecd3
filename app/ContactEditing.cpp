#include "app/ContactEditing.h"

#include "addressbook/TNKontakty.h"
#include "core/Win1250.h"
#include "net/TNContext.h"
#include "platform/Messages.h"

namespace contact_editing {

namespace {

void ShowError(const TNString& caption, const TNString& text, platform::MessageIcon icon) {
    platform::ShowMessage({caption.str(), text.str(), icon, platform::MessageButtons::Ok});
}

// Why a new contact found no place in the store.
enum class NoPlace { None, Full, OutOfMemory };

// The index the buffer goes to: the edited contact, or a new one (also for an index that names
// no contact, as the editor then shows a new one, and for a contact deleted since the editor
// opened, whose edit would otherwise stay hidden for good). -1 with the reason when there is none.
int Target(TNKontakty& contacts, int item, NoPlace& why) {
    why = NoPlace::None;
    if (contacts.IsIndex(item) && contacts[item].IsListed())
        return item;
    // The store may have filled up since the editor opened (a synchronisation brings contacts).
    if (!contacts.HasRoom()) {
        why = NoPlace::Full;
        return -1;
    }
    const int added = contacts.Add(contacts.editBuffer.fullName);
    if (added < 0)
        why = NoPlace::OutOfMemory;
    return added;
}

// Told once the contacts are unlocked: the box waits for the user while the window goes on.
void TellNoPlace(NoPlace why) {
    if (why == NoPlace::Full)
        ShowError(TNKontakty::CapacityCaption(), TNKontakty::CapacityMessage(),
                  platform::MessageIcon::Information);
    else if (why == NoPlace::OutOfMemory)
        ShowError(Cz("Chyba"), TNKontakty::AddFailedMessage(), platform::MessageIcon::Error);
}

} // namespace

bool Begin(TNKontakty& contacts, int item) {
    auto lock = contacts.lock();
    const bool existing = contacts.IsIndex(item);
    if (existing)
        contacts.editBuffer.CopyFrom(contacts[item]);
    else
        contacts.editBuffer.Clear();
    contacts.editedIndex = existing ? item : -1;
    return existing;
}

void CopyEditorFields(const TNKontakt& from, TNKontakt& to) {
    to.fullName = TNString(from.fullName.view());
    to.prefixIndex = from.prefixIndex;
    to.phone() = TNString(from.phone().view());
    to.itemInfo[TNKontakt::kPhoneItem] = from.itemInfo[TNKontakt::kPhoneItem];
    to.email() = TNString(from.email().view());
    to.birthday.CopyFrom(from.birthday);
    to.notify = from.notify;
    to.note = TNString(from.note.view());
}

SaveResult Save(TNContext& context, int item) {
    TNKontakty& contacts = context.contacts;
    bool nameMissing = false;
    {
        auto lock = contacts.lock();
        nameMissing = contacts.editBuffer.fullName.view().empty();
    }
    if (nameMissing) {
        ShowError(Cz("Chyba"),
                  Cz("Není vyplněna položka \"Celé jméno\"!\nTato položka je povinná.\nVyplňte ji "
                     "a opakujte uložení kontaktu."),
                  platform::MessageIcon::Error);
        return SaveResult::NameMissing;
    }
    NoPlace why = NoPlace::None;
    {
        auto lock = contacts.lock();
        const int target = Target(contacts, item, why);
        if (target >= 0) {
            // Only the editor's fields: a synchronisation that ran meanwhile may have given the
            // contact its identifier at the service, which a copy of the whole buffer would undo.
            CopyEditorFields(contacts.editBuffer, contacts[target]);
            contacts[target].modified = true;
            contacts.Save();
        }
    }
    if (why != NoPlace::None) {
        TellNoPlace(why);
        return SaveResult::NotAdded;
    }
    context.g.syncRequested = true;
    return SaveResult::Saved;
}

} // namespace contact_editing
