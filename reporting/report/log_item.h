// Builder of report sections made of numbered items ("  2.7 ID: value"), and
// the three passes that finish its text: sections without shown items are
// dropped, the ": " of a section's items are aligned in one column and the rule
// under each caption is widened to the section's longest line. Widths count
// characters, not bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace reporting {

// Every lone CR and every lone LF becomes CR LF.
std::string NormalizeLineBreaks(std::string_view text);

class TLogItem {
public:
    explicit TLogItem(std::int32_t base = 0) : SectionBase(base) { Clear(); }

    void Clear();
    // Starts the next section.
    void AddHeader(std::string_view caption);
    // Adds the next item of the current section; a hidden item still uses up its number.
    void AddItem(std::string_view name, std::string_view value, bool shown);
    // The finished text of all sections, every line ended by CR LF.
    std::string GetText() const;

    std::string Body;
    std::int32_t SectionBase = 0;
    std::int32_t SectionNumber = 0;
    std::int32_t ItemNumber = 0;
};

// The passes of TLogItem::GetText on a text of CR LF lines.
std::string FinishSectionText(std::string_view body);

}  // namespace reporting
