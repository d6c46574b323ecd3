#pragma once

#include <string>
#include <vector>

// The help of dorin-cli: one table that the --help texts and the manual page are made from.
namespace cli_help {

struct Option {
    const char* name; // "--to ČÍSLO"
    const char* text;
};

struct Command {
    const char* name;     // "contacts import"
    const char* synopsis; // the command line after the program's name
    const char* summary;  // one line
    const char* details;  // paragraphs separated by empty lines
    std::vector<Option> options;
};

const std::vector<Command>& Commands();
// The command with that name ("send", "contacts import"), or nullptr.
const Command* Find(const std::string& name);

// The program's help: every command and the exit codes.
std::string ProgramHelp();
// One command's help.
std::string CommandHelp(const Command& command);
// The manual page dorin-cli(1) in roff.
std::string ManualPage();

} // namespace cli_help
