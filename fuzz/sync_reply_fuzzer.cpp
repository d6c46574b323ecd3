// Reads arbitrary bytes as the service's reply to a synchronisation and applies its contact list
// to an address book of three contacts, the second of which the user edited after it left in the
// request. Checks that the reply cannot add more contacts than its list holds, that the user's
// newer edit survives whatever the reply says, and that every contact it leaves writes to the
// contacts file and reads back to the same bytes.
#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "core/TNFile.h"
#include "fuzz/FuzzCheck.h"
#include "net/SyncContacts.h"
#include "net/TNSync.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kEdited = "Upraveno po odeslani";

const TNCommon& Common() {
    static const TNCommon common;
    return common;
}

// Three contacts known to the service; all three go out in the request, then the second is
// edited.
std::vector<SentContact> Prepare(TNKontakty& contacts) {
    for (std::uint32_t id = 1; id <= 3; ++id) {
        const int index = contacts.Add(TNString("Kontakt " + std::to_string(id)));
        contacts[index].serverId = 100 + id;
        contacts[index].phone().Assign(TNString("60000000" + std::to_string(id)));
    }
    Payload payload = BuildPayload(contacts, kMaxRequestLength);
    Require(payload.count == 3);
    contacts[1].fullName.Assign(TNString(kEdited));
    return std::move(payload.sent);
}

std::string Written(const TNKontakt& contact) {
    char* bytes = nullptr;
    std::size_t size = 0;
    {
        TNFile file(open_memstream(&bytes, &size), TNFile::Mode::Write);
        Require(contact.WriteRecord(file));
        Require(file.Close());
    }
    std::string result(bytes, size);
    std::free(bytes);
    return result;
}

void RequireStoredWhole(const TNKontakt& contact) {
    std::string bytes = Written(contact);
    TNFile file(fmemopen(bytes.data(), bytes.size(), "rb"), TNFile::Mode::Read);
    TNKontakt again;
    Require(again.ReadRecord(file, TNKontakty::kVersion) && file.atEnd());
    Require(Written(again) == bytes);
}

// How many closing tags of a contact the reply holds, in any case of letters.
std::size_t ClosingTags(std::string_view reply) {
    std::string lower(reply);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::size_t n = 0;
    for (std::size_t at = lower.find("</contact>"); at != std::string::npos;
         at = lower.find("</contact>", at + 1))
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TNKontakty contacts(Common());
    const std::vector<SentContact> sent = Prepare(contacts);
    const int before = contacts.count();
    const int taken = ApplyReplyContacts(contacts, TNString(text), 1700000000, sent);
    Require(taken >= 0 && taken <= kMaxReplyContacts);
    Require(static_cast<std::size_t>(taken) <= ClosingTags(text));
    Require(contacts.count() <= before + taken);
    Require(contacts[1].fullName.view() == kEdited);
    for (int i = 0; i < contacts.count(); ++i)
        RequireStoredWhole(contacts[i]);
    return 0;
}
