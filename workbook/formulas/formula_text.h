// The parts of a formula text that name things outside a single cell: the
// sheet prefixes of 3-D references and the words that may be defined names.
// Used where a formula's meaning follows its sheet (copying a sheet gives the
// names that refer to it namesakes that refer to the copy).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

struct TFormulaTextPart {
    enum TKind { Sheet, Word };
    TKind Kind = Word;
    std::size_t Begin = 0;  // the part's characters in the text, quotes included, "!" not
    std::size_t End = 0;
    // A sheet prefix without its quotes (doubled apostrophes made single;
    // "First:Last" for a range of sheets), or the word.
    std::u16string Text;
};

// Sheet prefixes ('Sheet 1'!, Sheet1!, 'A:B'!) and words that are not
// function calls, in text order; string constants are skipped.
std::vector<TFormulaTextPart> FormulaTextParts(std::u16string_view formula);

// A sheet name as a formula's sheet prefix writes it: in apostrophes, with an
// apostrophe inside doubled.
std::u16string QuotedSheetName(std::u16string_view sheet);

// The formula with every reference to the single sheet `from` made a
// reference to `to`; other sheets, ranges of sheets and strings unchanged.
std::u16string RedirectSheetReferences(std::u16string_view formula, std::u16string_view from, std::u16string_view to);

}  // namespace xls
