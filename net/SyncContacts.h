#pragma once

#include "core/TNString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TNKontakt;
class TNKontakty;

// The address book's part of the synchronisation exchange: the payload of contacts changed here,
// and the contact list of the service's reply applied to the store. The caller holds the
// contacts' lock.

// A reply cannot make us take more contacts than this in one exchange.
constexpr int kMaxReplyContacts = 20000;

// One contact of the payload: i its number in the payload, j its index in the store.
std::string ContactBlock(const TNKontakt& contact, int i, int j);

// A contact as it left in the payload: its index in the store and its block.
struct SentContact {
    int index;
    int number; // in the payload
    std::string block;
};

struct Payload {
    std::string text;
    int count = 0;
    std::size_t encodedLength = 0;
    // Contacts whose deletion the payload reports, marked removed while it travels.
    std::vector<int> deletions;
    std::vector<SentContact> sent;
    // Changed contacts that no request can carry whole (a note too long when encoded).
    std::vector<int> heldBack;
};

// Contacts changed here go in store order until 11 are in the payload or it has reached 8,192
// characters. A contact that would make the request pass `room` encoded characters waits for the
// next exchange, where it comes first and, if need be, alone. A note is never cut: a contact too
// large even alone is held back until its note is shortened, and the others go on without it.
Payload BuildPayload(TNKontakty& contacts, std::size_t room);

// Applies the reply's "SyncConList" and its "last-contacts-sync-time" to the store; `sent` is what
// the request carried. Returns how many contacts the list held (at most kMaxReplyContacts).
int ApplyReplyContacts(TNKontakty& contacts, const TNString& reply, std::int32_t lastSyncTime,
                       const std::vector<SentContact>& sent);
