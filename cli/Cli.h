#pragma once

#include "storage/TNDirs.h"

#include <iosfwd>
#include <string>
#include <vector>

// dorin-cli: the desktop program's account, address book and archive from the terminal and from
// scripts. The identity block (deployment values, TLS) must be filled first.
namespace cli {

struct Terminal {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    // Standard input is a terminal: a password is then read from it without echo.
    bool inputIsTerminal = false;
};

// Runs one command line (without the program's name) and returns the exit code.
int Run(const std::vector<std::string>& args, Terminal& terminal,
        const TNFolderRoots& roots = TNFolderRoots::FromSystem());

} // namespace cli
