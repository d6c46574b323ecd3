#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The address book as other programs read and write it: CSV, vCard (3.0 written; 3.0 and 4.0
// read) and JSON. Texts are UTF-8 here; the store's own form is the caller's business.
namespace contact_formats {

struct Contact {
    std::string name;
    std::string phone; // as written: "+420777123456"
    std::string email;
    std::string note;
};

// A file larger than this holds no address book of at most 1,000 contacts; it is refused.
inline constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// "Jméno,Telefon,E-mail,Poznámka" and a row per contact, lines ended by CR LF.
std::string ToCsv(const std::vector<Contact>& contacts);
// One vCard 3.0 per contact, lines ended by CR LF.
std::string ToVCard(const std::vector<Contact>& contacts);
// An array of objects with "name", "phone", "email" and "note".
std::string ToJson(const std::vector<Contact>& contacts);

struct Parsed {
    bool ok = false;
    std::string error; // why the text was not read, in Czech
    std::vector<Contact> contacts;
};

// Reads a vCard file (3.0 or 4.0; one with "BEGIN:VCARD") or else a CSV file: columns found by
// their header (Czech or English names, "," or ";" between fields), or name, phone, e-mail and
// note in this order when the first row is no header.
Parsed Parse(std::string_view utf8);
Parsed ParseVCard(std::string_view utf8);
Parsed ParseCsv(std::string_view utf8);

} // namespace contact_formats
