#include "app/ListRows.h"

#include "addressbook/TNArchiv.h"
#include "addressbook/TNKontakty.h"
#include "app/ArchiveController.h"
#include "sending/TNOdesilanaZprava.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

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
void AppendTitle(std::string& title, const TNZprava& message) {
    if (message.name.length() == 0) {
        AppendFullNumber(title, message.withoutPrefix, message.number);
        return;
    }
    title += message.name.view();
    title += " [";
    AppendFullNumber(title, message.withoutPrefix, message.number);
    title += ']';
}

// Each byte's search form, made once from the diacritics table.
const std::array<char, 256>& SearchTable() {
    static const std::array<char, 256> table = [] {
        std::string every(256, '\0');
        std::iota(every.begin(), every.end(), '\0');
        TNString plain(std::move(every));
        plain.StripDiacritics();
        std::array<char, 256> lower{};
        for (std::size_t i = 0; i < lower.size(); ++i) {
            const char c = plain.str()[i];
            lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return lower;
    }();
    return table;
}

// Puts the text from `from` on into its search form.
void ToSearchForm(std::string& text, std::size_t from) {
    const std::array<char, 256>& table = SearchTable();
    // Through plain pointers: a byte written through the string could, for the compiler, change
    // the string's own length, which it would then read again for every byte.
    char* const end = text.data() + text.size();
    for (char* c = text.data() + from; c != end; ++c)
        *c = table[static_cast<unsigned char>(*c)];
}

} // namespace

std::string ListRows::SearchForm(std::string_view win1250) {
    std::string form(win1250);
    ToSearchForm(form, 0);
    return form;
}

ListRows ListRows::FromArchive(TNArchiv& archive) {
    archive.BuildView(archive.sortColumn, archive.ascending);
    ListRows rows;
    rows.archive_ = &archive;
    rows.rows_.reserve(archive.view().size());
    for (const int index : archive.view())
        rows.rows_.push_back({index, &std::as_const(archive)[index]});
    rows.shown_.resize(rows.rows_.size());
    std::iota(rows.shown_.begin(), rows.shown_.end(), 0);
    return rows;
}

ListRows ListRows::FromContacts(TNKontakty& contacts) {
    ListRows rows;
    // Rows of the page's own: the sidebar's rows stay as the sidebar shows them.
    for (const int index : contacts.ListedInOrder(contacts.sortColumn, contacts.sortDescending)) {
        const TNKontakt& contact = contacts[index];
        Texts texts;
        texts.prefixIndex = contact.prefixIndex;
        texts.gateId = contact.gateId();
        texts.title = contact.fullName;
        texts.detail = FullNumber(contact.prefixIndex, contact.phone());
        texts.operatorText = archive_control::OperatorName(texts.prefixIndex, texts.gateId);
        rows.shown_.push_back(static_cast<int>(rows.rows_.size()));
        rows.rows_.push_back({index, nullptr});
        rows.texts_.push_back(std::move(texts));
    }
    return rows;
}

// A row keeps the address of its message rather than a copy of its texts. The message is only
// read under the archive's lock and only after checking that it is still the message at the
// row's entry: the worker may append messages while the page is open (which moves no message),
// and deleting or reloading frees them, so a message that left since the rows were made is
// never read. The message's texts, number and gate do not change after it is added, and a
// reading under the lock sees them as the thread that added them left them.
const TNZprava* ListRows::LiveMessage(const Row& row) const {
    const TNArchiv& archive = *archive_;
    return archive.IsIndex(row.entry) && &archive[row.entry] == row.message ? row.message : nullptr;
}

ListRows::Texts ListRows::TextsOf(int row) const {
    if (!IsRow(row))
        return {};
    if (archive_ == nullptr)
        return texts_[At(row)];
    Texts texts;
    auto lock = archive_->lock();
    const TNZprava* message = LiveMessage(rows_[At(row)]);
    if (message == nullptr)
        return texts;
    std::string title;
    AppendTitle(title, *message);
    texts.title = TNString(std::move(title));
    texts.detail = archive_control::SingleLine(message->text);
    texts.text = message->text;
    texts.sentAt = message->sentAt;
    texts.prefixIndex = message->withoutPrefix;
    texts.gateId = message->gateId;
    texts.operatorText = archive_control::OperatorName(texts.prefixIndex, texts.gateId);
    return texts;
}

TNString ListRows::TitleOf(int row) const {
    if (!IsRow(row))
        return {};
    if (archive_ == nullptr)
        return texts_[At(row)].title;
    std::string title;
    auto lock = archive_->lock();
    if (const TNZprava* message = LiveMessage(rows_[At(row)]))
        AppendTitle(title, *message);
    return TNString(std::move(title));
}

// The search forms are made at the first search, so that opening a page does not pay for them;
// a row's form is its two lines joined by a line feed.
void ListRows::BuildKeys() {
    if (keyEnds_.size() == rows_.size())
        return;
    keys_.clear();
    keyEnds_.clear();
    keyEnds_.reserve(rows_.size());
    const auto endKey = [this](std::size_t start) {
        ToSearchForm(keys_, start);
        keyEnds_.push_back(keys_.size());
    };
    if (archive_ == nullptr) {
        for (const Texts& texts : texts_) {
            const std::size_t start = keys_.size();
            keys_ += texts.title.view();
            keys_ += '\n';
            keys_ += texts.detail.view();
            endKey(start);
        }
        return;
    }
    // One lock for all rows: the worker waits for the length of one search at most.
    auto lock = archive_->lock();
    // Room for every form at once: the title adds at most "+420 ", " [" and "]" to the name and
    // number, a line feed joins the lines, and the text on one line is never longer.
    std::size_t room = 0;
    for (const Row& row : rows_)
        if (const TNZprava* message = LiveMessage(row))
            room += static_cast<std::size_t>(message->name.length() + message->number.length() +
                                             message->text.length()) +
                    9;
    keys_.reserve(room);
    for (const Row& row : rows_) {
        const std::size_t start = keys_.size();
        if (const TNZprava* message = LiveMessage(row)) {
            AppendTitle(keys_, *message);
            keys_ += '\n';
            archive_control::AppendSingleLine(keys_, message->text.view());
        }
        endKey(start);
    }
}

std::string_view ListRows::KeyOf(std::size_t row) const {
    const std::size_t start = row == 0 ? 0 : keyEnds_[row - 1];
    return std::string_view(keys_).substr(start, keyEnds_[row] - start);
}

void ListRows::Filter(std::string_view win1250) {
    filter_ = SearchForm(win1250);
    shown_.clear();
    if (!filter_.empty())
        BuildKeys();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (filter_.empty() || KeyOf(i).find(filter_) != std::string_view::npos)
            shown_.push_back(static_cast<int>(i));
}

int ListRows::RowOf(int entry) const {
    const auto found = std::find_if(shown_.begin(), shown_.end(), [&](int i) {
        return rows_[static_cast<std::size_t>(i)].entry == entry;
    });
    return found == shown_.end() ? -1 : static_cast<int>(found - shown_.begin());
}
