/*
 * Tests the contact_formats reader and writers. Contacts written as CSV or vCard must parse back
 * unchanged, and cards and CSV files from other programs must give the expected name, phone,
 * e-mail and note. A card or quote left unfinished must make Parse fail with a message. Parse gets
 * only the text, with no format named, so the same call covers both formats.
 */
#include "cli/ContactFormats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace contact_formats {

// Compares all four fields so EXPECT_EQ can compare whole vectors of contacts. It sits in the
// contact_formats namespace so argument-dependent lookup finds it.
bool operator==(const Contact& a, const Contact& b) {
    return a.name == b.name && a.phone == b.phone && a.email == b.email && a.note == b.note;
}

// gtest finds PrintTo by argument-dependent lookup, so a failed comparison prints each contact as
// its four fields between bars.
void PrintTo(const Contact& c, std::ostream* os) {
    *os << "{" << c.name << "|" << c.phone << "|" << c.email << "|" << c.note << "}";
}

} // namespace contact_formats

namespace {

using contact_formats::Contact;

// The first note holds a comma, a semicolon, quotes and a line break, the second name a backslash,
// and the third contact has no phone. The round trip therefore covers escaping in both formats and
// empty fields.
const std::vector<Contact> kContacts = {
    {"Žofie Čermáková", "+420777123456", "zofie@example.cz",
     "Poznámka, se čárkou; \"uvozovkami\"\na řádkem"},
    {"Jan \\ Novák", "+420603987654", "", ""},
    {"Ondřej", "", "ondrej@example.cz", "jen e-mail"},
};

// What the program writes reads back the same, whatever the texts hold.
TEST(ContactFormats, WrittenFilesReadBackTheSame) {
    const auto csv = contact_formats::Parse(contact_formats::ToCsv(kContacts));
    ASSERT_TRUE(csv.ok) << csv.error;
    EXPECT_EQ(csv.contacts, kContacts);
    const auto vcard = contact_formats::Parse(contact_formats::ToVCard(kContacts));
    ASSERT_TRUE(vcard.ok) << vcard.error;
    EXPECT_EQ(vcard.contacts, kContacts);
}

// Cards from other programs: version 4.0 with a tel: URI, folded lines, grouped properties, a
// structured name without FN, the mobile number preferred to the first one.
TEST(ContactFormats, VCardsOfOtherPrograms) {
    // The second card is in lower case with bare line feeds, so property names must match
    // regardless of case and either line ending must be accepted. The continuation line starting
    // with a space is joined to the e-mail before it without that space.
    const std::string cards = "\xEF\xBB\xBF"
                              "BEGIN:VCARD\r\n"
                              "VERSION:4.0\r\n"
                              "FN:Petra Dvořáková\r\n"
                              "TEL;TYPE=home;VALUE=uri:tel:+420-212-345-678\r\n"
                              "TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+420603987654\r\n"
                              "item1.EMAIL;TYPE=INTERNET:petra@exa\r\n"
                              " mple.cz\r\n"
                              "NOTE:první\\ndruhá\\, třetí\r\n"
                              "END:VCARD\r\n"
                              "begin:vcard\n"
                              "version:3.0\n"
                              "n:Černý;Tomáš;;Ing.;\n"
                              "tel;type=WORK:739555111\n"
                              "end:vcard\n";
    const auto parsed = contact_formats::Parse(cards);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    // The second card's N value (family;given;additional;prefix;suffix) becomes prefix, given name
    // and family name joined by spaces. The first card takes the cell number over the home number
    // listed before it, and the tel: prefix is removed.
    const std::vector<Contact> expected = {
        {"Petra Dvořáková", "+420603987654", "petra@example.cz", "první\ndruhá, třetí"},
        {"Ing. Tomáš Černý", "739555111", "", ""},
    };
    EXPECT_EQ(parsed.contacts, expected);
}

TEST(ContactFormats, AVCardCutShortIsRefused) {
    // The text ends after FN with no closing line, so Parse must fail, and its error must name
    // END:VCARD.
    const auto parsed = contact_formats::Parse("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jan\r\n");
    EXPECT_FALSE(parsed.ok);
    EXPECT_NE(parsed.error.find("END:VCARD"), std::string::npos);
}

struct CsvCase {
    const char* name;
    std::string text;
    std::vector<Contact> expected;
};

TEST(ContactFormats, CsvColumnsFoundByTheirHeader) {
    // Header words in Czech or English, separated by commas or semicolons, are matched to fields
    // in any column order, and unknown columns are dropped. Without a recognised header, columns
    // are taken as name, phone, e-mail, note, and short rows leave the rest empty. Phones keep
    // their spaces.
    const CsvCase cases[] = {
        {"Czech header, semicolons, columns in another order",
         "E-mail;Poznámka;Telefon;Jméno\r\na@b.cz;;777123456;Adam\r\n",
         {{"Adam", "777123456", "a@b.cz", ""}}},
        {"English header with extra columns",
         "Id,Name,Company,Mobile\n1,Eva,ACME,603 987 654\n",
         {{"Eva", "603 987 654", "", ""}}},
        {"no header: name, phone, e-mail, note",
         "Jan,777123456,jan@x.cz,pozn\nPetr,603111222\n",
         {{"Jan", "777123456", "jan@x.cz", "pozn"}, {"Petr", "603111222", "", ""}}},
        {"capital Č in the header", "Jméno,Číslo\nIva,777000111\n", {{"Iva", "777000111", "", ""}}},
        {"blank lines skipped", "Name,Phone\n\n  \nJan,1\n\n", {{"Jan", "1", "", ""}}},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = contact_formats::Parse(c.text);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.contacts, c.expected);
    }
}

TEST(ContactFormats, ACsvQuoteLeftOpenIsRefused) {
    // The quote before the name never closes, so the rest of the text falls into one field. Parse
    // must report failure together with a non-empty error.
    const auto parsed = contact_formats::Parse("Name,Phone\n\"Jan,777123456\n");
    EXPECT_FALSE(parsed.ok);
    EXPECT_FALSE(parsed.error.empty());
}

} // namespace
