/*
 * Builds reply text in two formats: "<name>value</name>" elements and "[name:value:]" records,
 * each with its own escaping.
 */
#include "service/Replies.h"

namespace kalvera {

void AppendElement(std::string& out, std::string_view name, std::string_view value) {
    // The value is appended unescaped; EscapeEntities is a separate step for text that needs it.
    out.append("<").append(name).append(">");
    out.append(value);
    out.append("</").append(name).append(">");
}

void AppendElement(std::string& out, std::string_view name, long long value) {
    AppendElement(out, name, std::to_string(value));
}

std::string EscapeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Single quotes and all other bytes pass through unchanged.
    for (char c : text) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

void AppendRecord(std::string& out, std::string_view name, std::string_view value) {
    out.append("[").append(name).append(":");
    out.append(EscapeRecordValue(value));
    out.append(":]");
}

std::string EscapeRecordValue(std::string_view value) {
    std::string out;
    // Reserves one extra byte per 64 input bytes for escapes; more escapes simply grow the string.
    out.reserve(value.size() + value.size() / 64);
    for (char c : value) {
        if (c == '\\' || c == ']') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

} // namespace kalvera
