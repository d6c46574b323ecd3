#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kalvera {

// One SQLite connection in WAL mode, shared by the request threads of one process. Every user of
// the connection holds `Lock()` for the whole of its statement or transaction; other processes
// (the administration commands) wait on SQLite's busy timeout.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (or creates) the database and brings its schema up to date.
    bool Open(const std::filesystem::path& file);
    bool Exec(const char* sql);
    std::int64_t LastInsertId() const;
    int Changes() const;
    sqlite3* handle() const { return db_; }
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(mutex_); }

private:
    bool CreateSchema();
    bool AddCallColumns();

    sqlite3* db_ = nullptr;
    std::recursive_mutex mutex_;
};

// A prepared statement; parameters are bound by position (1-based), columns read by index.
class Statement {
public:
    Statement(Database& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& Bind(int index, std::int64_t value);
    // Leaves the parameter NULL when there is no value.
    Statement& Bind(int index, const std::optional<std::int64_t>& value);
    // Text that SQLite may compare (ASCII: e-mails, hashes, names of settings).
    Statement& BindText(int index, std::string_view text);
    // Bytes kept exactly as received (Windows-1250 texts of the client).
    Statement& BindBytes(int index, std::string_view bytes);
    // True while a row is available.
    bool Next();
    // Runs a statement that returns no rows; true when it completed.
    bool Run();

    std::int64_t Int(int column) const;
    std::string Bytes(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back unless committed. The caller holds the lock.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool ok() const { return begun_; }
    bool Commit();

private:
    Database& db_;
    bool begun_ = false;
    bool done_ = false;
};

} // namespace kalvera
