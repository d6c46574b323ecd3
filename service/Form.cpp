/*
 * Parses and builds form-encoded text: Parse splits on "&" and "=" and decodes each part with
 * FormDecode, FromTarget cuts the query out of a request target first, and Has and Get search the
 * kept fields in order. AsciiLower and ParseNumber check and normalise the decoded values.
 */
#include "service/Form.h"

#include <charconv>

namespace kalvera {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsAsciiAlphanumeric(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

Form Form::Parse(std::string_view text) {
    Form form;
    // The limit counts kept fields only; skipped pairs do not use it up, and everything after the
    // 64th kept field is ignored.
    while (!text.empty() && form.fields_.size() < kMaxFields) {
        const std::size_t end = text.find('&');
        const std::string_view pair = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t equals = pair.find('=');
        std::string name = FormDecode(pair.substr(0, equals));
        // Pairs like "=x", an empty piece between "&&" or a name longer than 64 bytes are dropped
        // without ending the parse.
        if (name.empty() || name.size() > kMaxNameLength) {
            continue;
        }
        // "flag" without "=" is kept with an empty value, so Has reports it.
        std::string value =
            equals == std::string_view::npos ? std::string() : FormDecode(pair.substr(equals + 1));
        form.fields_.emplace_back(std::move(name), std::move(value));
    }
    return form;
}

Form Form::FromTarget(std::string_view target) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) {
        // A target without "?" has no fields.
        return {};
    }
    std::string_view query = target.substr(question + 1);
    // A fragment after "#" is not part of the query: "/a?x=1#y" gives x = "1".
    return Parse(query.substr(0, query.find('#')));
}

bool Form::Has(std::string_view name) const {
    for (const auto& field : fields_) {
        if (field.first == name) {
            return true;
        }
    }
    return false;
}

std::string Form::Get(std::string_view name) const {
    for (const auto& field : fields_) {
        if (field.first == name) {
            return field.second;
        }
    }
    return {};
}

std::string FormDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // For example "%41" becomes "A", while "%4" at the end of the text or "%zz" stays as
            // written.
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string FormEncode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (c == ' ') {
            out.push_back('+');
        } else if (IsAsciiAlphanumeric(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // High nibble first, upper-case digits: "a b/" becomes "a+b%2F".
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 0x0f]);
        }
    }
    return out;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::optional<std::int64_t> ParseNumber(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    // At most 18 digits keeps every value below the int64 limit, so from_chars cannot overflow and
    // its result need not be checked.
    if (digits.empty() || digits.size() > 18) {
        return std::nullopt;
    }
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // "-0" gives 0; "+5", "-" and " 5" were refused above.
    return negative ? -value : value;
}

} // namespace kalvera
