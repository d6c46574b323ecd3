#pragma once

#include "service/Database.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kalvera {

// One contact item: the phone number (type 1) or the e-mail address (type 50).
struct ContactItem {
    std::uint32_t id = 0;
    std::int32_t type = 1;
    std::string name;
    std::string value;
    std::int32_t info = 0;
};

// The server copy of one contact of the client's address book; texts are Windows-1250 bytes.
struct ContactRecord {
    std::uint32_t serverId = 0;
    bool deleted = false;
    std::int32_t title = 0;
    std::string fullName;
    std::string whoIsIt;
    bool showWhoIsIt = false;
    std::string note;
    std::int32_t groupsCount = 0;
    bool hasAnniversary = false;
    std::uint32_t anniversaryId = 0;
    std::int32_t anniversaryType = 1;
    std::string anniversaryDate; // "YYYY-MM-DD" or empty
    bool notify = false;
    std::array<ContactItem, 2> items{ContactItem{0, 1, {}, {}, 0}, ContactItem{0, 50, {}, {}, 0}};
};

// One contact of a client's payload: a change (new when serverId is 0) or a deletion.
struct ContactChange {
    std::int64_t clientId = -1;
    std::uint32_t serverId = 0;
    bool remove = false;
    ContactRecord record;
};

// One contact of the reply: `pos` is the client's own index for the contacts it sent, -1 for a
// contact changed elsewhere.
struct ReplyContact {
    std::int64_t pos = -1;
    ContactRecord record;
};

// The server copy of every account's address book. Each change takes the next value of the
// account's revision counter and remembers the installation that made it, so that a client
// receives exactly the changes made elsewhere since its last contacts synchronisation.
class ContactStore {
public:
    // More changes than this wait for the next exchange, which the client starts at once (a
    // download from scratch is sent whole).
    static constexpr int kMaxReplyContacts = 500;

    explicit ContactStore(Database& db) : db_(db) {}

    struct Exchange {
        std::vector<ReplyContact> contacts;
        std::int64_t lastContactsSync = 0;
    };
    // Applies the client's changes and collects the reply, in one transaction.
    bool Synchronise(std::int64_t accountId, std::uint32_t installation,
                     std::int64_t lastContactsSync, const std::vector<ContactChange>& changes,
                     Exchange& out);
    // A contact made on the service itself (installation 0), as the demo data is.
    bool AddServerContact(std::int64_t accountId, ContactRecord record);
    int CountLive(std::int64_t accountId);

private:
    bool Apply(std::int64_t accountId, std::uint32_t installation, const ContactChange& change,
               Exchange& out);
    // Adds the record when its serverId is 0 (and sets it), else updates the account's copy.
    bool Store(std::int64_t accountId, std::uint32_t installation, ContactRecord& record);
    bool MarkDeleted(std::int64_t accountId, std::uint32_t installation, std::uint32_t serverId);
    bool FindOwned(std::int64_t accountId, std::uint32_t serverId);
    bool AssignIds(ContactRecord& record);
    std::int64_t NextRevision(std::int64_t accountId);
    bool CollectChanges(std::int64_t accountId, std::uint32_t installation,
                        std::int64_t lastContactsSync, Exchange& out);

    Database& db_;
};

// The installation number a client sent when this service issued it, else a new one
// (1 to 2^31 - 1); 0 when it cannot be stored.
std::uint32_t ResolveInstallation(Database& db, std::int64_t sent);

} // namespace kalvera
