/*
 * Implements the archive command, which prints the store of sent messages as tab-separated lines,
 * as JSON or as CSV. Archive checks the operand and the options, then opens the local session.
 * Entries then copies each message, under the store's lock, into a plain UTF-8 Entry row and
 * filters the rows by an optional start day. Print writes the rows in the chosen format. IsIsoDate
 * checks the --since value first, so the text comparison in Entries only ever sees a well-formed
 * date.
 */
#include "addressbook/TNArchiv.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "core/TNTime.h"
#include "sending/TNOdesilanaZprava.h"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>

namespace cli {
namespace {

struct Entry {
    std::string time; // "2026-12-15 10:00:00"
    std::string number;
    std::string name;
    std::string text;
    int gate = 0;
};

// Each field is zero-padded to a fixed width, so the resulting strings sort and compare as text in
// time order. The 64-byte buffer leaves room for values wider than their padding.
std::string IsoTime(const TNTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(t.year),
                  unsigned(t.month), unsigned(t.day), unsigned(t.hour), unsigned(t.minute),
                  unsigned(t.second));
    return text;
}

// Newest first, from the day given on (an ISO date; empty for all).
std::vector<Entry> Entries(TNArchiv& archive, const std::string& since) {
    // The lock is held across the whole loop because the indices from view() refer to the store as
    // it was when BuildView ran.
    auto lock = archive.lock();
    archive.BuildView(TNArchiv::kSortByTime, false);
    std::vector<Entry> out;
    for (const int i : archive.view()) {
        const TNZprava& m = archive[i];
        // A number whose withoutPrefix is zero gets the literal "+420" in front of its digits; any
        // other number is printed as stored.
        Entry e{IsoTime(m.sentAt),
                Utf8((m.withoutPrefix == 0 ? std::string("+420") : std::string()) + m.number.str()),
                Utf8(m.name.view()), Utf8(m.text.view()), m.gateId};
        // Only the first since.size() characters of the time are compared. An entry on the given
        // day therefore compares equal and is kept, and the fixed-width zero padding makes text
        // order match date order.
        if (since.empty() || e.time.compare(0, since.size(), since) >= 0)
            out.push_back(std::move(e));
    }
    return out;
}

// "RRRR-MM-DD" with a date that exists.
bool IsIsoDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    // The two dashes were already checked at positions 4 and 7, so they are skipped here.
    // std::stoi below then only sees short runs of digits and cannot throw.
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return false;
    const auto number = [&text](std::size_t at, std::size_t count) {
        return std::stoi(text.substr(at, count));
    };
    const std::chrono::year_month_day day{std::chrono::year(number(0, 4)),
                                          std::chrono::month(unsigned(number(5, 2))),
                                          std::chrono::day(unsigned(number(8, 2)))};
    // ok() checks the month range and checks the day against the month's length, including leap
    // years. For example, month 13, or day 31 of month 4, is refused.
    return day.ok();
}

// Carriage returns are dropped, and newlines and tabs become spaces. A message text therefore
// cannot break the one-entry-per-line, tab-separated list output.
std::string OneLine(std::string text) {
    std::string out;
    for (const char c : text)
        if (c != '\r')
            out += (c == '\n' || c == '\t') ? ' ' : c;
    return out;
}

void Print(Call& call, const std::vector<Entry>& entries, const std::string& format) {
    std::ostream& out = call.io.out;
    if (format == "json") {
        out << "[";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            out << (i == 0 ? "\n" : ",\n") << "  {\"time\": " << JsonString(e.time)
                << ", \"number\": " << JsonString(e.number) << ", \"name\": " << JsonString(e.name)
                << ", \"gate\": " << e.gate << ", \"text\": " << JsonString(e.text) << "}";
        }
        out << (entries.empty() ? "]\n" : "\n]\n");
    } else if (format == "csv") {
        // CSV rows end in CRLF under a four-column header. The gate value appears only in the JSON
        // form.
        out << "Čas,Číslo,Jméno,Text\r\n";
        for (const Entry& e : entries)
            out << CsvField(e.time) << ',' << CsvField(e.number) << ',' << CsvField(e.name) << ','
                << CsvField(e.text) << "\r\n";
    } else {
        for (const Entry& e : entries)
            out << e.time << '\t' << e.number << '\t' << e.name << '\t' << OneLine(e.text) << '\n';
    }
}

} // namespace

int Archive(Call& call) {
    const auto& operands = call.args.operands;
    const std::string action = operands.empty() ? "" : operands[0];
    if ((action != "list" && action != "export") || operands.size() != 1)
        return UsageError(call, "archive", "Zadejte archive list nebo archive export.");
    const std::string since = call.args.Value("--since");
    if (!since.empty() && !IsIsoDate(since))
        return UsageError(call, "archive " + action, "Datum zadejte ve tvaru RRRR-MM-DD.");
    // list prints JSON only with --json. export ignores --json and takes --format instead, with
    // CSV as the default.
    std::string format = call.json ? "json" : "";
    if (action == "export") {
        format = call.args.Value("--format", "csv");
        if (format != "csv" && format != "json")
            return UsageError(call, "archive export", "Neznámý formát " + format + ".");
    } else if (call.args.values.count("--format") > 0) {
        return UsageError(call, "archive list", "Volba --format patří k archive export.");
    }
    if (const int code = call.session.OpenLocal(call.io); code != kDone)
        return code;
    Print(call, Entries(call.session.context().archive, since), format);
    return kDone;
}

} // namespace cli
