#pragma once

#include <string>

namespace platform {

// Opens a document or web address with the desktop's default program, detached.
// Returns a value above 32 on success (as the old shell call did) and 0 on failure.
int OpenDocument(const std::string& pathOrUrl);

} // namespace platform
