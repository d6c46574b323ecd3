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

// The index the buffer goes to: the edited contact, or a new one (also for an index that names
// no contact, as the editor then shows a new one). -1 after telling the user why there is none.
int Target(TNKontakty& contacts, int item) {
    if (contacts.IsIndex(item))
        return item;
    // The store may have filled up since the editor opened (a synchronisation brings contacts).
    if (!contacts.HasRoom()) {
        ShowError(TNKontakty::CapacityCaption(), TNKontakty::CapacityMessage(),
                  platform::MessageIcon::Information);
        return -1;
    }
    const int added = contacts.Add(contacts.editBuffer.fullName);
    if (added < 0)
        ShowError(Cz("Chyba"), TNKontakty::AddFailedMessage(), platform::MessageIcon::Error);
    return added;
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
    {
        auto lock = contacts.lock();
        const int target = Target(contacts, item);
        if (target < 0)
            return SaveResult::NotAdded;
        // Only the editor's fields: a synchronisation that ran meanwhile may have given the
        // contact its identifier at the service, which a copy of the whole buffer would undo.
        CopyEditorFields(contacts.editBuffer, contacts[target]);
        contacts[target].modified = true;
        contacts.Save();
    }
    context.g.syncRequested = true;
    return SaveResult::Saved;
}

} // namespace contact_editing
