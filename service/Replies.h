#pragma once

#include <string>
#include <string_view>

namespace kalvera {

// Replies of the API script are elements "<name>value</name>"; the client finds an element by
// the first opening tag of its name, so a reply lists its plain elements before any element
// whose value holds client data.
void AppendElement(std::string& out, std::string_view name, std::string_view value);
void AppendElement(std::string& out, std::string_view name, long long value);
// For values the client passes through its entity decoder (notices, error texts of send-sms).
std::string EscapeEntities(std::string_view text);

// Replies of the update scripts are records "[name:value:]". Inside a value a backslash makes the
// next byte literal; every backslash and every "]" is escaped, so no byte sequence of the value
// can end the record early.
void AppendRecord(std::string& out, std::string_view name, std::string_view value);
std::string EscapeRecordValue(std::string_view value);

} // namespace kalvera
