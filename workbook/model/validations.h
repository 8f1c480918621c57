// Data-validation rules of a sheet and the body of their DV records. The two
// formulas are kept as text and compiled and decoded relative to the first
// cell of the rule's first range.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/common/rectangles.h"
#include "workbook/formulas/tokens.h"

namespace xls {

class TXLSFormulaParser;
class TPtgParser;

enum TValidationType : std::uint8_t {
    vtAny = 0, vtWhole = 1, vtDecimal = 2, vtListFormula = 3, vtList = 4,
    vtDate = 5, vtTime = 6, vtTextLength = 7, vtCustom = 8,
};

enum TValidationOperator : std::uint8_t {
    voDefault = 0, voBetween = 1, voNotBetween = 2, voEqual = 3, voNotEqual = 4,
    voGreater = 5, voLess = 6, voGreaterOrEqual = 7, voLessOrEqual = 8,
};

enum TValidationErrorStyle : std::uint8_t { veStop = 0, veWarning = 1, veInformation = 2 };

class TCellValidation {
public:
    std::uint8_t Type = vtAny;
    std::uint8_t Operator = voDefault;
    std::uint8_t ErrorStyle = veStop;
    bool ShowInput = true;
    bool ShowError = true;
    bool AllowBlank = true;
    bool ShowDropDown = true;
    std::u16string PromptTitle, PromptText, ErrorTitle, ErrorText;
    std::string Formula1, Formula2;  // 8-bit formula text, as the compiler reads it
    // The formulas as read: written back while Formula1 and Formula2 keep
    // their texts (a formula that could not be shown as text has an empty one).
    TKeptFormula Kept1, Kept2;
    TRangeRects Ranges;

    // DV body (without the record header); EXLSError 8 for a formula that
    // does not compile. `remap` moves the indexes of kept formulas to the
    // file being written.
    std::string BuildDV(TXLSFormulaParser& compiler, const TPtgRemap* remap = nullptr) const;
    // Fills the rule from a DV body; an empty body changes nothing. A body
    // shorter than it announces raises EXLSError 4; an undecodable formula
    // reads as empty text, or raises EXLSError 13 when strict.
    void LoadDV(std::string_view body, TPtgParser& decoder, bool strict, std::uint16_t sheet);
};

class TCellValidations {
public:
    int Add(std::unique_ptr<TCellValidation> rule);
    int Count() const { return static_cast<int>(rules_.size()); }
    TCellValidation& Get(int index);

private:
    std::vector<std::unique_ptr<TCellValidation>> rules_;
};

}  // namespace xls
