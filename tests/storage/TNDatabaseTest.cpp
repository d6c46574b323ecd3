/*
 * Checks the in-memory table model: columns are declared by name and a numeric type, columns of
 * the same kind share per-row cell arrays and each gets a slot index within its kind, and cell
 * writes convert text or numbers as the column's kind allows. The fixture builds one table with
 * integer (0), text (50, 52), time (100) and flag (150) columns, and the tests add rows before or
 * after columns to show existing rows gaining cells. Row ids and the change counter both wrap at
 * kMaxCounter. The last test pins the table layouts the main window defines.
 */
#include "storage/TNDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class TNTableTest : public ::testing::Test {
protected:
    // Title and Note are both text kinds, so Note takes text slot 1, which the re-declaration
    // check below relies on.
    TNTableTest() {
        table.AddColumn("Number", 0);
        table.AddColumn("Title", 50);
        table.AddColumn("When", 100);
        table.AddColumn("Flag", 150);
        table.AddColumn("Note", 52);
    }
    // EXPECT rather than ASSERT so a failed read is recorded with the column name and the test
    // goes on with whatever text was left.
    std::string Cell(const char* column, int row) {
        TNString text;
        EXPECT_TRUE(table.GetCellText(column, row, text)) << column;
        return text.str();
    }

    TNTable table;
};

// Re-declaring an existing name with its own type returns that column's slot within its kind
// (Title 0, Note 1), whereas a brand-new name returns its column index (5). A clashing type adds
// nothing, which is why the count stays at 5 before "title" is added.
TEST_F(TNTableTest, AColumnNameIsDefinedOnceWithOneType) {
    EXPECT_EQ(table.AddColumn("Title", 50), 0);
    EXPECT_EQ(table.AddColumn("Note", 52), 1); // the slot among the text columns
    EXPECT_EQ(table.AddColumn("Title", 51), TNTable::kOtherType);
    EXPECT_EQ(table.columns.size(), 5u);
    EXPECT_EQ(table.AddColumn("title", 50), 5); // names are compared exactly
    EXPECT_EQ(table.AddColumn("Bad", 200), -1);
    EXPECT_EQ(table.AddColumn("", 0), -1);
}

// Integer and flag cells read back as "0", text and time cells as empty. A failed read clears the
// output ("x" becomes ""), and rows on either side of the range are refused.
TEST_F(TNTableTest, ANewRowHoldsEmptyCells) {
    ASSERT_EQ(table.InsertRow(), 0);
    EXPECT_EQ(Cell("Number", 0), "0");
    EXPECT_EQ(Cell("Title", 0), "");
    EXPECT_EQ(Cell("When", 0), "");
    EXPECT_EQ(Cell("Flag", 0), "0");
    TNString text("x");
    EXPECT_FALSE(table.GetCellText("Missing", 0, text));
    EXPECT_EQ(text.str(), "");
    EXPECT_FALSE(table.GetCellText("Title", 1, text));
    EXPECT_FALSE(table.GetCellText("Title", -1, text));
}

TEST_F(TNTableTest, CellsTakeNumbersAndTextsAsTheirKindAllows) {
    table.InsertRow();
    struct Case {
        const char* column;
        const char* text;
        bool accepted;
        const char* stored;
    };
    // The cases run in order on the same row, so each stored value is what the previous accepted
    // case left: "12a" must parse whole and is refused, leaving 0. Flag "7" stores 1, and the
    // refused "x" keeps that 1. Date text is refused by the time column.
    const Case cases[] = {{"Number", "12a", false, "0"},    {"Number", "-12", true, "-12"},
                          {"Flag", "7", true, "1"},         {"Flag", "x", false, "1"},
                          {"Flag", "0", true, "0"},         {"Title", "Ahoj", true, "Ahoj"},
                          {"When", "2013-05-07", false, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(table.SetCellText(c.column, 0, c.text), c.accepted) << c.column << c.text;
        EXPECT_EQ(Cell(c.column, 0), c.stored) << c.column << c.text;
    }
    // SetCellNumber writes decimal text into a text column, stores 1 for any nonzero flag, and
    // puts raw seconds into the row's times array at the column's slot (0, the only time column).
    EXPECT_TRUE(table.SetCellNumber("Title", 0, -45));
    EXPECT_EQ(Cell("Title", 0), "-45");
    EXPECT_TRUE(table.SetCellNumber("Flag", 0, 3));
    EXPECT_EQ(Cell("Flag", 0), "1");
    EXPECT_TRUE(table.SetCellNumber("When", 0, 86400));
    EXPECT_EQ(table.rows[0]->times[0].unixTime, 86400u);
    EXPECT_FALSE(table.SetCellNumber("Missing", 0, 1));
    EXPECT_FALSE(table.SetCellNumber("Number", 1, 1));
}

// Each accepted write adds one to changeCounter, and the step past kMaxCounter wraps it to 0. A
// refused write leaves it unchanged.
TEST_F(TNTableTest, EveryCellWriteCountsAsAChange) {
    table.InsertRow();
    table.changeCounter = TNTable::kMaxCounter - 1;
    EXPECT_TRUE(table.SetCellNumber("Number", 0, 1));
    EXPECT_EQ(table.changeCounter, TNTable::kMaxCounter);
    EXPECT_TRUE(table.SetCellText("Title", 0, "a"));
    EXPECT_EQ(table.changeCounter, 0);
    EXPECT_FALSE(table.SetCellText("Number", 0, "a"));
    EXPECT_EQ(table.changeCounter, 0);
}

// Starting from nextRowId 2, the new id comes out as 6, one past the largest id present (5) rather
// than a smaller free value, and nextRowId moves to 7.
TEST_F(TNTableTest, RowIdsSkipPastIdsAlreadyTaken) {
    for (int i = 0; i < 3; ++i)
        table.InsertRow();
    table.rows[2]->rowId = 5;
    table.nextRowId = 2;
    const int row = table.InsertRow();
    EXPECT_EQ(table.rows[static_cast<std::size_t>(row)]->rowId, 6);
    EXPECT_EQ(table.nextRowId, 7);

    // An id of kMaxCounter is still handed out; the next id then wraps to 1, not 0.
    table.nextRowId = TNTable::kMaxCounter;
    EXPECT_EQ(table.rows[static_cast<std::size_t>(table.InsertRow())]->rowId, TNTable::kMaxCounter);
    EXPECT_EQ(table.nextRowId, 1);
}

// "Second" is the third text kind column, so it gets slot 2. The existing row keeps "keep" in slot
// 0, and writing slot 2 leaves Note's slot 1 empty.
TEST_F(TNTableTest, AColumnAddedLaterGivesExistingRowsAnEmptyCell) {
    table.InsertRow();
    table.SetCellText("Title", 0, "keep");
    EXPECT_EQ(table.AddColumn("Second", 51), 5);
    EXPECT_EQ(table.columns[5].slot, 2);
    EXPECT_EQ(Cell("Second", 0), "");
    EXPECT_EQ(Cell("Title", 0), "keep");
    EXPECT_TRUE(table.SetCellText("Second", 0, "new"));
    EXPECT_EQ(Cell("Note", 0), "");
}

// An empty name is refused with -1; names are case-sensitive, and finding an existing table
// returns its index.
TEST(TNDatabase, TablesAreFoundByExactName) {
    TNDatabase database;
    EXPECT_EQ(database.FindTable("Mail"), nullptr);
    EXPECT_EQ(database.FindOrAddTable(""), -1);
    EXPECT_EQ(database.FindOrAddTable("Mail"), 0);
    EXPECT_EQ(database.FindOrAddTable("Mail"), 0);
    EXPECT_EQ(database.FindOrAddTable("mail"), 1);
    ASSERT_NE(database.FindTable("Mail"), nullptr);
    EXPECT_EQ(database.FindTable("Mail")->name.str(), "Mail");
}

TEST(TNDatabase, TheMainWindowTablesAreDefinedEachInItsOwnDatabase) {
    TNDatabase ads;
    TNDatabase contacts;
    TNDatabase mail;
    ASSERT_TRUE(DefineMainWindowTables(ads, contacts, mail));
    struct Expected {
        TNDatabase* database;
        const char* table;
        std::vector<std::pair<std::string, int>> columns;
    };
    const Expected expected[] = {
        {&ads, "Advertisement", {{"Title", 50}, {"Text", 50}, {"Link", 50}}},
        {&contacts,
         "Contacts",
         {{"FullName", 51},
          {"Gender", 1},
          {"BirthDay", 100},
          {"BirthDayAlert", 150},
          {"MainGroup", 0},
          {"MobilePhone", 51},
          {"SmsGate", 1},
          {"Email", 51},
          {"Note", 52}}},
        {&mail,
         "Mail",
         {{"SentDate", 100}, {"MobilePhone", 51}, {"SmsGate", 1}, {"FullName", 51}, {"Text", 52}}}};
    // Each database must hold exactly one table, its columns in declaration order with their types
    // and no rows.
    for (const Expected& e : expected) {
        ASSERT_EQ(e.database->count(), 1) << e.table;
        TNTable* table = e.database->FindTable(e.table);
        ASSERT_NE(table, nullptr) << e.table;
        ASSERT_EQ(table->columns.size(), e.columns.size()) << e.table;
        for (std::size_t i = 0; i < e.columns.size(); ++i) {
            EXPECT_EQ(table->columns[i].name.str(), e.columns[i].first) << e.table;
            EXPECT_EQ(table->columns[i].type, e.columns[i].second) << e.columns[i].first;
        }
        EXPECT_EQ(table->rowCount(), 0) << e.table;
    }
    // Slots count only earlier columns of the same kind. Email follows FullName and MobilePhone
    // (types 51), giving text slot 2, and MainGroup (0) follows Gender (1) in the integer slots.
    const TNTable& contactTable = *contacts.FindTable("Contacts");
    EXPECT_EQ(contactTable.columns[7].slot, 2); // "Email", the third text column
    EXPECT_EQ(contactTable.columns[4].slot, 1); // "MainGroup", the second integer column
    EXPECT_EQ(contactTable.columns[6].slot, 2); // "SmsGate", the third
}

} // namespace
