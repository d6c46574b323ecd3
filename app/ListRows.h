#pragma once

#include "core/TNString.h"
#include "core/TNTime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TNArchiv;
class TNKontakty;
class TNZprava;

// The rows of the address book and archive pages: one per entry in the store's display order,
// narrowed by a search text. Texts are Windows-1250 bytes. Rows are numbered among the rows
// shown; each maps to its entry (an index into the store).
//
// A page lists up to 100,000 archived messages but paints about ten, so message rows hold only
// what maps them to their message; a row's texts are made when asked for, and the search forms
// of all rows at the first search. Contact rows (a few thousand at most) have their texts made
// at once: the synchronisation may change a contact while the page is open.
class ListRows {
public:
    // What a row shows.
    struct Texts {
        TNString title;  // first line: the name, or prefix and number
        TNString detail; // contacts: prefix and number; messages: the text on one line
        TNString operatorText;
        TNString text; // messages only: the message as sent
        TNTime sentAt; // messages only
        std::int32_t prefixIndex = 0;
        std::int32_t gateId = 0;
    };

    // The archive's messages, newest first; the caller holds the archive's lock. The rows must
    // not outlive the archive.
    static ListRows FromArchive(TNArchiv& archive);
    // The listed contacts by name; the caller holds the contacts' lock.
    static ListRows FromContacts(TNKontakty& contacts);

    // The texts of a shown row (empty for a row that is not there, or whose message has left the
    // archive since the rows were made). Message rows take the archive's lock: call it without.
    Texts TextsOf(int row) const;
    // Only the first line: the list's own search by typed letters asks it of every row.
    TNString TitleOf(int row) const;

    // Keeps the rows whose name, number or text (as the row shows them) holds the search text,
    // regardless of case and diacritics; an empty text shows every row. The first search of
    // message rows takes the archive's lock: call it without.
    void Filter(std::string_view win1250);
    const std::string& filter() const { return filter_; }

    int count() const { return static_cast<int>(shown_.size()); }
    int total() const { return static_cast<int>(rows_.size()); }
    bool IsRow(int row) const { return row >= 0 && row < count(); }
    // The entry shown in that row, or -1.
    int EntryAt(int row) const { return IsRow(row) ? RowAt(row).entry : -1; }
    // The row that shows the entry, or -1.
    int RowOf(int entry) const;

    // The form texts are compared in: diacritics reduced, letters in lower case.
    static std::string SearchForm(std::string_view win1250);

private:
    struct Row {
        int entry = -1;
        // Which message the row was made for: only compared, under the archive's lock, with the
        // message now at `entry`, never read through by itself.
        const TNZprava* message = nullptr;
    };

    // The index of a shown row in rows_.
    std::size_t At(int row) const {
        return static_cast<std::size_t>(shown_[static_cast<std::size_t>(row)]);
    }
    const Row& RowAt(int row) const { return rows_[At(row)]; }
    // The row's message if it is still the archive's message at its entry; the caller holds the
    // archive's lock.
    const TNZprava* LiveMessage(const Row& row) const;
    void BuildKeys();
    std::string_view KeyOf(std::size_t row) const;

    TNArchiv* archive_ = nullptr; // message rows only
    std::vector<Row> rows_;
    std::vector<Texts> texts_; // contact rows only, in the order of rows_
    // The search forms of all rows, one after another; keyEnds_[i] is where row i's ends.
    std::string keys_;
    std::vector<std::size_t> keyEnds_;
    std::vector<int> shown_;
    std::string filter_;
};
