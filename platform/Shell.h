#pragma once

#include <string>
#include <vector>

namespace platform {

// Opens a document or web address with the desktop's default program, detached.
// Returns a value above 32 on success (as the old shell call did) and 0 on failure.
int OpenDocument(const std::string& pathOrUrl);

// Starts `program` detached with `arguments`, each handed over as it is (never through a shell),
// in the environment without the program's own variables. False when it could not be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments);

} // namespace platform
