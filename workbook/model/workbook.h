// The workbook: its sheets and the tables they share (number formats, fonts,
// cell formats), reached by every item through the formatting context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/formulas/link_table.h"
#include "workbook/formulas/tokens.h"
#include "workbook/model/defined_names.h"
#include "workbook/model/items.h"
#include "workbook/model/sheets.h"

namespace xls {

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
