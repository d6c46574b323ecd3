// Reads arbitrary bytes as a reply the client receives: with a first byte of 0 the rest is a reply
// of the update scripts (bracketed records with escapes), otherwise an SMSmanager reply. Checks
// the limits the readers promise.
#include "fuzz/FuzzCheck.h"
#include "net/TNWebData.h"
#include "sending/TNSMSmanager.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void FuzzRecords(std::string_view text) {
    TNWebData records;
    const int count = records.Parse(text);
    Require(count == records.count() && count <= TNWebData::kMaxItems);
    for (int i = 0; i < count; ++i) {
        const TNWebDataItem& item = records.item(i);
        Require(item.name.view().find(':') == std::string_view::npos);
        Require(static_cast<std::size_t>(item.name.length() + item.value.length()) < text.size());
        Require(records.Find(item.name.view()) <= i);
        Require(item.number >= 0);
    }
    TNWebData copy;
    copy.CopyFrom(records);
    Require(copy.count() == count);
}

void FuzzSmsManager(std::string_view text) {
    const auto code = TNSMSmanager::ErrorCode(text);
    Require(!code || text.find("ERROR|") != std::string_view::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] == 0)
        FuzzRecords(text);
    else
        FuzzSmsManager(text);
    return 0;
}
