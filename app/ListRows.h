#pragma once

#include "core/TNString.h"
#include "core/TNTime.h"

#include <string>
#include <string_view>
#include <vector>

class TNArchiv;
class TNKontakty;

// The rows of the address book and archive pages: one per entry in the store's display order,
// with the texts the row shows, narrowed by a search text. Texts are Windows-1250 bytes. Rows
// are numbered among the rows shown; each maps to its entry (an index into the store).
class ListRows {
public:
    struct Row {
        int entry = -1;
        TNString title;  // first line: the name, or prefix and number
        TNString detail; // contacts: prefix and number; messages: the text on one line
        TNString operatorText;
        TNTime sentAt; // messages only
        std::int32_t prefixIndex = 0;
        std::int32_t gateId = 0;
    };

    // The archive's messages, newest first; the caller holds the archive's lock.
    static ListRows FromArchive(TNArchiv& archive);
    // The listed contacts by name; the caller holds the contacts' lock.
    static ListRows FromContacts(TNKontakty& contacts);

    // Keeps the rows whose name, number or text (as the row shows them) holds the search text,
    // regardless of case and diacritics; an empty text shows every row.
    void Filter(std::string_view win1250);
    const std::string& filter() const { return filter_; }

    int count() const { return static_cast<int>(shown_.size()); }
    int total() const { return static_cast<int>(rows_.size()); }
    bool IsRow(int row) const { return row >= 0 && row < count(); }
    const Row& operator[](int row) const {
        return rows_[static_cast<std::size_t>(shown_[static_cast<std::size_t>(row)])];
    }
    // The entry shown in that row, or -1.
    int EntryAt(int row) const { return IsRow(row) ? (*this)[row].entry : -1; }
    // The row that shows the entry, or -1.
    int RowOf(int entry) const;

    // The form texts are compared in: diacritics reduced, letters in lower case.
    static std::string SearchForm(std::string_view win1250);

private:
    void Append(Row row);
    void BuildKeys();

    std::vector<Row> rows_;
    std::vector<std::string> keys_;
    std::vector<int> shown_;
    std::string filter_;
};
