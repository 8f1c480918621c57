// Reading a tracker's HTML forms by text search, as a browser's form filler
// would see them: tags found case-insensitively with quotation marks honoured,
// attribute values, text areas, the options of drop-down lists, entities
// decoded, and markers in an answer page. No HTML parser: pages are read the
// way the trackers lay them out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace reporting {

// The texts at which a found tag's text ends.
inline const std::vector<std::string> kInputTerminators = {">", "/>"};
inline const std::vector<std::string> kTextAreaTerminators = {"</textarea>", "/>"};
inline const std::vector<std::string> kOptionTerminators = {"</option>"};
inline const std::vector<std::string> kSelectTerminators = {"</select>"};
inline const std::vector<std::string> kAttributeTerminators = {" ", ">", "/>"};
// A counter past this stays as it is and the report is not updated again.
inline constexpr int kCounterLimit = 9999;

// Named entities in a fixed order ("&amp;lt;" gives "<"), then "&#N;" references (their low byte).
void DecodeHtmlEntities(std::string& text);
// The text of the next `tag` from `position` characters on (see the .cpp); true
// when the tag was found. `position` becomes the 1-based index where the scan stopped.
bool FindTagText(std::string_view html, std::string_view tag, const std::vector<std::string>& terminators,
                 std::string& text, std::size_t& position);
std::string StripQuotes(std::string_view text);
bool FindInputValue(std::string_view html, std::string_view name, std::string& value);
bool FindTextAreaValue(std::string_view html, std::string_view name, std::string& value);
bool FindSelectValue(std::string_view html, std::string_view name, std::string& value);
bool FindSelectOptionByLabel(std::string_view html, std::string_view name, std::string_view label,
                             std::string& value);
std::string FindOptionValueByLabel(std::string_view selectText, std::string_view label);
std::string SelectedOptionValue(std::string_view selectText);
bool IsSelectedOption(std::string_view optionText);
// The lower-cased text after the occurrence-th marker up to a stop character.
std::string TextAfterMarker(std::string_view html, std::string_view marker, int occurrence = 1);
// The value part of the indexed "name=value" line; empty for an index out of range.
std::string ValueOfLine(const std::vector<std::string>& list, int index);
// The text, or the text, a blank line, "---", a blank line and the steps.
std::string AppendReproduceText(const std::string& text, const std::string& steps);

}  // namespace reporting
