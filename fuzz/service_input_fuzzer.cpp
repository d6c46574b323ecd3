// Reads arbitrary bytes as what a client sends the service: with a first byte of 0 the rest is a
// form-encoded body (or the query of a request target), otherwise the rest is the contact payload
// of a synchronisation. Checks the limits each parser promises and that form encoding survives a
// round trip.
#include "fuzz/FuzzCheck.h"
#include "service/Form.h"
#include "service/SyncPayload.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kMaxContacts = 50;

void FuzzForm(std::string_view text) {
    const kalvera::Form form = kalvera::Form::Parse(text);
    const kalvera::Form fromTarget = kalvera::Form::FromTarget(text);
    // Every name the form has gives its value; a missing one gives nothing.
    for (std::string_view name : {"ApiReq", "UserEmail", "UserPass", "ConSynData"}) {
        Require(form.Has(name) || form.Get(name).empty());
        Require(fromTarget.Has(name) || fromTarget.Get(name).empty());
    }
    Require(kalvera::FormDecode(kalvera::FormEncode(text)) == text);
    kalvera::ParseNumber(text);
}

void FuzzPayload(std::string_view text) {
    const auto changes = kalvera::ParseContactPayload(text, kMaxContacts);
    Require(changes.size() <= kMaxContacts);
    for (const kalvera::ContactChange& change : changes) {
        Require(change.record.fullName.size() <= kalvera::kMaxNameLength);
        Require(change.record.whoIsIt.size() <= kalvera::kMaxNameLength);
        Require(change.record.note.size() <= kalvera::kMaxNoteLength);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] == 0)
        FuzzForm(text);
    else
        FuzzPayload(text);
    return 0;
}
