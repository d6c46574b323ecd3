#pragma once

#include "core/TNString.h"
#include "core/TNTime.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// A small in-memory table engine: named tables of named, typed columns and rows of cells addressed
// by column name and row index. Nothing of it is stored on disk.

// Column type codes come in ranges; the range decides how a cell is held.
enum class TNCellKind { Integer, Text, DateTime, Boolean };

struct TNTableCol {
    TNString name;
    std::int32_t type = 0;
    std::int32_t slot = 0; // position among the columns of the same kind
};

struct TNTableRow {
    std::int32_t rowId = 0;
    std::vector<std::int32_t> integers;
    std::vector<TNString> texts;
    std::vector<TNTime> times;
    std::vector<std::uint8_t> booleans;
};

class TNTable {
public:
    static constexpr int kMaxColumns = 10000;
    static constexpr int kMaxRows = 100000000;
    static constexpr std::int32_t kMaxCounter = 2099999999;
    // AddColumn result for a name already used with another type.
    static constexpr int kOtherType = -2;

    TNString name;
    TNTime created;
    TNTime modified;
    std::vector<TNTableCol> columns;
    std::vector<std::unique_ptr<TNTableRow>> rows;
    std::array<int, 4> columnsPerKind{};
    std::int32_t nextRowId = 1;
    std::int32_t changeCounter = 0;
    std::int32_t cursor = 0; // a position a reader may keep in the table

    int rowCount() const { return static_cast<int>(rows.size()); }

    // Index of the column of that exact name, or -1.
    int FindColumn(std::string_view columnName) const;
    // An existing name: its slot when the type agrees, kOtherType when not. Otherwise appends the
    // column, gives every row an empty cell for it and returns its position; -1 when refused.
    int AddColumn(std::string_view columnName, std::int32_t type);
    // Appends a row of empty cells under a fresh row id; returns its index or -1.
    int InsertRow();

    bool SetCellNumber(std::string_view columnName, int row, std::int32_t number);
    bool SetCellText(std::string_view columnName, int row, std::string_view text);
    bool GetCellText(std::string_view columnName, int row, TNString& output) const;

    static bool IsValidType(std::int32_t type) { return type >= 0 && type < 200; }
    static TNCellKind KindOf(std::int32_t type) { return static_cast<TNCellKind>(type / 50); }

private:
    // Where a cell is held: its kind, its row and its slot in that row's cells of the kind.
    struct CellRef {
        TNCellKind kind;
        TNTableRow* row;
        std::size_t slot;
    };
    // False when the column name or the row index is unknown.
    bool FindCell(std::string_view columnName, int row, CellRef& cell) const;
    void CountChange();
};

// A named set of tables, each owned by it.
class TNDatabase {
public:
    int count() const { return static_cast<int>(tables_.size()); }
    TNTable& table(int i) { return *tables_[static_cast<std::size_t>(i)]; }

    // The table of exactly that name, or null.
    TNTable* FindTable(std::string_view tableName);
    // Index of the table, appended empty when missing; -1 for an empty name.
    int FindOrAddTable(std::string_view tableName);

private:
    std::vector<std::unique_ptr<TNTable>> tables_;
};

// The result rows of a query. No query is ever run, so it stays empty.
class TNTableIndex {
public:
    int count() const { return static_cast<int>(rows_.size()); }

private:
    std::vector<int> rows_;
};

// Defines the tables the main window works with, each in a database of its own: "Advertisement",
// "Contacts" and "Mail". False when a table or column could not be defined.
bool DefineMainWindowTables(TNDatabase& advertisements, TNDatabase& contacts, TNDatabase& mail);
