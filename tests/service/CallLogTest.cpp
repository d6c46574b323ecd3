// The service's call log, in a data folder of an earlier version of the service.
#include "service/Database.h"
#include "service/Form.h"
#include "service/Service.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A database whose call log was made before the log kept the piece requests, with one call in it.
void MakeOldCallLog(const std::filesystem::path& file) {
    kalvera::Database db;
    ASSERT_TRUE(db.Open(file));
    ASSERT_TRUE(db.Exec("DROP TABLE api_calls;"
                        "CREATE TABLE api_calls(id INTEGER PRIMARY KEY, time INTEGER NOT NULL, "
                        "request TEXT NOT NULL, app_id TEXT NOT NULL, app_prefix TEXT NOT NULL, "
                        "version TEXT NOT NULL);"
                        "INSERT INTO api_calls VALUES(1, 5, 'sync', '15', 'dorin', '409');"));
}

TEST(CallLog, AnOlderDatabaseGainsThePieceColumnsAndKeepsItsCalls) {
    TempFolder folder;
    kalvera::Service service(folder.path());
    MakeOldCallLog(service.folder.database());
    std::string error;
    ASSERT_TRUE(service.Open(error)) << error;

    service.RecordCall("download", kalvera::Form::FromTarget(
                                       "/api/download.php?File=program.bin&Version=410&From=250000"
                                       "&MaxLength=250000&AppID=15&AppPrefix=dorin"));
    std::vector<std::string> rows;
    auto lock = service.db.Lock();
    kalvera::Statement select(service.db, "SELECT request, version, file, from_offset, max_length "
                                          "FROM api_calls ORDER BY id");
    while (select.Next()) {
        std::string row;
        for (int column = 0; column < 5; ++column)
            row += select.Bytes(column) + "|";
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"sync|409||||",
                                              "download|410|program.bin|250000|250000|"}));
}

} // namespace
