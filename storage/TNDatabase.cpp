/*
 * Implements the in-memory table engine declared beside it and defines the tables the main window
 * uses. A column's type code picks its cell kind through KindOf (type / 50), and each row keeps
 * one vector per kind. A cell is therefore found by column name and row index, then addressed by
 * the column's slot in the row's vector of that kind; FindCell turns name and index into that
 * kind, row and slot for the setters and the getter. Adding a column gives every existing row an
 * empty cell, and a new row gets one empty cell per column, so every slot exists in every row
 * while rows and columns are added only this way. Each successful set advances the change counter.
 */
#include "storage/TNDatabase.h"

#include "core/TNCommon.h"

#include <algorithm>
#include <string>

namespace {

// Turns an index into a vector position; callers check the range first, since a negative index
// would become a huge position.
std::size_t At(int index) {
    return static_cast<std::size_t>(index);
}

// Gives a row an empty cell of the kind at the end of that kind's cells.
void AddEmptyCell(TNTableRow& row, TNCellKind kind) {
    switch (kind) {
    case TNCellKind::Integer:
        row.integers.push_back(0);
        break;
    case TNCellKind::Text:
        row.texts.emplace_back();
        break;
    case TNCellKind::DateTime:
        row.times.emplace_back();
        break;
    case TNCellKind::Boolean:
        row.booleans.push_back(0);
        break;
    }
}

} // namespace

int TNTable::FindColumn(std::string_view columnName) const {
    const auto found = std::find_if(columns.begin(), columns.end(), [&](const TNTableCol& column) {
        return column.name.view() == columnName;
    });
    return found == columns.end() ? -1 : static_cast<int>(found - columns.begin());
}

// A repeated name never adds a column: with the same type it returns the column's slot (not its
// position), with another type kOtherType. For example, with Text columns "A" and "B" (text slots
// 0 and 1), adding Integer "C" gives integer slot 0 and returns position 2.
int TNTable::AddColumn(std::string_view columnName, std::int32_t type) {
    const int existing = FindColumn(columnName);
    if (existing >= 0)
        return columns[At(existing)].type == type ? columns[At(existing)].slot : kOtherType;
    // An invalid type, an empty name or a table already at kMaxColumns is refused before anything
    // changes.
    if (!IsValidType(type) || columnName.empty() || static_cast<int>(columns.size()) >= kMaxColumns)
        return -1;
    const TNCellKind kind = KindOf(type);
    int& ofKind = columnsPerKind[static_cast<std::size_t>(kind)];
    // Columns are only ever appended, so the new one takes the next slot of its kind and the
    // slots of the others stay as they are.
    TNTableCol column;
    column.name.Assign(columnName);
    column.type = type;
    column.slot = ofKind++;
    columns.push_back(std::move(column));
    // Existing rows get the new column's cell at the end of that kind's cells, which is the slot
    // just given out.
    for (auto& row : rows)
        AddEmptyCell(*row, kind);
    return static_cast<int>(columns.size()) - 1;
}

int TNTable::InsertRow() {
    if (rowCount() >= kMaxRows)
        return -1;
    const auto taken = [this](std::int32_t id) {
        return std::any_of(rows.begin(), rows.end(),
                           [id](const auto& row) { return row->rowId == id; });
    };
    // A wrapped counter may hit an id still in use. Then the next id follows the largest one: with
    // ids 3 and 7 and nextRowId 3, the row gets 8 and nextRowId becomes 9. When the largest id is
    // kMaxCounter, the next id starts again at 1.
    if (taken(nextRowId)) {
        std::int32_t largest = 0;
        for (const auto& row : rows)
            largest = std::max(largest, row->rowId);
        nextRowId = largest >= kMaxCounter ? 1 : largest + 1;
    }
    auto row = std::make_unique<TNTableRow>();
    row->rowId = nextRowId;
    nextRowId = nextRowId >= kMaxCounter ? 1 : nextRowId + 1;
    for (const TNTableCol& column : columns)
        AddEmptyCell(*row, KindOf(column.type));
    rows.push_back(std::move(row));
    return rowCount() - 1;
}

bool TNTable::FindCell(std::string_view columnName, int row, CellRef& cell) const {
    const int column = FindColumn(columnName);
    // An unknown column, a negative row or a row past the end gives false and leaves the cell
    // untouched.
    if (column < 0 || row < 0 || row >= rowCount())
        return false;
    const TNTableCol& found = columns[At(column)];
    cell = {KindOf(found.type), rows[At(row)].get(), At(found.slot)};
    return true;
}

void TNTable::CountChange() {
    // Wraps to 0 after kMaxCounter instead of overflowing the int32.
    changeCounter = changeCounter >= kMaxCounter ? 0 : changeCounter + 1;
}

bool TNTable::SetCellNumber(std::string_view columnName, int row, std::int32_t number) {
    CellRef cell{};
    if (!FindCell(columnName, row, cell))
        return false;
    TNTableRow& cells = *cell.row;
    const std::size_t slot = cell.slot;
    switch (cell.kind) {
    case TNCellKind::Integer:
        // Each kind takes the number in its own way: a text cell gets its decimal text ("42"), a
        // time cell takes it as Unix time, and a boolean cell stores 1 for any nonzero value.
        cells.integers[slot] = number;
        break;
    case TNCellKind::Text:
        cells.texts[slot].Assign(std::to_string(number));
        break;
    case TNCellKind::DateTime:
        cells.times[slot].SetFromUnixTime(number);
        break;
    case TNCellKind::Boolean:
        cells.booleans[slot] = number != 0 ? 1 : 0;
        break;
    }
    CountChange();
    return true;
}

bool TNTable::SetCellText(std::string_view columnName, int row, std::string_view text) {
    CellRef cell{};
    if (!FindCell(columnName, row, cell))
        return false;
    TNTableRow& cells = *cell.row;
    const std::size_t slot = cell.slot;
    const TNCellKind kind = cell.kind;
    // A time cell cannot be set from text, and false is returned without counting a change.
    if (kind == TNCellKind::DateTime)
        return false;
    if (kind == TNCellKind::Text) {
        cells.texts[slot].Assign(text);
    } else {
        const std::string number(text);
        // Integer and boolean cells accept only text that TNCommon::IsInteger approves, so "abc"
        // gives false and nothing changes.
        if (!TNCommon::IsInteger(number.c_str()))
            return false;
        const std::int32_t value = TNCommon::ParseInt(number.c_str());
        if (kind == TNCellKind::Integer)
            cells.integers[slot] = value;
        else
            cells.booleans[slot] = value != 0 ? 1 : 0;
    }
    CountChange();
    return true;
}

bool TNTable::GetCellText(std::string_view columnName, int row, TNString& output) const {
    // Cleared first, so a failed lookup leaves empty text.
    output.Assign("");
    CellRef cell{};
    if (!FindCell(columnName, row, cell))
        return false;
    const TNTableRow& cells = *cell.row;
    const std::size_t slot = cell.slot;
    switch (cell.kind) {
    case TNCellKind::Integer:
        output.Assign(std::to_string(cells.integers[slot]));
        break;
    case TNCellKind::Text:
        output.Assign(cells.texts[slot]);
        break;
    case TNCellKind::DateTime:
        // A time cell gives empty text and still reports true.
        break;
    case TNCellKind::Boolean:
        output.Assign(cells.booleans[slot] != 0 ? "1" : "0");
        break;
    }
    return true;
}

TNTable* TNDatabase::FindTable(std::string_view tableName) {
    for (auto& table : tables_)
        if (table->name.view() == tableName)
            return table.get();
    return nullptr;
}

int TNDatabase::FindOrAddTable(std::string_view tableName) {
    // An empty name is refused, and an existing name returns its index, so one name never becomes
    // two tables.
    if (tableName.empty())
        return -1;
    for (std::size_t i = 0; i < tables_.size(); ++i)
        if (tables_[i]->name.view() == tableName)
            return static_cast<int>(i);
    auto table = std::make_unique<TNTable>();
    table->name.Assign(tableName);
    tables_.push_back(std::move(table));
    return count() - 1;
}

namespace {

struct ColumnDefinition {
    const char* name;
    std::int32_t type;
};

bool DefineTable(TNDatabase& database, const char* tableName,
                 std::initializer_list<ColumnDefinition> columns) {
    const int index = database.FindOrAddTable(tableName);
    if (index < 0)
        return false;
    TNTable& table = database.table(index);
    // Stops at the first column refused; the table keeps the columns added before it. Defining the
    // same table again succeeds, because AddColumn returns the slot (never negative) for a name
    // with the same type. A name already used with another type gives kOtherType and false.
    return std::all_of(columns.begin(), columns.end(), [&](const ColumnDefinition& column) {
        return table.AddColumn(column.name, column.type) >= 0;
    });
}

} // namespace

bool DefineMainWindowTables(TNDatabase& advertisements, TNDatabase& contacts, TNDatabase& mail) {
    // By KindOf, the codes 50 to 52 hold text, 0 and 1 integers, 100 a time and 150 a boolean. All
    // three tables are defined even when an earlier one fails, because each result is kept
    // separately before they are combined.
    const bool ads =
        DefineTable(advertisements, "Advertisement", {{"Title", 50}, {"Text", 50}, {"Link", 50}});
    const bool book = DefineTable(contacts, "Contacts",
                                  {{"FullName", 51},
                                   {"Gender", 1},
                                   {"BirthDay", 100},
                                   {"BirthDayAlert", 150},
                                   {"MainGroup", 0},
                                   {"MobilePhone", 51},
                                   {"SmsGate", 1},
                                   {"Email", 51},
                                   {"Note", 52}});
    const bool sent = DefineTable(
        mail, "Mail",
        {{"SentDate", 100}, {"MobilePhone", 51}, {"SmsGate", 1}, {"FullName", 51}, {"Text", 52}});
    return ads && book && sent;
}
