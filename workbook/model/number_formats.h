// A workbook's list of number formats with the built-in entries, and the kind
// of value a format shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

struct TNumberFormat {
    std::uint16_t Id = 0;  // FORMAT identifier of the file
    std::u16string Text;   // format code
    bool operator==(const TNumberFormat&) const = default;
};

// "general", "double", "date", "text" or "" for a built-in format id.
std::string BuiltinFormatKind(int id);
// "general", "text", "date", "double" or "integer" for a format code.
std::string FormatTextKind(std::u16string_view text);

inline constexpr int kDateFormatIndex = 13;  // "mm/dd/yy"
// Ids below this are the format's built-in formats; a file's own formats take
// this and above.
inline constexpr int kFirstCustomFormatId = 164;

// A workbook's number formats; cell formats refer to them by list index.
class TFormatStrings {
public:
    TFormatStrings();  // the 36 built-in formats

    int Count() const { return static_cast<int>(items_.size()); }
    // A copy of the entry; an index outside the list raises the list index error.
    TNumberFormat GetFormat(int index) const;
    int IndexOfId(int id) const;
    // Replaces the text of the entry with that id, or appends a new entry;
    // returns its list index.
    int SetFormat(std::u16string_view text, std::uint16_t id);

private:
    std::vector<TNumberFormat> items_;
};

}  // namespace xls
