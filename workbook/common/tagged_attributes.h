// Tagged attribute strings: values under short tags packed into one byte
// string, for callers that keep such strings. A value must not hold the
// delimiter. (A cell keeps its formula, hyperlink and runs as fields:
// TCellExtras.)
#pragma once

#include <string>
#include <string_view>

namespace xls {

// Entries are D tag D value D, with D the four bytes FF 00 FF 63.

inline constexpr std::string_view kTagDelimiter{"\xFF\x00\xFF\x63", 4};

std::string SetTaggedValue(std::string_view attributes, std::string_view tag, std::string_view value);
std::string GetTaggedValue(std::string_view attributes, std::string_view tag);

}  // namespace xls
