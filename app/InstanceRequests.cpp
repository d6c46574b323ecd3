/*
 * Encodes, decodes and handles the one request the running program answers: a sent message to
 * archive. A request is one line of seven space-separated fields: the verb, the user key in hex,
 * the prefix index and gate id in decimal, then the number, name and text in hex, so no field can
 * hold a space or line end. Handle parses the line, checks that the key's account is the one
 * signed in and adds the message to the archive under its lock, answering with one of the reply
 * strings.
 */
#include "app/InstanceRequests.h"

#include "addressbook/TNArchiv.h"
#include "net/TNContext.h"
#include "storage/TNUsers.h"

#include <charconv>
#include <vector>

namespace instance_requests {
namespace {

constexpr std::string_view kArchiveVerb = "archive";
// The verb and six values.
constexpr std::size_t kFields = 7;
// Longer than any field of an archived message (texts of at most 65,535 bytes).
constexpr std::size_t kMaxFieldHex = 2 * 65535;

// Two lower-case hex digits per byte, high half first: byte 0xC8 becomes "c8".
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    return out;
}

// Only the lower case that Hex writes is accepted; 'A' to 'F' give -1 and fail the parse.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Fails on an odd length, on a field longer than kMaxFieldHex or on any byte outside 0-9a-f. An
// empty field decodes to an empty string, and "4142" gives "AB".
std::optional<std::string> Unhex(std::string_view hex) {
    if (hex.size() % 2 != 0 || hex.size() > kMaxFieldHex)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

// The whole field must be a decimal int32: "12" gives 12, and a leading '-' is accepted. "",
// "12x", "+1" or a value beyond int32 give nothing.
std::optional<std::int32_t> Number(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Stops after kFields + 1 pieces, so a line with extra spaces yields one field too many and fails
// the count check. Two spaces in a row give an empty field.
std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> fields;
    while (fields.size() <= kFields) {
        const std::size_t space = line.find(' ');
        fields.push_back(line.substr(0, space));
        if (space == std::string_view::npos)
            break;
        line.remove_prefix(space + 1);
    }
    return fields;
}

} // namespace

// The fields go in the order ParseArchiveRequest reads them.
std::string ArchiveRequest(const SentMessage& m) {
    return std::string(kArchiveVerb) + ' ' + Hex(m.userKey) + ' ' +
           std::to_string(m.withoutPrefix) + ' ' + std::to_string(m.gateId) + ' ' +
           Hex(m.number.view()) + ' ' + Hex(m.name.view()) + ' ' + Hex(m.text.view());
}

std::optional<SentMessage> ParseArchiveRequest(std::string_view line) {
    const std::vector<std::string_view> fields = Split(line);
    if (fields.size() != kFields || fields[0] != kArchiveVerb)
        return std::nullopt;
    const auto key = Unhex(fields[1]);
    const auto withoutPrefix = Number(fields[2]);
    const auto gate = Number(fields[3]);
    const auto number = Unhex(fields[4]);
    const auto name = Unhex(fields[5]);
    const auto text = Unhex(fields[6]);
    // An empty user key is refused, while an empty number, name or text is allowed.
    if (!key || key->empty() || !withoutPrefix || !gate || !number || !name || !text)
        return std::nullopt;
    SentMessage message;
    message.userKey = *key;
    message.withoutPrefix = *withoutPrefix;
    message.gateId = *gate;
    message.number = TNString(*number);
    message.name = TNString(*name);
    message.text = TNString(*text);
    return message;
}

std::string Handle(TNContext& context, const std::string& line) {
    const auto message = ParseArchiveRequest(line);
    if (!message)
        return kUnknown;
    const TNUsers& users = context.users;
    // FindByKey must return exactly the current index, so a key of another account, or one not
    // found, counts as not signed in here.
    const bool signedInHere = context.g.loggedIn == 1 && users.currentIndex >= 0 &&
                              users.FindByKey(message->userKey) == users.currentIndex;
    if (!signedInHere)
        return kNotSignedIn;
    // Held across AddSent, so the append happens under the archive's lock like its other reads and
    // writes.
    auto lock = context.archive.lock();
    return context.archive.AddSent(message->withoutPrefix, message->number, message->text,
                                   message->name, message->gateId)
               ? kArchived
               : kArchiveFailed;
}

} // namespace instance_requests
