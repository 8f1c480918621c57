// The library's customizable texts: the 158 default texts (index 0 to 157),
// the catalogue that lists them under group headings for whoever edits them,
// the captions of the 48 report fields and the list of placeholder variables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tracing {

inline constexpr int kCustomTextCount = 158;
using TCustomizedTexts = std::array<std::string, kCustomTextCount>;

// Default text of an index (0..157). Index 153 has no default and reads as "".
std::string_view DefaultCustomText(int index);
TCustomizedTexts DefaultCustomTexts();

// One row of the catalogue: a heading (index -1) or a text; names under
// "General Data" begin with four blanks. In catalogue order, not index order.
struct EMsgsRec {
    const char* Name;
    std::int32_t Index;
};
inline constexpr int kCatalogueRowCount = 171;
const std::array<EMsgsRec, kCatalogueRowCount>& TextCatalogue();

// "Section|Field" caption of report field bit i.
inline constexpr int kReportFieldCount = 48;
const std::array<const char*, kReportFieldCount>& ReportFieldCaptions();

// "Name | Description" lines of the placeholder variables.
inline constexpr int kPlaceholderVariableCount = 26;
const std::array<const char*, kPlaceholderVariableCount>& PlaceholderVariables();

}  // namespace tracing
