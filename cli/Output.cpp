/*
 * Formats what commands print: JSON string literals, CSV fields, and amounts held in hundredths of
 * a crown. It also converts between the program's Windows-1250 text and UTF-8.
 */
#include "cli/Output.h"

#include "core/Win1250.h"

#include <cstdio>
#include <cstdlib>

namespace cli {

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string CsvField(std::string_view utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(utf8);
    std::string out = "\"";
    for (const char c : utf8) {
        // A quote is doubled inside the quoted field: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Money(std::int64_t hundredths) {
    // The sign is kept apart from the digits so that -5 prints as "-0.05"; dividing the signed
    // value would lose the minus.
    const char* sign = hundredths < 0 ? "-" : "";
    const std::int64_t magnitude = std::llabs(hundredths);
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", sign, static_cast<long long>(magnitude / 100),
                  static_cast<long long>(magnitude % 100));
    return text;
}

std::string CzechMoney(std::int64_t hundredths) {
    std::string text = Money(hundredths);
    text[text.find('.')] = ',';
    return text + " Kč";
}

std::string Utf8(std::string_view win1250) {
    return ToUtf8(win1250);
}

std::string Win1250(std::string_view utf8) {
    return ToWin1250(utf8);
}

} // namespace cli
