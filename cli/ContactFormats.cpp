/*
 * Converts between address-book contacts and three file formats. The writers turn a list of
 * Contact into CSV with a Czech header, into vCard 3.0 cards or into a JSON array. Parse picks
 * vCard when "begin:vcard" appears near the start and CSV otherwise. The vCard path unfolds lines,
 * splits each into a Property and lets a CardBuilder collect one card at a time. The CSV path
 * splits rows with quote handling, finds columns by header names and maps each row to a Contact.
 * Both readers skip a leading byte-order mark and report failure through Parsed's ok and error.
 */
#include "cli/ContactFormats.h"

#include "cli/Output.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace contact_formats {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Leading spaces and tabs are removed. At the end a carriage return goes too, so a field from a
// CRLF line loses its line end.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    return text;
}

// ---- vCard.

std::string EscapeVCard(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Backslash, comma and semicolon get a backslash in front, a newline becomes the two
        // characters \n, and carriage returns are dropped. The value therefore stays on one line.
        if (c == '\\' || c == ',' || c == ';')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c != '\r')
            out += c;
    }
    return out;
}

std::string UnescapeVCard(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as is. An escaped n or N
        // stands for a newline, and any other escaped character stands for itself.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += (next == 'n' || next == 'N') ? '\n' : next;
    }
    return out;
}

// Lines with their continuations (a line starting with a space or tab) joined.
std::vector<std::string> UnfoldedLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; npos then consumes the rest of the text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A continuation loses only its first character, the folding space or tab, and is appended
        // to the previous line. A continuation at the very start has nothing to join and stays a
        // line of its own.
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !lines.empty())
            lines.back().append(line.substr(1));
        else
            lines.emplace_back(line);
    }
    return lines;
}

struct Property {
    std::string name;   // upper case, without its group
    std::string params; // upper case, as written between the name and the colon
    std::string value;  // raw
};

std::optional<Property> PropertyOf(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    // The part before the first colon is folded to upper case, so names and parameters compare
    // regardless of how the file wrote them. The value keeps its case.
    std::string head = AsciiLower(line.substr(0, colon));
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::size_t semicolon = head.find(';');
    Property property;
    property.name = head.substr(0, semicolon);
    if (semicolon != std::string::npos)
        property.params = head.substr(semicolon + 1);
    // A group prefix is removed from the name only, after the parameters were split off. For
    // example, "item1.TEL;TYPE=CELL:..." gives name TEL and params TYPE=CELL.
    const std::size_t dot = property.name.find('.');
    if (dot != std::string::npos)
        property.name.erase(0, dot + 1);
    property.value = std::string(line.substr(colon + 1));
    return property;
}

// The name from N (family;given;additional;prefix;suffix) when a card has no FN.
std::string NameFromStructured(std::string_view value) {
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // An escaped character is copied together with its backslash so that "\;" does not split a
        // part; UnescapeVCard removes the escape part by part.
        if (value[i] == '\\' && i + 1 < value.size()) {
            part += value[i];
            part += value[++i];
        } else if (value[i] == ';') {
            parts.push_back(UnescapeVCard(part));
            part.clear();
        } else {
            part += value[i];
        }
    }
    parts.push_back(UnescapeVCard(part));
    // Missing parts become empty and extra parts are dropped, so all five indices exist.
    parts.resize(5);
    std::string name;
    // Parts are joined in the order prefix, given, additional, family, suffix, skipping empty
    // ones. For example, "A;B;;C;" gives "C B A".
    for (const std::string* piece : {&parts[3], &parts[1], &parts[2], &parts[0], &parts[4]}) {
        const std::string_view trimmed = Trim(*piece);
        if (trimmed.empty())
            continue;
        if (!name.empty())
            name += ' ';
        name += trimmed;
    }
    return name;
}

std::string PhoneValue(std::string_view value) {
    std::string phone = UnescapeVCard(value);
    // A "tel:" scheme written in any case is removed before trimming.
    if (AsciiLower(phone.substr(0, 4)) == "tel:")
        phone.erase(0, 4);
    return std::string(Trim(phone));
}

bool IsMobile(std::string_view params) {
    // Params arrive in upper case from PropertyOf, so a CELL type written in lower case matches
    // too.
    return params.find("CELL") != std::string_view::npos;
}

struct CardBuilder {
    Contact contact;
    std::string structuredName;
    bool phoneIsMobile = false;

    // FN and N keep their last occurrence, while EMAIL and NOTE keep their first.
    void Take(const Property& p) {
        if (p.name == "FN") {
            contact.name = std::string(Trim(UnescapeVCard(p.value)));
        } else if (p.name == "N") {
            structuredName = NameFromStructured(p.value);
        } else if (p.name == "TEL") {
            // The first mobile number, else the first number.
            if (contact.phone.empty() || (!phoneIsMobile && IsMobile(p.params))) {
                contact.phone = PhoneValue(p.value);
                phoneIsMobile = IsMobile(p.params);
            }
        } else if (p.name == "EMAIL" && contact.email.empty()) {
            contact.email = std::string(Trim(UnescapeVCard(p.value)));
        } else if (p.name == "NOTE" && contact.note.empty()) {
            contact.note = UnescapeVCard(p.value);
        }
    }

    Contact Finish() {
        // The name built from N is used only when FN is missing or empty.
        if (contact.name.empty())
            contact.name = structuredName;
        return contact;
    }
};

// ---- CSV.

char Delimiter(std::string_view firstLine) {
    const auto commas = std::count(firstLine.begin(), firstLine.end(), ',');
    const auto semicolons = std::count(firstLine.begin(), firstLine.end(), ';');
    // Decided by the first line alone. A tie, including neither character appearing, picks the
    // comma.
    return semicolons > commas ? ';' : ',';
}

std::string_view FirstLine(std::string_view text) {
    return text.substr(0, text.find('\n'));
}

// Rows of fields; a quoted field may hold the delimiter, quotes ("") and line breaks. False
// for a quote left open at the end.
bool CsvRows(std::string_view text, char delimiter, std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    bool rowHasContent = false;
    const auto endField = [&] {
        row.push_back(std::string(Trim(field)));
        field.clear();
    };
    const auto endRow = [&] {
        endField();
        if (rowHasContent)
            rows.push_back(std::move(row));
        row.clear();
        rowHasContent = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote and a single quote ends quoting.
            // Delimiters, newlines and carriage returns are plain characters there.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        // A quote also starts quoting in the middle of an unquoted field. It marks the row as
        // having content even when the quoted text is empty.
        if (c == '"') {
            quoted = true;
            rowHasContent = true;
        } else if (c == delimiter) {
            endField();
        } else if (c == '\n') {
            endRow();
        } else if (c != '\r') {
            field += c;
            // Rows holding only spaces, tabs or delimiters never set rowHasContent, so endRow
            // drops them.
            if (c != ' ' && c != '\t')
                rowHasContent = true;
        }
    }
    // An unclosed quote fails the whole parse rather than yielding a partial row.
    if (quoted)
        return false;
    // Ends the last row when the text does not end with a newline. If it does end with one, the
    // row here is empty and gets dropped.
    endRow();
    return true;
}

enum Column { kName, kPhone, kEmail, kNote, kColumns };

std::optional<Column> ColumnOf(std::string_view header) {
    static const std::array<std::vector<std::string_view>, kColumns> kNames = {{
        {"name", "full name", "fn", "jméno", "jmeno", "celé jméno", "cele jmeno"},
        {"phone", "mobile", "tel", "telephone", "phone number", "telefon", "mobil", "číslo",
         "cislo", "telefonní číslo", "telefonni cislo"},
        {"email", "e-mail", "mail", "e-mailová adresa", "emailova adresa"},
        {"note", "notes", "poznámka", "poznamka"},
    }};
    // Czech capitals of these names are the first letter only, which ASCII lower case covers
    // ("Jméno", "Číslo" is matched below).
    std::string lower = AsciiLower(header);
    if (lower.rfind("\xC4\x8C", 0) == 0) // "Č"
        lower.replace(0, 2, "\xC4\x8D");
    // Returns the first column whose alias list contains the header exactly; there is no partial
    // matching.
    for (int column = 0; column < kColumns; ++column)
        for (const std::string_view name : kNames[static_cast<std::size_t>(column)])
            if (lower == name)
                return static_cast<Column>(column);
    return std::nullopt;
}

} // namespace

std::string ToCsv(const std::vector<Contact>& contacts) {
    // The header and every row end in CRLF, and each field goes through cli::CsvField.
    std::string out = "Jméno,Telefon,E-mail,Poznámka";
    out += kCrLf;
    for (const Contact& c : contacts) {
        out += cli::CsvField(c.name) + ',' + cli::CsvField(c.phone) + ',' + cli::CsvField(c.email) +
               ',' + cli::CsvField(c.note);
        out += kCrLf;
    }
    return out;
}

std::string ToVCard(const std::vector<Contact>& contacts) {
    std::string out;
    const auto line = [&out](std::string_view text) {
        out += text;
        out += kCrLf;
    };
    for (const Contact& c : contacts) {
        line("BEGIN:VCARD");
        line("VERSION:3.0");
        line("FN:" + EscapeVCard(c.name));
        // The structured name is required; the store keeps one full name, so it is the family
        // name here and readers show it as it is.
        line("N:" + EscapeVCard(c.name) + ";;;;");
        // Empty fields are left out. The number is always written as TYPE=CELL, which ParseVCard
        // prefers when reading the card back.
        if (!c.phone.empty())
            line("TEL;TYPE=CELL:" + EscapeVCard(c.phone));
        if (!c.email.empty())
            line("EMAIL;TYPE=INTERNET:" + EscapeVCard(c.email));
        if (!c.note.empty())
            line("NOTE:" + EscapeVCard(c.note));
        line("END:VCARD");
    }
    return out;
}

std::string ToJson(const std::vector<Contact>& contacts) {
    std::string out = "[";
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const Contact& c = contacts[i];
        out += i == 0 ? "\n" : ",\n";
        out += "  {\"name\": " + cli::JsonString(c.name) +
               ", \"phone\": " + cli::JsonString(c.phone) +
               ", \"email\": " + cli::JsonString(c.email) +
               ", \"note\": " + cli::JsonString(c.note) + "}";
    }
    return out + (contacts.empty() ? "]\n" : "\n]\n");
}

Parsed Parse(std::string_view utf8) {
    // Only the first 4096 bytes are searched, case-insensitively. A file with no card start there
    // is read as CSV.
    const std::string upper = AsciiLower(utf8.substr(0, 4096));
    if (upper.find("begin:vcard") != std::string::npos)
        return ParseVCard(utf8);
    return ParseCsv(utf8);
}

Parsed ParseVCard(std::string_view utf8) {
    Parsed parsed;
    std::optional<CardBuilder> card;
    for (const std::string& line : UnfoldedLines(WithoutByteOrderMark(utf8))) {
        const auto property = PropertyOf(line);
        if (!property)
            continue;
        // A BEGIN while a card is open replaces that card, so the unfinished one is dropped.
        // Properties outside any card are ignored.
        if (property->name == "BEGIN" && AsciiLower(Trim(property->value)) == "vcard") {
            card.emplace();
        } else if (property->name == "END" && AsciiLower(Trim(property->value)) == "vcard") {
            // An END with no open card adds nothing.
            if (card)
                parsed.contacts.push_back(card->Finish());
            card.reset();
        } else if (card) {
            card->Take(*property);
        }
    }
    if (card) {
        // ok stays false here, so the caller refuses the file even though the finished cards are
        // in contacts.
        parsed.error = "Soubor vCard končí uprostřed kontaktu (chybí END:VCARD).";
        return parsed;
    }
    parsed.ok = true;
    return parsed;
}

Parsed ParseCsv(std::string_view utf8) {
    Parsed parsed;
    utf8 = WithoutByteOrderMark(utf8);
    std::vector<std::vector<std::string>> rows;
    if (!CsvRows(utf8, Delimiter(FirstLine(utf8)), rows)) {
        parsed.error = "Soubor CSV končí uprostřed pole v uvozovkách.";
        return parsed;
    }
    // Without a recognised header, columns are taken by position: name, phone, e-mail, note.
    std::array<int, kColumns> where = {0, 1, 2, 3};
    std::size_t first = 0;
    if (!rows.empty()) {
        std::array<int, kColumns> found = {-1, -1, -1, -1};
        bool header = false;
        for (std::size_t i = 0; i < rows[0].size(); ++i)
            if (const auto column = ColumnOf(rows[0][i]); column && found[*column] < 0) {
                found[*column] = static_cast<int>(i);
                header = true;
            }
        if (header) {
            where = found;
            first = 1;
        }
    }
    const auto field = [&where](const std::vector<std::string>& row, Column column) {
        const int at = where[column];
        // A row shorter than the mapped column gives an empty field instead of failing.
        return at >= 0 && static_cast<std::size_t>(at) < row.size()
                   ? row[static_cast<std::size_t>(at)]
                   : std::string();
    };
    for (std::size_t r = first; r < rows.size(); ++r) {
        const auto& row = rows[r];
        parsed.contacts.push_back(
            {field(row, kName), field(row, kPhone), field(row, kEmail), field(row, kNote)});
    }
    parsed.ok = true;
    return parsed;
}

} // namespace contact_formats
