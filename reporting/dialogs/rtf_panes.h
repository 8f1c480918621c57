// The RTF documents of the detailed dialog's text pages: the general part, the assembler section and the
// CPU section of a report, coloured by the patterns of their lines, and the loading of a document into a
// rich edit control. The builders take UTF-8 and count positions in characters; characters outside ASCII
// are written as \u escapes.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

namespace reporting::dialogs {

// The font of the panes: the character set number and face of the fixed font, and the dialog font size
// in points (8 or 10), which becomes \fs16 or \fs20.
struct TRtfFont {
    int charset = 0;
    std::string face = "Lucida Console";
    int points = 8;
};
// The set that goes with the system's character set (0: the ANSI set).
TRtfFont RtfFontFor(int defaultAnsiCharset);

// "\" "{" "}" escaped, every CR LF turned into "\par" CR LF.
std::string EscapeRtfText(const std::string& text);

// addressDigits: the width of addresses in the sections (16 on this platform); the column positions
// follow from it.
std::string BuildGeneralRtf(const std::string& text, const TRtfFont& font);
std::string BuildAssemblerRtf(const std::string& text, const TRtfFont& font, int addressDigits = 16);
// dashRulePixels: the width of the stack column's dash rule in the fixed font (MeasureStackRuleWidth).
std::string BuildCpuRtf(const std::string& text, const TRtfFont& font, int dashRulePixels, int addressDigits = 16);
// Width in pixels of the stack column (2 × addressDigits + 5 dashes) in the font, on the window's DC.
int MeasureStackRuleWidth(ui::win::HWND window, gdi::HFONT fixedFont, int addressDigits = 16);

// Streams the document into a rich edit control (EM_STREAMIN, SF_RTF).
void LoadRtfIntoRichEdit(ui::win::HWND control, const std::string& rtf);
// EM_SETBKGNDCOLOR; a negative colour is a system colour (its low byte).
void SetRichEditBackground(ui::win::HWND control, long colour);

}  // namespace reporting::dialogs
