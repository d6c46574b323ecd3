#pragma once

#include "service/Contacts.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

// Text limits of the client's contact record; longer values are cut.
constexpr std::size_t kMaxNameLength = 255;
constexpr std::size_t kMaxNoteLength = 65535;

// Reads element after element of a text in order: each lookup starts where the previous
// element ended, so a text field can never hide the fields that precede it.
class ElementCursor {
public:
    explicit ElementCursor(std::string_view text) : text_(text) {}
    // The value of the next element `name` ("<name>value</name>", exact case) at or after the
    // cursor; the cursor moves past it. Nothing when there is none.
    std::optional<std::string_view> Next(std::string_view name);
    // Where the next "<name>" starts, or npos.
    std::size_t Find(std::string_view name) const;

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// The client's ConSynData: "<SyncConN>" blocks, N counting from 0, each a change or a deletion
// of one contact. At most maxContacts blocks are read.
std::vector<ContactChange> ParseContactPayload(std::string_view data, std::size_t maxContacts);

// One "<Contact>" element of the reply's SyncConList, in the form the client reads: plain
// elements first, then "Annivs" with its "Anniv" elements and "Items" with its "Item" elements
// (found inside the value of their list element), the note last.
void AppendReplyContact(std::string& out, const ReplyContact& contact);

} // namespace kalvera
