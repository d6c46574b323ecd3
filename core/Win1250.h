#pragma once

#include <optional>
#include <string>
#include <string_view>

class TNString;

// The one Windows-1250 code page of the program. Bytes 0x00-0x7F are ASCII; the code page leaves
// five bytes (0x81, 0x83, 0x88, 0x90, 0x98) without a character.

// The character a byte stands for; none for the five undefined bytes.
std::optional<char32_t> Win1250ToCodePoint(unsigned char byte);
// The byte that holds a character; none for a character Windows-1250 cannot hold.
std::optional<unsigned char> CodePointToWin1250(char32_t codePoint);

// Czech texts are written in UTF-8 in the sources and held as Windows-1250 bytes at run time.
// Characters that Windows-1250 cannot hold, undefined bytes and every byte of malformed UTF-8
// become "?".
std::string ToWin1250(std::string_view utf8);
std::string ToUtf8(std::string_view win1250);
// A UTF-8 source literal as a TNString of Windows-1250 bytes.
TNString Cz(std::string_view utf8);
