#include "service/Database.h"

#include "service/Files.h"

#include <sqlite3.h>

namespace kalvera {

namespace {

// Texts of the client are Windows-1250 bytes: they are stored as BLOBs so that SQLite never
// reinterprets them as UTF-8. E-mail addresses and user names are stored in lower case.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    credit INTEGER NOT NULL DEFAULT 0,
    price INTEGER NOT NULL DEFAULT 300,
    unlimited INTEGER NOT NULL DEFAULT 0,
    can_sync_contacts INTEGER NOT NULL DEFAULT 1,
    contacts_rev INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS smsmanager_accounts(
    id INTEGER PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    credit INTEGER NOT NULL DEFAULT 0,
    price_high INTEGER NOT NULL DEFAULT 150,
    price_lowcost INTEGER NOT NULL DEFAULT 90);
CREATE TABLE IF NOT EXISTS smsmanager_senders(
    account_id INTEGER NOT NULL,
    sender TEXT NOT NULL,
    PRIMARY KEY(account_id, sender));
CREATE TABLE IF NOT EXISTS installations(
    id INTEGER PRIMARY KEY,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS web_logins(
    token_hash TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL,
    inst_id INTEGER NOT NULL,
    expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS contacts(
    id INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL,
    rev INTEGER NOT NULL,
    last_inst INTEGER NOT NULL,
    deleted INTEGER NOT NULL DEFAULT 0,
    title INTEGER NOT NULL DEFAULT 0,
    full_name BLOB NOT NULL DEFAULT x'',
    who_is_it BLOB NOT NULL DEFAULT x'',
    show_who_is_it INTEGER NOT NULL DEFAULT 0,
    note BLOB NOT NULL DEFAULT x'',
    groups_count INTEGER NOT NULL DEFAULT 0,
    has_anniv INTEGER NOT NULL DEFAULT 0,
    anniv_id INTEGER NOT NULL DEFAULT 0,
    anniv_type INTEGER NOT NULL DEFAULT 1,
    anniv_date TEXT NOT NULL DEFAULT '',
    anniv_notify INTEGER NOT NULL DEFAULT 0,
    item0_id INTEGER NOT NULL DEFAULT 0,
    item0_type INTEGER NOT NULL DEFAULT 1,
    item0_name BLOB NOT NULL DEFAULT x'',
    item0_value BLOB NOT NULL DEFAULT x'',
    item0_info INTEGER NOT NULL DEFAULT 0,
    item1_id INTEGER NOT NULL DEFAULT 0,
    item1_type INTEGER NOT NULL DEFAULT 50,
    item1_name BLOB NOT NULL DEFAULT x'',
    item1_value BLOB NOT NULL DEFAULT x'',
    item1_info INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS contacts_by_rev ON contacts(account_id, rev);
CREATE TABLE IF NOT EXISTS counters(
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS outbox(
    id INTEGER PRIMARY KEY,
    time INTEGER NOT NULL,
    channel TEXT NOT NULL,
    account TEXT NOT NULL,
    recipient TEXT NOT NULL,
    sender BLOB NOT NULL,
    tier TEXT NOT NULL,
    parts INTEGER NOT NULL,
    cost INTEGER NOT NULL,
    text BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS settings(
    name TEXT PRIMARY KEY,
    value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS updates(
    version INTEGER PRIMARY KEY,
    file_list BLOB NOT NULL,
    folder_list BLOB NOT NULL,
    manifest BLOB NOT NULL,
    signature TEXT NOT NULL,
    published INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS update_files(
    version INTEGER NOT NULL,
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    folder TEXT NOT NULL,
    size INTEGER NOT NULL,
    sha256 TEXT NOT NULL,
    PRIMARY KEY(version, position));
CREATE TABLE IF NOT EXISTS api_calls(
    id INTEGER PRIMARY KEY,
    time INTEGER NOT NULL,
    request TEXT NOT NULL,
    app_id TEXT NOT NULL,
    app_prefix TEXT NOT NULL,
    version TEXT NOT NULL,
    file TEXT NOT NULL DEFAULT '',
    from_offset TEXT NOT NULL DEFAULT '',
    max_length TEXT NOT NULL DEFAULT '');
)sql";

} // namespace

Database::~Database() {
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
    }
}

bool Database::Open(const std::filesystem::path& file) {
    // The mutex is recursive, so a caller that already holds the lock may call Open.
    auto lock = Lock();
    // Accounts and their contacts are nobody else's business. SQLite gives its -wal and -shm
    // files the rights of the database file.
    for (const char* suffix : {"-wal", "-shm"}) {
        // Create is false here: only journal files left from an earlier run are tightened, and a
        // missing one is not an error.
        MakeOwnerOnly(file.string() + suffix, false);
    }
    // The database file is created with 0600 before SQLite opens it, so it never exists with wider
    // rights.
    if (!MakeOwnerOnly(file) ||
        sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        return false;
    }
    // The administration commands run as separate processes beside the service.
    sqlite3_busy_timeout(db_, 15000);
    // In WAL mode NORMAL keeps the database consistent through a crash; only the last
    // commits before a power loss may be lost, and every commit no longer waits for the disk.
    return Exec("PRAGMA journal_mode=WAL") && Exec("PRAGMA synchronous=NORMAL") &&
           Exec("PRAGMA foreign_keys=ON") && CreateSchema();
}

bool Database::CreateSchema() {
    // A failure in the schema or the column additions rolls back and the comma expression yields
    // false; otherwise the result is that of COMMIT.
    return Exec("BEGIN IMMEDIATE") &&
           (Exec(kSchema) && AddCallColumns() ? Exec("COMMIT") : (Exec("ROLLBACK"), false));
}

// A database made before the call log kept the piece requests lacks their columns.
bool Database::AddCallColumns() {
    static constexpr const char* kColumns[][2] = {
        {"file", "ALTER TABLE api_calls ADD COLUMN file TEXT NOT NULL DEFAULT ''"},
        {"from_offset", "ALTER TABLE api_calls ADD COLUMN from_offset TEXT NOT NULL DEFAULT ''"},
        {"max_length", "ALTER TABLE api_calls ADD COLUMN max_length TEXT NOT NULL DEFAULT ''"},
    };
    for (const auto& [name, alter] : kColumns) {
        // A fresh statement per column; a row means the column already exists. A new database gets
        // the columns from kSchema, so no ALTER runs there.
        Statement present(*this, "SELECT 1 FROM pragma_table_info('api_calls') WHERE name = ?1");
        present.BindText(1, name);
        if (!present.ok())
            return false;
        // Only a missing column is added; if its ALTER fails, the caller rolls back the whole
        // schema transaction.
        if (!present.Next() && !Exec(alter))
            return false;
    }
    return true;
}

bool Database::Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t Database::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

int Database::Changes() const {
    return sqlite3_changes(db_);
}

Statement::Statement(Database& db, const char* sql) {
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        // Clears any partial handle, so ok() is false and every later call on this statement is
        // refused.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, std::int64_t value) {
    // failed_ only ever turns true: one failed bind makes the statement refuse to run, even if
    // later binds succeed.
    failed_ |= !ok() || sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK;
    return *this;
}

Statement& Statement::Bind(int index, const std::optional<std::int64_t>& value) {
    // An unbound parameter reads as NULL in SQLite, so nothing is bound and failed_ is left
    // unchanged.
    return value ? Bind(index, *value) : *this;
}

Statement& Statement::BindText(int index, std::string_view text) {
    failed_ |= !ok() || sqlite3_bind_text64(stmt_, index, text.data(), text.size(),
                                            SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK;
    return *this;
}

Statement& Statement::BindBytes(int index, std::string_view bytes) {
    // A zero-length blob needs a non-null pointer, or SQLite binds NULL.
    static const char kEmpty = 0;
    // For example, an empty contact name is bound as a zero-length blob, which satisfies the NOT
    // NULL columns.
    const char* data = bytes.empty() ? &kEmpty : bytes.data();
    failed_ |= !ok() ||
               sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK;
    return *this;
}

bool Statement::Next() {
    // False covers both the end of the rows and an error; callers cannot tell them apart from this
    // result.
    return ok() && !failed_ && sqlite3_step(stmt_) == SQLITE_ROW;
}

bool Statement::Run() {
    if (!ok() || failed_) {
        return false;
    }
    int rc = sqlite3_step(stmt_);
    // Any rows a statement does produce are skipped, so only the final step decides success.
    while (rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt_);
    }
    return rc == SQLITE_DONE;
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::Bytes(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    // NULL, a zero-length blob and an out-of-range column all give empty text; the bytes are
    // copied before the next step can invalidate them.
    if (data == nullptr || size <= 0) {
        return {};
    }
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Database& db) : db_(db) {
    // When BEGIN fails (for example, another process keeps the database busy past the timeout),
    // ok() is false and Commit refuses.
    begun_ = db_.Exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    // Only a transaction that began and was not committed is rolled back, so a failed Commit also
    // ends in ROLLBACK here.
    if (begun_ && !done_) {
        db_.Exec("ROLLBACK");
    }
}

bool Transaction::Commit() {
    if (!begun_ || done_) {
        return false;
    }
    // done_ is set only by a successful COMMIT; a second Commit call returns false.
    done_ = db_.Exec("COMMIT");
    return done_;
}

} // namespace kalvera
