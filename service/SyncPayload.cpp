/*
 * Reads the client's contact payload and writes contacts into the sync reply, both in a simple
 * tagged-element text form. ElementCursor walks a text forward, so each record is read field by
 * field in the order the client writes them. A missing field leaves the cursor where it was.
 * ParseContactPayload splits the payload into numbered blocks, and ReadChange turns each block
 * into a deletion or a full contact. AppendReplyContact builds the nested reply form.
 */
#include "service/SyncPayload.h"

#include "service/Form.h"
#include "service/Replies.h"

#include <limits>

namespace kalvera {

namespace {

// With "<" and "ID" this gives "<ID>"; with "</" it gives "</ID>".
std::string MakeTag(std::string_view start, std::string_view name) {
    std::string tag(start);
    tag.append(name).push_back('>');
    return tag;
}
std::string OpenTag(std::string_view name) {
    return MakeTag("<", name);
}
std::string CloseTag(std::string_view name) {
    return MakeTag("</", name);
}

// A value that is absent, unparsable or out of T's range gives the fallback. For example, "-1" or
// "4294967296" read as std::uint32_t both give the fallback.
template <typename T> T NumberOr(std::optional<std::string_view> text, T fallback) {
    const auto value = text ? ParseNumber(*text) : std::nullopt;
    if (!value || *value < std::numeric_limits<T>::min() ||
        *value > std::numeric_limits<T>::max()) {
        return fallback;
    }
    return static_cast<T>(*value);
}

// The cut counts bytes: with a limit of 255, only the first 255 bytes of a longer value are kept.
std::string TextOf(std::optional<std::string_view> text, std::size_t limit) {
    return text ? std::string(text->substr(0, limit)) : std::string();
}

// "YYYY-MM-DD" or nothing.
std::string DateOf(std::optional<std::string_view> text) {
    // Only the shape is checked: ten characters, dashes at positions 4 and 7, and digits
    // elsewhere. Month and day ranges are not checked.
    if (!text || text->size() != 10) {
        return {};
    }
    for (std::size_t i = 0; i < 10; ++i) {
        const char c = (*text)[i];
        const bool ok = (i == 4 || i == 7) ? c == '-' : (c >= '0' && c <= '9');
        if (!ok) {
            return {};
        }
    }
    return std::string(*text);
}

// The fields must come in this order, because each lookup starts after the previous one, so an
// element placed before an earlier field is not found. A missing Type keeps the type the item
// already had.
void ReadItem(std::string_view block, ContactItem& item) {
    ElementCursor cursor(block);
    item.id = NumberOr<std::uint32_t>(cursor.Next("ID"), 0);
    item.type = NumberOr<std::int32_t>(cursor.Next("Type"), item.type);
    item.name = TextOf(cursor.Next("Name"), kMaxNameLength);
    item.value = TextOf(cursor.Next("Value"), kMaxNameLength);
    item.info = NumberOr<std::int32_t>(cursor.Next("Info"), 0);
}

void ReadContact(ElementCursor& cursor, ContactRecord& record) {
    record.title = NumberOr<std::int32_t>(cursor.Next("Title"), 0);
    record.fullName = TextOf(cursor.Next("FullName"), kMaxNameLength);
    record.whoIsIt = TextOf(cursor.Next("WhoIsIt"), kMaxNameLength);
    record.showWhoIsIt = NumberOr<std::int64_t>(cursor.Next("ShowWhoIsIt"), 0) != 0;
    record.note = TextOf(cursor.Next("Note"), kMaxNoteLength);
    record.groupsCount = NumberOr<std::int32_t>(cursor.Next("GroupsCount"), 0);
    const auto anniversaries = NumberOr<std::int32_t>(cursor.Next("AnniversariesCount"), 0);
    // Anniv0 is consumed even when the count is 0, but it is read into the record only when the
    // count is positive. Its fields are read with their own cursor.
    if (const auto anniv = cursor.Next("Anniv0"); anniv && anniversaries > 0) {
        ElementCursor inner(*anniv);
        record.hasAnniversary = true;
        record.anniversaryId = NumberOr<std::uint32_t>(inner.Next("ID"), 0);
        record.anniversaryType = NumberOr<std::int32_t>(inner.Next("Type"), 1);
        record.anniversaryDate = DateOf(inner.Next("Date"));
        record.notify = NumberOr<std::int64_t>(inner.Next("Notify"), 0) != 0;
    }
    // This only moves the cursor past the count. The number of items read is the size of
    // record.items, and a missing ContactsItemN leaves that slot as it was.
    cursor.Next("ContactsItemsCount");
    for (std::size_t i = 0; i < record.items.size(); ++i) {
        if (const auto item = cursor.Next("ContactsItem" + std::to_string(i))) {
            ReadItem(*item, record.items[i]);
        }
    }
}

ContactChange ReadChange(std::string_view block) {
    ElementCursor cursor(block);
    ContactChange change;
    // Without an id the client id is -1; a missing ServerID gives 0.
    change.clientId = NumberOr<std::int32_t>(cursor.Next("id"), -1);
    change.serverId = NumberOr<std::uint32_t>(cursor.Next("ServerID"), 0);
    // A change is a deletion when "<Delete>" comes before "<Title>" or there is no Title at all,
    // since npos is larger than any position. A Delete value overrides ServerID.
    const std::size_t deletion = cursor.Find("Delete");
    if (deletion != std::string_view::npos && deletion < cursor.Find("Title")) {
        change.remove = true;
        change.serverId = NumberOr<std::uint32_t>(cursor.Next("Delete"), change.serverId);
        return change;
    }
    ReadContact(cursor, change.record);
    return change;
}

void AppendFlag(std::string& out, std::string_view name, bool value) {
    AppendElement(out, name, value ? 1 : 0);
}

} // namespace

std::optional<std::string_view> ElementCursor::Next(std::string_view name) {
    const std::string open = OpenTag(name);
    const std::size_t start = text_.find(open, position_);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t valueStart = start + open.size();
    const std::size_t end = text_.find(CloseTag(name), valueStart);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    // Moves past the closing tag, whose length is the name plus 3 for "</" and ">". For "ID", the
    // cursor lands just after "</ID>".
    position_ = end + name.size() + 3;
    return text_.substr(valueStart, end - valueStart);
}

std::size_t ElementCursor::Find(std::string_view name) const {
    return text_.find(OpenTag(name), position_);
}

std::vector<ContactChange> ParseContactPayload(std::string_view data, std::size_t maxContacts) {
    std::vector<ContactChange> changes;
    ElementCursor cursor(data);
    // Blocks must be numbered without gaps and in order: with SyncCon0 and SyncCon2, only the
    // first is read.
    for (std::size_t i = 0; i < maxContacts; ++i) {
        const auto block = cursor.Next("SyncCon" + std::to_string(i));
        if (!block) {
            break;
        }
        changes.push_back(ReadChange(*block));
    }
    return changes;
}

void AppendReplyContact(std::string& out, const ReplyContact& contact) {
    const ContactRecord& record = contact.record;
    out.append("<Contact>");
    // A negative pos leaves out the Pos element.
    if (contact.pos >= 0) {
        AppendElement(out, "Pos", contact.pos);
    }
    AppendElement(out, "ServerID", record.serverId);
    AppendFlag(out, "Deleted", record.deleted);
    // A deleted contact carries only ServerID and Deleted.
    if (!record.deleted) {
        AppendElement(out, "Title", record.title);
        AppendElement(out, "FullName", record.fullName);
        AppendElement(out, "WhoIsIt", record.whoIsIt);
        AppendFlag(out, "ShowWhoIsIt", record.showWhoIsIt);
        if (record.hasAnniversary) {
            std::string anniv;
            AppendElement(anniv, "ID", record.anniversaryId);
            AppendElement(anniv, "Type", record.anniversaryType);
            // An empty date, such as one that DateOf refused, is left out rather than sent empty.
            if (!record.anniversaryDate.empty()) {
                AppendElement(anniv, "Date", record.anniversaryDate);
            }
            AppendFlag(anniv, "Notify", record.notify);
            std::string list;
            // A contact holds at most one anniversary, which is sent as the single Anniv inside
            // Annivs.
            AppendElement(list, "Anniv", anniv);
            AppendElement(out, "Annivs", list);
        }
        std::string items;
        for (const auto& item : record.items) {
            std::string fields;
            AppendElement(fields, "ID", item.id);
            AppendElement(fields, "Type", item.type);
            AppendElement(fields, "Name", item.name);
            AppendElement(fields, "Value", item.value);
            AppendElement(fields, "Info", item.info);
            AppendElement(items, "Item", fields);
        }
        AppendElement(out, "Items", items);
        AppendElement(out, "Note", record.note);
    }
    out.append("</Contact>\n");
}

} // namespace kalvera
