#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvera {

// Fields of a form-encoded text (a POST body or the query of a request target). Values are the
// decoded bytes; the first of repeated names counts. Parsing stops after kMaxFields fields.
class Form {
public:
    static constexpr std::size_t kMaxFields = 64;
    static constexpr std::size_t kMaxNameLength = 64;

    static Form Parse(std::string_view text);
    // The query part of a request target ("/path?query").
    static Form FromTarget(std::string_view target);

    bool Has(std::string_view name) const;
    // The value, or empty text when the field is missing.
    std::string Get(std::string_view name) const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// "+" and "%XX" decoded; a "%" not followed by two hex digits stays as it is.
std::string FormDecode(std::string_view text);
// The client's rule: space as "+", ASCII letters and digits unchanged, every other byte "%XX".
std::string FormEncode(std::string_view bytes);
// ASCII letters in lower case, other bytes unchanged: e-mail addresses, user names and host
// names are compared this way.
std::string AsciiLower(std::string_view text);
// An optional "-" and 1 to 18 decimal digits, nothing else.
std::optional<std::int64_t> ParseNumber(std::string_view text);

} // namespace kalvera
