#pragma once

#include <optional>
#include <string>

// The controlling terminal of a command-line program.
namespace platform {

// Shows the prompt on the terminal and reads one line there without echoing it (a password).
// nullopt when the process has no terminal or the line could not be read.
std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt);

// Standard input is a terminal.
bool InputIsTerminal();

} // namespace platform
