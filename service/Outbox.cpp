/*
 * Charges an account's credit and records an outgoing message in the outbox table inside one
 * transaction, and reads the outbox back in id order. ChargeAndQueue takes the database lock and
 * opens a transaction. It then deducts the cost with a conditional update, stamps the time,
 * inserts the row and reads the remaining credit before committing. The CreditTable value picks
 * which account table both the charge and the credit read touch.
 */
#include "service/Outbox.h"

#include <ctime>

namespace kalvera {

namespace {

const char* ChargeSql(CreditTable table) {
    // The "credit >= ?1" condition lets one statement both check and deduct: when the credit is
    // short, no row changes.
    return table == CreditTable::Service
               ? "UPDATE accounts SET credit = credit - ?1 WHERE id = ?2 AND credit >= ?1"
               : "UPDATE smsmanager_accounts SET credit = credit - ?1 WHERE id = ?2 AND credit >= "
                 "?1";
}

const char* CreditSql(CreditTable table) {
    return table == CreditTable::Service ? "SELECT credit FROM accounts WHERE id = ?1"
                                         : "SELECT credit FROM smsmanager_accounts WHERE id = ?1";
}

bool Insert(Database& db, OutboxMessage& message) {
    Statement insert(db, "INSERT INTO outbox(time, channel, account, recipient, sender, tier, "
                         "parts, cost, text) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    insert.Bind(1, message.time)
        .BindText(2, message.channel)
        .BindText(3, message.account)
        .BindText(4, message.recipient)
        .BindBytes(5, message.sender)
        .BindText(6, message.tier)
        .Bind(7, message.parts)
        .Bind(8, message.cost)
        .BindBytes(9, message.text);
    if (!insert.Run()) {
        return false;
    }
    // The new row id reaches the caller through the message reference.
    message.id = db.LastInsertId();
    return true;
}

} // namespace

std::int64_t MessageParts(std::size_t length) {
    // Rounds up, for example length 161 gives (161 + 159) / 160 = 2 parts, and length 0 gives 0.
    return (static_cast<std::int64_t>(length) + kPartLength - 1) / kPartLength;
}

ChargeResult ChargeAndQueue(Database& db, CreditTable table, std::int64_t accountId, bool unlimited,
                            OutboxMessage& message, std::int64_t& creditAfter) {
    // The database lock and the transaction cover the charge, the insert and the credit read
    // together.
    auto lock = db.Lock();
    Transaction transaction(db);
    if (!transaction.ok()) {
        return ChargeResult::Failed;
    }
    if (unlimited) {
        message.cost = 0;
    } else {
        Statement charge(db, ChargeSql(table));
        if (!charge.Bind(1, message.cost).Bind(2, accountId).Run()) {
            return ChargeResult::Failed;
        }
        // No changed row means the credit is below the cost or no account has this id; both cases
        // give NotEnoughCredit.
        if (db.Changes() != 1) {
            return ChargeResult::NotEnoughCredit;
        }
    }
    message.time = static_cast<std::int64_t>(std::time(nullptr));
    // This runs after the charge in the same transaction, so creditAfter is the balance after
    // deduction, or the untouched balance for an unlimited account.
    Statement credit(db, CreditSql(table));
    credit.Bind(1, accountId);
    // A missing account row makes Next fail here, which is how an unknown id on an unlimited
    // account ends as Failed.
    if (!Insert(db, message) || !credit.Next()) {
        return ChargeResult::Failed;
    }
    creditAfter = credit.Int(0);
    return transaction.Commit() ? ChargeResult::Accepted : ChargeResult::Failed;
}

std::vector<OutboxMessage> ListOutbox(Database& db) {
    auto lock = db.Lock();
    Statement select(db, "SELECT id, time, channel, account, recipient, sender, tier, parts, "
                         "cost, text FROM outbox ORDER BY id");
    std::vector<OutboxMessage> messages;
    while (select.Next()) {
        messages.push_back({select.Int(0), select.Int(1), select.Bytes(2), select.Bytes(3),
                            select.Bytes(4), select.Bytes(5), select.Bytes(6), select.Int(7),
                            select.Int(8), select.Bytes(9)});
    }
    return messages;
}

} // namespace kalvera
