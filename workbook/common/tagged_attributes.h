// Tagged attribute strings: the extra values a cell carries (formula text,
// hyperlink, rich-text runs) packed into one byte string.
#pragma once

#include <string>
#include <string_view>

namespace xls {

// Entries are D tag D value D, with D the four bytes FF 00 FF 63.

inline constexpr std::string_view kTagDelimiter{"\xFF\x00\xFF\x63", 4};

std::string SetTaggedValue(std::string_view attributes, std::string_view tag, std::string_view value);
std::string GetTaggedValue(std::string_view attributes, std::string_view tag);

}  // namespace xls
