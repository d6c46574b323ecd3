#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace cli {

// The program's exit codes, as its help and manual page list them.
enum ExitCode : int {
    kDone = 0,
    kUsage = 1,          // a wrong command line, or nobody signed in
    kRefused = 2,        // the service refused the account or the message
    kNoConnection = 3,   // the service could not be reached
    kNoCredit = 4,       // the credit does not cover the messages
    kBadInput = 5,       // a file that cannot be read or holds nothing usable
    kDesktopRunning = 6, // the desktop program runs and holds the address book
};

// Where a command writes: data to `out`, messages to `err` (both UTF-8).
struct Streams {
    std::ostream& out;
    std::ostream& err;
};

// A UTF-8 JSON string literal, quotes included.
std::string JsonString(std::string_view utf8);
// One CSV field: quoted when it holds a comma, quote or line break.
std::string CsvField(std::string_view utf8);
// Hundredths of a crown as "12.34".
std::string Money(std::int64_t hundredths);
// The same with the Czech decimal comma and currency: "12,34 Kč".
std::string CzechMoney(std::int64_t hundredths);

// The program's Windows-1250 text as UTF-8, and back.
std::string Utf8(std::string_view win1250);
std::string Win1250(std::string_view utf8);

} // namespace cli
