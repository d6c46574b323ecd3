#pragma once

struct TNContext;
class TNKontakt;
class TNKontakty;

// The contact editor's work on the address book. Its item is a contact's index to edit, or one
// of the two new-contact items.
namespace contact_editing {

constexpr int kNewContact = -1;
// A new contact that takes the compose page's recipient and gate.
constexpr int kNewContactFromRecipient = -2;

// The edit buffer for the item: a copy of the contact for a valid index, else an empty contact.
// True when an existing contact is edited.
bool Begin(TNKontakty& contacts, int item);

enum class SaveResult {
    Saved,       // in the store, marked for the service, the file written
    NameMissing, // nothing changed; the editor stays open with the name focused
    NotAdded,    // a new contact found no room; nothing changed, the editor closes
};

// Saves the edit buffer: a new contact is added under its full name, an edited one takes the
// editor's fields. Either is marked as changed, the contacts file is written and a
// synchronisation requested. Tells the user about a missing name or a contact that could not be
// added.
SaveResult Save(TNContext& context, int item);

// The fields the editor shows, from one contact into another; the identifiers and the states
// that the synchronisation keeps stay as they are.
void CopyEditorFields(const TNKontakt& from, TNKontakt& to);

} // namespace contact_editing
