/*
 * Sorts number formats into kinds, by built-in id or by their text, and keeps the list of formats
 * known to a workbook. A format has both an id and a list position, and the two differ, so
 * IndexOfId translates between them.
 */
#include "workbook/model/number_formats.h"

#include "platform/base/exceptions.h"
#include "workbook/common/strings.h"

namespace xls {

std::string BuiltinFormatKind(int id) {
    // Ids outside the ranges tested here, such as 23 to 36 or 50 and up, give an empty string.
    if (id == 0) return "general";
    if ((id >= 1 && id <= 13) || (id >= 37 && id <= 44) || id == 48) return "double";
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return "date";
    if (id == 49) return "text";
    return "";
}

// The order of the tests matters: "General" and "@" hold neither # nor 0 and would otherwise count
// as dates. "[$-409]0.00" loses its prefix and gives "double", "0%" gives "integer".
std::string FormatTextKind(std::u16string_view text) {
    if (text.starts_with(u"[$")) {
        std::size_t close = text.find(u']');
        if (close != std::u16string_view::npos) text.remove_prefix(close + 1);
    }
    if (text.empty()) return "general";
    const std::u16string lower = WideLowerCaseBytes(text);
    if (lower == u"general") return "general";
    if (text == u"@") return "text";
    // Named on its own because its 0 would keep it out of the date test and its point would make
    // it "double".
    if (lower == u"mm:ss.0" ||
        (text.find(u'#') == std::u16string_view::npos && text.find(u'0') == std::u16string_view::npos))
        return "date";
    if (text.find(u',') != std::u16string_view::npos || text.find(u'.') != std::u16string_view::npos)
        return "double";
    return "integer";
}

TFormatStrings::TFormatStrings()
    : items_{
          {0, u"General"},
          {1, u"0"},
          {2, u"0.00"},
          {3, u"#,##0"},
          {5, u"($#,##0_);($#,##0)"},
          {6, u"($#,##0_);[Red]($#,##0)"},
          {7, u"($#,##0.00_);($#,##0.00)"},
          {8, u"($#,##0.00_);[Red]($#,##0.00)"},
          {9, u"0%"},
          {10, u"0.00%"},
          {11, u"0.00E+00"},
          {12, u"# ?/?"},
          {13, u"# ?\?/?\?"},
          {14, u"mm/dd/yy"},
          {15, u"dd-mmm-yy"},
          {16, u"dd-mmm"},
          {17, u"mmm-yy"},
          {18, u"h:mm AM/PM"},
          {19, u"h:mm:ss AM/PM"},
          {20, u"h:mm"},
          {21, u"h:mm:ss"},
          {22, u"mm/dd/yy h:mm"},
          {42, u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
          {41, u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
          {44, u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"},
          {43, u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
          {4, u"#,##0.00"},
          {37, u"(#,##0_);(#,##0)"},
          {38, u"(#,##0_);[Red](#,##0)"},
          {39, u"(#,##0.00_);(#,##0.00)"},
          {40, u"(#,##0.00_);[Red](#,##0.00)"},
          {45, u"mm:ss"},
          {46, u"[h]:mm:ss"},
          {47, u"mm:ss.0"},
          {48, u"##0.0E+0"},
          {49, u"@"},
      } {}

TNumberFormat TFormatStrings::GetFormat(int index) const {
    plat::CheckListIndex(index, Count());
    return items_[static_cast<std::size_t>(index)];
}

int TFormatStrings::IndexOfId(int id) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Id == id) return static_cast<int>(i);
    return -1;
}

// A known id has its text replaced in place, so positions held elsewhere stay valid. In a fresh
// list of 36 entries, id 2 returns 2, while id 164 is appended at 36.
int TFormatStrings::SetFormat(std::u16string_view text, std::uint16_t id) {
    int index = IndexOfId(id);
    if (index >= 0) {
        items_[static_cast<std::size_t>(index)].Text = std::u16string(text);
        return index;
    }
    items_.push_back({id, std::u16string(text)});
    return Count() - 1;
}

}  // namespace xls
