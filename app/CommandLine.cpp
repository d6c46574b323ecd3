/*
 * Checks the command line for exact arguments, skipping the program name and null entries, and
 * reads the development switch file.
 */
#include "app/CommandLine.h"

#include <fstream>

bool HasArgument(int argc, const char* const* argv, std::string_view text) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && text == argv[i])
            return true;
    return false;
}

bool ReadDevelopmentSwitch(const std::filesystem::path& programFolder) {
    std::ifstream in(programFolder / "development-version.txt", std::ios::binary);
    if (!in)
        return false;
    char first = 0;
    // An empty file makes get fail, so it switches the mode on.
    return !in.get(first) || first != '0';
}
