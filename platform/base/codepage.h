// 8-bit code pages 1250, 1251 and 1252 and the process "ANSI" code page
// (1251 by default), used where files carry 8-bit text that other copies of
// the programs read. Bytes undefined in a code page map to the C1 control
// character of the same value, both ways. A code page of 0 names the ANSI
// code page; an unsupported one raises ERangeError.
#pragma once

#include <string>
#include <string_view>

namespace plat {

bool IsSupportedCodePage(int codePage);

// The process ANSI code page. Setting an unsupported one raises ERangeError.
int AnsiCodePage();
void SetAnsiCodePage(int codePage);

// UTF-8 to code-page bytes; a character the code page cannot hold becomes "?".
std::string Utf8ToCodePage(std::string_view utf8, int codePage);
// Code-page bytes to UTF-8.
std::string CodePageToUtf8(std::string_view bytes, int codePage);
// The Unicode character of one byte, and the byte of a character (-1 when none).
char32_t CodePageCharToUnicode(unsigned char byte, int codePage);
int UnicodeToCodePageChar(char32_t c, int codePage);

inline std::string Utf8ToAnsi(std::string_view utf8) { return Utf8ToCodePage(utf8, AnsiCodePage()); }
inline std::string AnsiToUtf8(std::string_view bytes) { return CodePageToUtf8(bytes, AnsiCodePage()); }

}  // namespace plat
