#include "workbook/model/workbook.h"

#include <string>

namespace xls {

TWorkbook::TWorkbook(int sheetCount)
    : context_(std::make_unique<TFormattingContext>()), sheets_(std::make_unique<TSheets>(this, *context_, &DefinedNames)) {
    for (int i = 1; i <= sheetCount; ++i) {
        const std::string name = "Sheet" + std::to_string(i);
        sheets_->AddSheet(std::u16string(name.begin(), name.end()));
    }
}

// Sheets go first: their items refer to the tables.
TWorkbook::~TWorkbook() { sheets_.reset(); }

void TWorkbook::Clear() {
    // No sheet (and so no item) is left that could refer to the old tables.
    sheets_.reset();
    const std::uint8_t loadState = context_->LoadState;
    context_ = std::make_unique<TFormattingContext>();
    context_->LoadState = loadState;
    sheets_ = std::make_unique<TSheets>(this, *context_, &DefinedNames);
    linkTable_.Clear();
    Password = 0;
    StructureProtected = false;
    Date1904 = false;
    DefinedNames.clear();
}

}  // namespace xls
