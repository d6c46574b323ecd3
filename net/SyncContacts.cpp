/*
 * Builds the contact part of a synchronisation request and applies the contact list of the
 * service's reply back to the address book. BuildPayload walks the store, gets each changed
 * contact's tagged text from ContactBlock, measures it URL-encoded against the room, and records
 * every block it takes in `sent`. ApplyReplyContacts splits the reply's "SyncConList" into
 * "Contact" elements, maps each to a local contact through LocalContact, and then takes its
 * fields, takes only its identifiers, or marks it removed. Taking only the identifiers depends on
 * ContactBlock producing the same text for an unchanged contact, so EditedSinceSent can compare a
 * rebuilt block with the one that was sent.
 */
#include "net/SyncContacts.h"

#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "net/TNServiceApi.h"
#include "net/TNSync.h"

#include <string_view>

namespace {

// At most this many anniversaries or items of one contact are read.
constexpr int kMaxListElements = 64;
// "<Contact></Contact>" and shorter values hold nothing.
constexpr int kMinElementLength = 8;

// Collects tagged text. Names and values are appended exactly as given, with no escaping. Open and
// Close append the number to the tag name, so Open("SyncCon", 3) writes "<SyncCon3>".
class Block {
public:
    void Element(std::string_view name, std::string_view value) {
        text_.append("<").append(name).append(">").append(value);
        text_.append("</").append(name).append(">");
    }
    void Number(std::string_view name, long long value) { Element(name, std::to_string(value)); }
    void Open(std::string_view name, int n) {
        text_.append("<").append(name).append(std::to_string(n)).append(">");
    }
    void Close(std::string_view name, int n) {
        text_.append("</").append(name).append(std::to_string(n)).append(">");
    }
    // Returns the buffer itself, so ContactBlock can append the closing newline and move the text
    // out without copying it.
    std::string& text() { return text_; }

private:
    std::string text_;
};

// Cuts a text to at most kMaxPayloadText characters; shorter texts pass whole. ContactBlock uses
// it for names and values but not for the note.
std::string_view Capped(const TNString& text) {
    return text.view().substr(0, kMaxPayloadText);
}

// Writes slot `item` of the contact's item arrays under the type the caller gives; the slot index
// also numbers the tag.
void AppendItem(Block& block, const TNKontakt& contact, int item, std::int32_t type) {
    block.Open("ContactsItem", item);
    block.Number("ID", contact.itemId[item]);
    block.Number("Type", type);
    block.Element("Name", Capped(contact.itemName[item]));
    block.Element("Value", Capped(contact.itemValue[item]));
    block.Number("Info", contact.itemInfo[item]);
    block.Close("ContactsItem", item);
}

// The room check in BuildPayload counts characters after URL encoding, not raw characters.
std::size_t EncodedLength(std::string_view text) {
    return TNCommon::UrlEncode(text).size();
}

// True when the contact was sent in this exchange and the user changed it since.
bool EditedSinceSent(const TNKontakt& contact, int index, const std::vector<SentContact>& sent) {
    // Only the first entry in `sent` for this store index is used. Its block is rebuilt with the
    // same payload number and index, so any field changed since sending makes the texts differ. A
    // contact that is not in `sent` counts as unedited.
    for (const SentContact& item : sent)
        if (item.index == index)
            return ContactBlock(contact, item.number, index) != item.block;
    return false;
}

// ---- The reply's contact list.

void AssignIfPresent(const TNString& element, const char* name, TNString& field) {
    // A missing element leaves the field as it was, so a reply that omits a field does not clear
    // it.
    if (const auto value = ReplyText(element, name))
        field.Assign(*value);
}

template <typename T> void NumberIfPresent(const TNString& element, const char* name, T& field) {
    if (const auto value = ReplyNumber(element, name))
        field = static_cast<T>(*value);
}

// Any nonzero number sets the flag.
void FlagIfPresent(const TNString& element, const char* name, bool& field) {
    if (const auto value = ReplyNumber(element, name))
        field = *value != 0;
}

// Calls take(n, element) for the n-th element `name` of the list, in order; returns how many.
template <typename Take> int ForEachElement(const TNString& list, const char* name, Take take) {
    // GetTagValue with index n fetches the n-th occurrence. The walk stops at the first missing
    // one or after kMaxListElements, so the count returned is never above 64. `take` runs for
    // every element, including the ones it ignores.
    int n = 0;
    TNString element;
    while (n < kMaxListElements && TNString::GetTagValue(list, name, nullptr, false, element, n))
        take(n++, element);
    return n;
}

// anniversariesCount becomes the number of "Anniv" elements, up to 64, although only the first is
// stored. The birthday changes only when the first anniversary has a "Date".
void ApplyAnniversaries(const TNString& annivs, TNKontakt& contact) {
    // The record holds one anniversary, the birthday; further ones are counted only.
    contact.anniversariesCount = ForEachElement(annivs, "Anniv", [&](int n, const TNString& a) {
        if (n != 0)
            return;
        NumberIfPresent(a, "ID", contact.anniversaryId);
        NumberIfPresent(a, "Type", contact.anniversaryType);
        if (const auto date = ReplyText(a, "Date")) {
            contact.birthday = TNTime{};
            contact.birthday.ParseIsoDate(date->data());
        }
        FlagIfPresent(a, "Notify", contact.notify);
    });
}

void ApplyItems(const TNString& items, TNKontakt& contact) {
    // itemsCount counts every "Item" up to 64, including items that are skipped.
    contact.itemsCount = ForEachElement(items, "Item", [&](int n, const TNString& item) {
        const auto type = ReplyNumber(item, "Type");
        if (!type) {
            // Without a type an item only names the identifier of the item at its position.
            if (n < 2)
                NumberIfPresent(item, "ID", contact.itemId[n]);
            return;
        }
        if (*type != TNKontakt::kPhoneType && *type != TNKontakt::kEmailType)
            return;
        // Typed items go to a fixed slot whatever their position. For example, an email item at
        // position 0 fills kEmailItem, and a second phone item overwrites the first.
        const int slot =
            *type == TNKontakt::kPhoneType ? TNKontakt::kPhoneItem : TNKontakt::kEmailItem;
        NumberIfPresent(item, "ID", contact.itemId[slot]);
        contact.itemType[slot] = *type;
        AssignIfPresent(item, "Name", contact.itemName[slot]);
        AssignIfPresent(item, "Value", contact.itemValue[slot]);
        NumberIfPresent(item, "Info", contact.itemInfo[slot]);
    });
}

// The local contact an element of the list speaks of, appended when the service brings a new
// one; -1 when the element is to be skipped.
int LocalContact(TNKontakty& contacts, const TNString& element) {
    // A valid "Pos" wins. Otherwise the contact is looked up by "ServerID". An unknown nonzero
    // ServerID that has a full name and is not marked deleted becomes a new contact; a missing or
    // zero ServerID means skip.
    if (const auto pos = ReplyNumber(element, "Pos"); pos && contacts.IsIndex(*pos))
        return *pos;
    const auto serverId = static_cast<std::uint32_t>(ReplyNumber(element, "ServerID").value_or(0));
    if (serverId == 0)
        return -1;
    const int found = contacts.FindByServerId(serverId);
    if (found >= 0)
        return found;
    const TNString fullName = ReplyText(element, "FullName").value_or(TNString());
    if (fullName.length() == 0 || ReplyNumber(element, "Deleted").value_or(0) != 0)
        return -1;
    return contacts.Add(fullName);
}

void ApplyFields(TNKontakt& contact, const TNString& element, std::int32_t lastSyncTime) {
    // serverId is always overwritten and becomes 0 when the element has no "ServerID". syncStamp
    // is always set. Every other field changes only when its element is present.
    contact.serverId = static_cast<std::uint32_t>(ReplyNumber(element, "ServerID").value_or(0));
    contact.syncStamp = lastSyncTime;
    NumberIfPresent(element, "Title", contact.title);
    AssignIfPresent(element, "FullName", contact.fullName);
    AssignIfPresent(element, "WhoIsIt", contact.whoIsIt);
    FlagIfPresent(element, "ShowWhoIsIt", contact.showWhoIsIt);
    AssignIfPresent(element, "Note", contact.note);
    if (const auto annivs = ReplyText(element, "Annivs"))
        ApplyAnniversaries(*annivs, contact);
    if (const auto items = ReplyText(element, "Items"))
        ApplyItems(*items, contact);
}

// An edit the user made while the contact's earlier change was on the way is newer than the
// service's answer: the answer gives only the identifiers, and the edit goes with the next
// exchange.
void ApplyIdentifiers(TNKontakt& contact, const TNString& element, std::int32_t lastSyncTime) {
    // The answer is applied to a copy so that identifiers are read the same way as in ApplyFields.
    // Only serverId, syncStamp, anniversaryId and the itemId array are copied back, and `modified`
    // is left as it was.
    TNKontakt answered = contact;
    ApplyFields(answered, element, lastSyncTime);
    contact.serverId = answered.serverId;
    contact.syncStamp = answered.syncStamp;
    contact.anniversaryId = answered.anniversaryId;
    contact.itemId = answered.itemId;
}

void ApplyContact(TNKontakty& contacts, const TNString& element, std::int32_t lastSyncTime,
                  const std::vector<SentContact>& sent) {
    const int index = LocalContact(contacts, element);
    if (index < 0)
        return;
    TNKontakt& contact = contacts[index];
    if (ReplyNumber(element, "Deleted").value_or(0) != 0) {
        contact.deletePending = false;
        contact.removed = true;
    } else if (EditedSinceSent(contact, index, sent)) {
        ApplyIdentifiers(contact, element, lastSyncTime);
        // Returning here skips the update of `modified` below.
        return;
    } else {
        ApplyFields(contact, element, lastSyncTime);
    }
    // A deletion the user made while this exchange was under way still has to reach the service.
    contact.modified = contact.deletePending && !contact.removed;
}

// Applies every "Contact" of the list; returns how many there were. The list is cut at each
// closing tag in one walk, so a long list costs no more than its length.
int ApplyContactList(TNKontakty& contacts, TNString list, std::int32_t lastSyncTime,
                     const std::vector<SentContact>& sent) {
    // A list shorter than kMinElementLength cannot hold a contact, so the function returns 0 at
    // once.
    if (list.length() < kMinElementLength)
        return 0;
    int taken = 0;
    int start = 0;
    TNString element;
    while (taken < kMaxReplyContacts) {
        const int end = list.Find("</Contact>", start, true, false);
        if (!list.found())
            break;
        const TNString piece(list.view().substr(static_cast<std::size_t>(start),
                                                static_cast<std::size_t>(end - start)));
        start = end;
        // Elements shorter than kMinElementLength are passed over and not counted. Every other
        // element counts toward `taken` and the kMaxReplyContacts cap, even one that LocalContact
        // then skips.
        if (TNString::GetTagValue(piece, "Contact", nullptr, false, element) &&
            element.length() >= kMinElementLength) {
            ApplyContact(contacts, element, lastSyncTime, sent);
            ++taken;
        }
    }
    return taken;
}

} // namespace

// The output depends only on the contact's fields and on i and j, which EditedSinceSent relies on.
std::string ContactBlock(const TNKontakt& contact, int i, int j) {
    Block block;
    block.Open("SyncCon", i);
    block.Number("id", j);
    block.Number("ServerID", contact.serverId);
    // A pending deletion sends only id, ServerID and Delete, which repeats the server identifier.
    if (contact.deletePending) {
        block.Number("Delete", contact.serverId);
    } else {
        block.Number("Title", contact.title);
        block.Element("FullName", Capped(contact.fullName));
        block.Element("WhoIsIt", Capped(contact.whoIsIt));
        block.Number("ShowWhoIsIt", contact.showWhoIsIt ? 1 : 0);
        block.Element("Note", contact.note.view());
        block.Number("GroupsCount", contact.groupsCount);
        block.Number("AnniversariesCount", contact.anniversariesCount);
        // Only anniversary 0 is written and its Type is always 1, while AnniversariesCount reports
        // the stored count.
        block.Open("Anniv", 0);
        block.Number("ID", contact.anniversaryId);
        block.Number("Type", 1);
        TNString date;
        contact.birthday.FormatIsoDate(date);
        block.Element("Date", date.view());
        block.Number("Notify", contact.notify ? 1 : 0);
        block.Close("Anniv", 0);
        block.Number("ContactsItemsCount", contact.itemsCount);
        AppendItem(block, contact, TNKontakt::kPhoneItem, TNKontakt::kPhoneType);
        AppendItem(block, contact, TNKontakt::kEmailItem, TNKontakt::kEmailType);
    }
    block.Close("SyncCon", i);
    block.text().append("\n");
    return std::move(block.text());
}

Payload BuildPayload(TNKontakty& contacts, std::size_t room) {
    Payload payload;
    // `modified` is not cleared here; only pending deletions change state, becoming removed as
    // soon as they are taken.
    for (int j = 0; j < contacts.count(); ++j) {
        TNKontakt& contact = contacts[j];
        if (contact.removed || !contact.modified)
            continue;
        // Blocks are numbered by their position in the payload, which is also the number kept in
        // `sent`.
        std::string block = ContactBlock(contact, payload.count, j);
        const std::size_t encoded = EncodedLength(block);
        // A block too big even alone is held back and the walk goes on to later contacts.
        if (encoded > room) {
            payload.heldBack.push_back(j);
            continue;
        }
        // A block that fits alone but not after what is already gathered ends the walk. For
        // example, with room 1000 and 900 encoded characters gathered, a 200-character block stops
        // it, and that contact comes first next time.
        if (payload.encodedLength + encoded > room)
            break;
        payload.text.append(block);
        payload.encodedLength += encoded;
        payload.sent.push_back({j, payload.count, std::move(block)});
        ++payload.count;
        if (contact.deletePending) {
            contact.removed = true;
            payload.deletions.push_back(j);
        }
        // The soft limit is checked against the raw text size, not the encoded length.
        if (payload.count >= kMaxPayloadContacts ||
            payload.text.size() >= static_cast<std::size_t>(kPayloadSoftLimit))
            break;
    }
    return payload;
}

int ApplyReplyContacts(TNKontakty& contacts, const TNString& reply, std::int32_t lastSyncTime,
                       const std::vector<SentContact>& sent) {
    // The stored sync time changes only when the reply carries one. A reply without "SyncConList"
    // gives an empty list, and so 0.
    if (const auto time = ReplyNumber(reply, "last-contacts-sync-time"))
        contacts.lastContactsSync = *time;
    const TNString list = ReplyText(reply, "SyncConList").value_or(TNString());
    return ApplyContactList(contacts, list, lastSyncTime, sent);
}
