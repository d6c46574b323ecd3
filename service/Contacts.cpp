/*
 * Keeps the server copy of each account's address book in the database and exchanges changes with
 * clients. Synchronise holds the database lock and one transaction while Apply stores or deletes
 * each change the client sent, then CollectChanges appends what other installations changed since
 * the client's last revision. Every write first takes the next value of the account's contacts_rev
 * counter through NextRevision and records the installation that made it. That pair is what
 * CollectChanges filters on. The private helpers take no lock themselves: Synchronise and
 * AddServerContact call them inside a lock and a transaction. ResolveInstallation hands out the
 * installation numbers and takes its own lock.
 */
#include "service/Contacts.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <set>

namespace kalvera {

namespace {

// Twenty-three columns: id and deleted, the 11 record fields, then five per item. ReadRecord reads
// them in this order, and CollectChanges appends rev as index 23.
constexpr const char* kRecordColumns =
    "id, deleted, title, full_name, who_is_it, show_who_is_it, note, groups_count, has_anniv, "
    "anniv_id, anniv_type, anniv_date, anniv_notify, item0_id, item0_type, item0_name, "
    "item0_value, item0_info, item1_id, item1_type, item1_name, item1_value, item1_info";

// Binds the 21 data fields of a record from parameter `first` on, in the order of the columns
// after "deleted" above.
void BindRecord(Statement& statement, int first, const ContactRecord& record) {
    // Booleans are stored as 0 or 1, and texts go in as bytes because they are Windows-1250; only
    // the date is bound as text.
    statement.Bind(first, record.title)
        .BindBytes(first + 1, record.fullName)
        .BindBytes(first + 2, record.whoIsIt)
        .Bind(first + 3, record.showWhoIsIt ? 1 : 0)
        .BindBytes(first + 4, record.note)
        .Bind(first + 5, record.groupsCount)
        .Bind(first + 6, record.hasAnniversary ? 1 : 0)
        .Bind(first + 7, record.anniversaryId)
        .Bind(first + 8, record.anniversaryType)
        .BindText(first + 9, record.anniversaryDate)
        .Bind(first + 10, record.notify ? 1 : 0);
    // With first at 4, item0 takes parameters 15 to 19 and item1 takes 20 to 24, matching the
    // numbering in Store's statements.
    int at = first + 11;
    for (const auto& item : record.items) {
        statement.Bind(at, item.id)
            .Bind(at + 1, item.type)
            .BindBytes(at + 2, item.name)
            .BindBytes(at + 3, item.value)
            .Bind(at + 4, item.info);
        at += 5;
    }
}

// Depends entirely on the column order of kRecordColumns; values are cast back to the record's
// 32-bit field types.
ContactRecord ReadRecord(const Statement& row) {
    ContactRecord record;
    int at = 0;
    record.serverId = static_cast<std::uint32_t>(row.Int(at++));
    record.deleted = row.Int(at++) != 0;
    record.title = static_cast<std::int32_t>(row.Int(at++));
    record.fullName = row.Bytes(at++);
    record.whoIsIt = row.Bytes(at++);
    record.showWhoIsIt = row.Int(at++) != 0;
    record.note = row.Bytes(at++);
    record.groupsCount = static_cast<std::int32_t>(row.Int(at++));
    record.hasAnniversary = row.Int(at++) != 0;
    record.anniversaryId = static_cast<std::uint32_t>(row.Int(at++));
    record.anniversaryType = static_cast<std::int32_t>(row.Int(at++));
    record.anniversaryDate = row.Bytes(at++);
    record.notify = row.Int(at++) != 0;
    for (auto& item : record.items) {
        item.id = static_cast<std::uint32_t>(row.Int(at++));
        item.type = static_cast<std::int32_t>(row.Int(at++));
        item.name = row.Bytes(at++);
        item.value = row.Bytes(at++);
        item.info = static_cast<std::int32_t>(row.Int(at++));
    }
    return record;
}

// Whole seconds since the epoch, used as an installation's creation time.
std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Contact, anniversary and item ids travel in 32-bit unsigned fields, so nothing larger may be
// handed out.
constexpr std::int64_t kMaxId = std::numeric_limits<std::uint32_t>::max();
// Installation numbers stay positive in 32 bits, signed or not, as every client reads them.
constexpr std::int64_t kMaxInstallation = std::numeric_limits<std::int32_t>::max();

} // namespace

std::uint32_t ResolveInstallation(Database& db, std::int64_t sent) {
    auto lock = db.Lock();
    // A number the client sent is kept only when it lies in 1 to 2^31 - 1 and a row for it exists.
    if (sent > 0 && sent <= kMaxInstallation) {
        Statement known(db, "SELECT 1 FROM installations WHERE id = ?1");
        if (known.Bind(1, sent).Next()) {
            return static_cast<std::uint32_t>(sent);
        }
    }
    // A number this service never issued counts as none: a client can neither take a number
    // that the service will issue later nor push the numbers out of their range. Numbers above
    // the range that an older service recorded are passed over.
    Statement create(db, "INSERT INTO installations(id, created) "
                         "SELECT coalesce(max(id), 0) + 1, ?1 FROM installations WHERE id < ?2 "
                         "RETURNING id");
    // The new number is one above the largest stored number below the cap. For example, stored ids
    // 1, 2 and 7 give 8, and an id above the cap is ignored.
    if (!create.Bind(1, Now()).Bind(2, kMaxInstallation).Next()) {
        return 0;
    }
    const std::int64_t id = create.Int(0);
    // A returned number outside the range is reported as 0, the same as a failed insert.
    return id > 0 && id <= kMaxInstallation ? static_cast<std::uint32_t>(id) : 0;
}

// The increment and the read happen in one statement; 0 means the account row is missing, and
// every caller treats that as failure.
std::int64_t ContactStore::NextRevision(std::int64_t accountId) {
    Statement next(db_, "UPDATE accounts SET contacts_rev = contacts_rev + 1 WHERE id = ?1 "
                        "RETURNING contacts_rev");
    return next.Bind(1, accountId).Next() ? next.Int(0) : 0;
}

// One counter named 'contact-part' serves anniversary and item ids for all accounts, and the first
// use inserts 1. Nonzero ids are kept. On failure, ids already assigned in this call stay in the
// record.
bool ContactStore::AssignIds(ContactRecord& record) {
    const auto nextId = [this]() -> std::uint32_t {
        Statement next(db_, "INSERT INTO counters(name, value) VALUES('contact-part', 1) "
                            "ON CONFLICT(name) DO UPDATE SET value = value + 1 RETURNING value");
        return next.Next() && next.Int(0) <= kMaxId ? static_cast<std::uint32_t>(next.Int(0)) : 0;
    };
    if (record.hasAnniversary && record.anniversaryId == 0) {
        record.anniversaryId = nextId();
        if (record.anniversaryId == 0) {
            return false;
        }
    }
    for (auto& item : record.items) {
        if (item.id == 0) {
            item.id = nextId();
            if (item.id == 0) {
                return false;
            }
        }
    }
    return true;
}

// Scoped to the account, so an id that belongs to another account counts as unknown.
bool ContactStore::FindOwned(std::int64_t accountId, std::uint32_t serverId) {
    Statement select(db_, "SELECT 1 FROM contacts WHERE id = ?1 AND account_id = ?2");
    return select.Bind(1, serverId).Bind(2, accountId).Next();
}

bool ContactStore::Store(std::int64_t accountId, std::uint32_t installation,
                         ContactRecord& record) {
    // The revision is taken before anything else, so every stored version carries a fresh one.
    const std::int64_t revision = NextRevision(accountId);
    if (revision == 0 || !AssignIds(record)) {
        return false;
    }
    // The update also sets deleted to 0, so storing a contact that was deleted brings it back.
    const bool isNew = record.serverId == 0;
    Statement statement(
        db_,
        isNew ? "INSERT INTO contacts(account_id, rev, last_inst, deleted, title, full_name, "
                "who_is_it, show_who_is_it, note, groups_count, has_anniv, anniv_id, anniv_type, "
                "anniv_date, anniv_notify, item0_id, item0_type, item0_name, item0_value, "
                "item0_info, item1_id, item1_type, item1_name, item1_value, item1_info) "
                "VALUES(?1, ?2, ?3, 0, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
                "?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24)"
              : "UPDATE contacts SET rev = ?2, last_inst = ?3, deleted = 0, title = ?4, "
                "full_name = ?5, who_is_it = ?6, show_who_is_it = ?7, note = ?8, "
                "groups_count = ?9, has_anniv = ?10, anniv_id = ?11, anniv_type = ?12, "
                "anniv_date = ?13, anniv_notify = ?14, item0_id = ?15, item0_type = ?16, "
                "item0_name = ?17, item0_value = ?18, item0_info = ?19, item1_id = ?20, "
                "item1_type = ?21, item1_name = ?22, item1_value = ?23, item1_info = ?24 "
                "WHERE account_id = ?1 AND id = ?25");
    // Parameters 1 to 3 are bound here, 4 to 24 by BindRecord, and 25 only for the update, whose
    // WHERE clause needs it.
    statement.Bind(1, accountId).Bind(2, revision).Bind(3, installation);
    BindRecord(statement, 4, record);
    if (!isNew) {
        statement.Bind(25, record.serverId);
    }
    // The new row id becomes serverId, which is 32-bit, so a larger id is refused.
    if (!statement.Run() || (isNew && db_.LastInsertId() > kMaxId)) {
        return false;
    }
    if (isNew) {
        record.serverId = static_cast<std::uint32_t>(db_.LastInsertId());
    }
    record.deleted = false;
    return true;
}

bool ContactStore::MarkDeleted(std::int64_t accountId, std::uint32_t installation,
                               std::uint32_t serverId) {
    // The revision is taken even when the contact is already deleted and the update changes no
    // row.
    const std::int64_t revision = NextRevision(accountId);
    Statement update(db_, "UPDATE contacts SET deleted = 1, rev = ?3, last_inst = ?4 "
                          "WHERE account_id = ?1 AND id = ?2 AND deleted = 0");
    return revision != 0 && update.Bind(1, accountId)
                                .Bind(2, serverId)
                                .Bind(3, revision)
                                .Bind(4, installation)
                                .Run();
}

// Removal echoes a bare deleted record and touches only a contact this account owns. A change to a
// known contact updates it. An unknown contact with a non-empty name is created. An unknown one
// with an empty name is echoed with serverId 0 and not stored.
bool ContactStore::Apply(std::int64_t accountId, std::uint32_t installation,
                         const ContactChange& change, Exchange& out) {
    ReplyContact echo{change.clientId, change.record};
    const bool known = change.serverId != 0 && FindOwned(accountId, change.serverId);
    if (change.remove) {
        echo.record = ContactRecord{};
        echo.record.serverId = change.serverId;
        echo.record.deleted = true;
        if (known && !MarkDeleted(accountId, installation, change.serverId)) {
            return false;
        }
    } else if (known || !change.record.fullName.empty()) {
        // A contact the service does not hold (new, or unknown to this account) gets a new
        // identifier; an identifier of another account is never touched.
        echo.record.serverId = known ? change.serverId : 0;
        if (!Store(accountId, installation, echo.record)) {
            return false;
        }
    } else {
        echo.record.serverId = 0;
    }
    // Without its index the client could not tell which of its contacts the echo is.
    if (echo.pos >= 0) {
        out.contacts.push_back(std::move(echo));
    }
    return true;
}

bool ContactStore::CollectChanges(std::int64_t accountId, std::uint32_t installation,
                                  std::int64_t lastContactsSync, Exchange& out) {
    // Contacts already echoed in this reply are skipped. A download from scratch would otherwise
    // send the client's own changes a second time.
    std::set<std::uint32_t> echoed;
    for (const auto& contact : out.contacts) {
        echoed.insert(contact.record.serverId);
    }
    Statement revision(db_, "SELECT contacts_rev FROM accounts WHERE id = ?1");
    if (!revision.Bind(1, accountId).Next()) {
        return false;
    }
    const std::int64_t current = revision.Int(0);
    // A client that is ahead of the service (the service's data was replaced) starts afresh.
    const std::int64_t since =
        lastContactsSync > current ? 0 : std::max<std::int64_t>(0, lastContactsSync);
    // From scratch a client gets every live contact, its own included; later only what other
    // installations changed, deletions included.
    const std::string sql = std::string("SELECT ") + kRecordColumns +
                            ", rev FROM contacts WHERE account_id = ?1 AND rev > ?2 AND "
                            "(?2 = 0 OR last_inst != ?3) AND (?2 > 0 OR deleted = 0) ORDER BY rev";
    Statement select(db_, sql.c_str());
    select.Bind(1, accountId).Bind(2, since).Bind(3, installation);
    // A download from scratch is never cut: its continuation would leave out the client's own
    // contacts.
    const std::size_t limit = since == 0 ? std::numeric_limits<std::size_t>::max()
                                         : out.contacts.size() + kMaxReplyContacts;
    // When the reply is full, the client continues from the last contact it received.
    out.lastContactsSync = current;
    // Starts at since, so a cut before any contact is sent repeats the same revision next time.
    std::int64_t lastSent = since;
    while (select.Next()) {
        ContactRecord record = ReadRecord(select);
        // Echoed contacts do not count toward the limit.
        if (echoed.count(record.serverId) != 0) {
            continue;
        }
        if (out.contacts.size() == limit) {
            out.lastContactsSync = lastSent;
            break;
        }
        // Index 23 is rev, the column appended after kRecordColumns.
        lastSent = select.Int(23);
        out.contacts.push_back({-1, std::move(record)});
    }
    return true;
}

// Lock first, then transaction. out is cleared at the start, so after a false return it may hold a
// partial reply that must not be sent.
bool ContactStore::Synchronise(std::int64_t accountId, std::uint32_t installation,
                               std::int64_t lastContactsSync,
                               const std::vector<ContactChange>& changes, Exchange& out) {
    auto lock = db_.Lock();
    Transaction transaction(db_);
    if (!transaction.ok()) {
        return false;
    }
    out = Exchange{};
    for (const auto& change : changes) {
        if (!Apply(accountId, installation, change, out)) {
            return false;
        }
    }
    return CollectChanges(accountId, installation, lastContactsSync, out) && transaction.Commit();
}

// Installation 0 is never issued to a client, whose numbers start at 1, so every client receives
// this contact as a change made elsewhere.
bool ContactStore::AddServerContact(std::int64_t accountId, ContactRecord record) {
    record.serverId = 0;
    auto lock = db_.Lock();
    Transaction transaction(db_);
    return transaction.ok() && Store(accountId, 0, record) && transaction.Commit();
}

// A failed query also yields 0.
int ContactStore::CountLive(std::int64_t accountId) {
    auto lock = db_.Lock();
    Statement count(db_, "SELECT count(*) FROM contacts WHERE account_id = ?1 AND deleted = 0");
    return count.Bind(1, accountId).Next() ? static_cast<int>(count.Int(0)) : 0;
}

} // namespace kalvera
