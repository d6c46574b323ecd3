#pragma once

#include <filesystem>
#include <string_view>

// True when one of the arguments (after the program name) equals the text exactly.
bool HasArgument(int argc, const char* const* argv, std::string_view text);

// The development switch: "development-version.txt" in the program folder whose first byte is
// not '0' (an empty file counts as not '0').
bool ReadDevelopmentSwitch(const std::filesystem::path& programFolder);
