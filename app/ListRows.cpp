#include "app/ListRows.h"

#include "addressbook/TNArchiv.h"
#include "addressbook/TNKontakty.h"
#include "app/ArchiveController.h"
#include "sending/TNOdesilanaZprava.h"

#include <algorithm>

namespace {

// The prefix, a space and the number.
void AppendFullNumber(std::string& text, std::int32_t prefixIndex, const TNString& number) {
    text += TNOdesilanaZprava::PrefixText(prefixIndex).view();
    text += ' ';
    text += number.view();
}

TNString FullNumber(std::int32_t prefixIndex, const TNString& number) {
    std::string text;
    AppendFullNumber(text, prefixIndex, number);
    return TNString(std::move(text));
}

// A message's first line: the number, or the name with the number in brackets.
TNString MessageTitle(const TNZprava& message) {
    std::string title;
    title.reserve(static_cast<std::size_t>(message.name.length() + message.number.length()) + 16);
    if (message.name.length() == 0) {
        AppendFullNumber(title, message.withoutPrefix, message.number);
    } else {
        title += message.name.view();
        title += " [";
        AppendFullNumber(title, message.withoutPrefix, message.number);
        title += ']';
    }
    return TNString(std::move(title));
}

} // namespace

std::string ListRows::SearchForm(std::string_view win1250) {
    TNString text(win1250);
    text.StripDiacritics();
    std::string form = text.str();
    for (char& c : form)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return form;
}

void ListRows::Append(Row row) {
    shown_.push_back(static_cast<int>(rows_.size()));
    rows_.push_back(std::move(row));
}

// The search forms are made at the first search, so that opening a page does not pay for them.
void ListRows::BuildKeys() {
    if (keys_.size() == rows_.size())
        return;
    keys_.clear();
    keys_.reserve(rows_.size());
    std::string searchable;
    for (const Row& row : rows_) {
        searchable = row.title.str();
        searchable += '\n';
        searchable += row.detail.str();
        keys_.push_back(SearchForm(searchable));
    }
}

ListRows ListRows::FromArchive(TNArchiv& archive) {
    archive.BuildView(archive.sortColumn, archive.ascending);
    ListRows rows;
    rows.rows_.reserve(archive.view().size());
    rows.shown_.reserve(archive.view().size());
    for (const int index : archive.view()) {
        const TNZprava& message = archive[index];
        Row row;
        row.entry = index;
        row.prefixIndex = message.withoutPrefix;
        row.gateId = message.gateId;
        row.title = MessageTitle(message);
        row.detail = archive_control::SingleLine(message.text);
        row.operatorText = archive_control::OperatorName(row.prefixIndex, row.gateId);
        row.sentAt = message.sentAt;
        rows.Append(std::move(row));
    }
    return rows;
}

ListRows ListRows::FromContacts(TNKontakty& contacts) {
    contacts.BuildVisible(contacts.sortColumn, contacts.sortDescending);
    ListRows rows;
    for (const int index : contacts.visible()) {
        const TNKontakt& contact = contacts[index];
        Row row;
        row.entry = index;
        row.prefixIndex = contact.prefixIndex;
        row.gateId = contact.gateId();
        row.title = contact.fullName;
        row.detail = FullNumber(contact.prefixIndex, contact.phone());
        row.operatorText = archive_control::OperatorName(row.prefixIndex, row.gateId);
        rows.Append(std::move(row));
    }
    return rows;
}

void ListRows::Filter(std::string_view win1250) {
    filter_ = SearchForm(win1250);
    shown_.clear();
    if (!filter_.empty())
        BuildKeys();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (filter_.empty() || keys_[i].find(filter_) != std::string::npos)
            shown_.push_back(static_cast<int>(i));
}

int ListRows::RowOf(int entry) const {
    const auto found = std::find_if(shown_.begin(), shown_.end(), [&](int i) {
        return rows_[static_cast<std::size_t>(i)].entry == entry;
    });
    return found == shown_.end() ? -1 : static_cast<int>(found - shown_.begin());
}
