#pragma once

#include <iosfwd>

namespace kalvera {

class Service;
struct CommandLine;

// Runs an administration action on an open service; reports on `out` (and passwords are read
// from `in`). Returns the process exit code.
int RunAdmin(Service& service, const CommandLine& command, std::istream& in, std::ostream& out,
             std::ostream& err);

} // namespace kalvera
