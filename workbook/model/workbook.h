// The workbook: its sheets and the tables they share (number formats, fonts,
// cell formats), reached by every item through the formatting context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/formulas/link_table.h"
#include "workbook/formulas/tokens.h"
#include "workbook/model/items.h"
#include "workbook/model/sheets.h"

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

class TWorkbook {
public:
    // A workbook of `sheetCount` sheets named Sheet1, Sheet2, ...
    explicit TWorkbook(int sheetCount = 0);
    ~TWorkbook();
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;

    TSheets& Sheets() { return *sheets_; }
    TFormatStrings& Formats() { return context_->Formats; }
    TVirtualFontTable& Fonts() { return context_->Fonts; }
    TVirtualXFTable& XFs() { return context_->XFs; }
    // The tables shared by every sheet and item.
    TFormattingContext* Context() { return context_.get(); }
    // Documents, sheet references and defined names that formulas refer to.
    TXLSLinkTable& LinkTable() { return linkTable_; }

    // No sheets at all, fresh formats and tables; the load state stays.
    void Clear();
    void SetLoadState(std::uint8_t value) { context_->LoadState = value; }
    std::uint8_t LoadState() const { return context_->LoadState; }
    bool IsProtected() const { return Password != 0; }

    std::uint16_t Password = 0;  // hash of the workbook protection password
    // The workbook's structure is protected (sheets cannot be added, removed
    // or moved) without a password; a password hash protects it anyway.
    bool StructureProtected = false;
    // The file counts its dates from 1 January 1904 instead of 1900. Date
    // values in cells are days since 30 December 1899 either way; the date
    // system only changes the numbers the file stores.
    bool Date1904 = false;
    // Defined names beside the sheets' named ranges and print settings.
    std::vector<TDefinedName> DefinedNames;

private:
    std::unique_ptr<TFormattingContext> context_;
    TXLSLinkTable linkTable_;
    std::unique_ptr<TSheets> sheets_;
};

}  // namespace xls
