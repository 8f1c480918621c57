// A workbook's defined names beside the sheets' named ranges, apart from the
// workbook so that the sheet list can keep them in step when it copies a sheet.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/formulas/link_table.h"
#include "workbook/formulas/tokens.h"

namespace xls {

// A defined name that no range or page setup of a sheet holds: a function or
// macro stored as a name (formulas call it by its name), a name of a constant
// or a formula, a hidden name. Kept as read and written back.
struct TDefinedName {
    std::u16string Name;
    std::uint16_t Options = 0;                // the NAME record's option word
    std::uint16_t LocalSheet = kNoIndex;      // 0-based sheet of a local name, kNoIndex for the workbook
    std::uint8_t BuiltIn = 0;                 // 1..14 a built-in name (its index), else 0
    std::u16string Formula;                   // its formula as text, every character kept; empty for none
    // The formula as read (its text in UTF-8), written back while Formula is
    // still its text. A formula that could not be shown as text has an empty
    // Formula and is kept here all the same (FormulaUnreadable).
    TKeptFormula Kept;
    bool FormulaUnreadable() const { return Formula.empty() && !Kept.Empty(); }
};

}  // namespace xls
