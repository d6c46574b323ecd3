// Feeds arbitrary bytes, as a reply of the service would arrive, to the tagged-text reader and to
// the entity decoder, and checks the promises their callers rely on.
#include "core/TNString.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// The names the client asks the service for, a prefix of one of them, and an odd one.
constexpr const char* kNames[] = {"result", "credit", "resno", "item", "a", "cre"};
constexpr const char* kPaths[] = {nullptr, "", "r", "data item", "a,a;a"};
constexpr int kIndexes[] = {0, 1, 3};

void ReadTag(const TNString& reply, const char* name, const char* path, bool decode, int index) {
    TNString value("previous");
    const bool found = TNString::GetTagValue(reply, name, path, decode, value, index);
    // The output is cleared first, and the content is a piece of the reply (decoding only
    // shortens it).
    Require(found || value.length() == 0);
    Require(value.length() <= reply.length());
    if (found && !decode)
        Require(reply.view().find(value.view()) != std::string_view::npos);
}

// A name taken from the reply itself, so that elements the fuzzer invents get looked up too.
std::string_view FirstElementName(std::string_view reply) {
    const std::size_t open = reply.find('<');
    if (open == std::string_view::npos)
        return {};
    const std::string_view rest = reply.substr(open + 1);
    return rest.substr(0, std::min(rest.find_first_of("> /\0", 0, 4), std::size_t{600}));
}

void ReadTags(const TNString& reply) {
    for (const char* name : kNames) {
        for (const char* path : kPaths) {
            for (int index : kIndexes)
                ReadTag(reply, name, path, false, index);
        }
        ReadTag(reply, name, nullptr, true, 0);
    }
    const TNString invented{FirstElementName(reply.view())};
    ReadTag(reply, invented.data(), nullptr, false, 0);
    ReadTag(reply, invented.data(), nullptr, true, 1);
    ReadTag(reply, "item", invented.data(), false, 0);
}

void Decode(const TNString& reply) {
    TNString decoded;
    Require(decoded.Assign(reply));
    decoded.DecodeEntities();
    Require(decoded.length() <= reply.length());
    Require(decoded.data()[decoded.length()] == '\0');
}

void Search(TNString& reply) {
    for (int limit : {0, 1, 7, reply.length() / 2}) {
        const int p = reply.Find("</", 1, false, false, limit);
        Require(!reply.found() || (p >= 1 && p < reply.length()));
        Require(reply.found() || p == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TNString reply(std::string_view(reinterpret_cast<const char*>(data), size));
    ReadTags(reply);
    Decode(reply);
    Search(reply);
    return 0;
}
