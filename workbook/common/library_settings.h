// Process-wide settings of the workbook library: the code page of its 8-bit
// text and the separator of function arguments in formula texts.
#pragma once

#include <cstdint>

namespace xls {

// The code page of the library's 8-bit text. 0 stands for the platform's ANSI
// code page. Only 0 and the platform's supported code pages are accepted;
// another value raises plat::ERangeError (no conversion could honour it).
std::uint32_t LibraryCodePage();
void SetLibraryCodePage(std::uint32_t codePage);
// The code page conversions actually use: the library code page, or the
// platform's ANSI code page while that is 0.
int EffectiveCodePage();

// The character that separates function arguments in formula texts.
char ArgumentSeparator();
void SetArgumentSeparator(char separator);

// Code page 0 and argument separator "," again.
void ResetLibrarySettings();

}  // namespace xls
