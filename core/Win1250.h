#pragma once

#include <string>
#include <string_view>

class TNString;

// Czech texts are written in UTF-8 in the sources and held as Windows-1250 bytes at run time.
// Characters that Windows-1250 cannot hold become "?".
std::string ToWin1250(std::string_view utf8);
std::string ToUtf8(std::string_view win1250);
// A UTF-8 source literal as a TNString of Windows-1250 bytes.
TNString Cz(std::string_view utf8);
