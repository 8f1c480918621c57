#include "workbook/model/sheets.h"

#include <algorithm>
#include <string>

#include "platform/base/exceptions.h"
#include "workbook/model/cells.h"
#include "workbook/common/errors.h"
#include "workbook/model/images.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/ranges.h"
#include "workbook/model/rows_columns.h"
#include "workbook/model/workbook.h"

namespace xls {

// ---- TSheet ------------------------------------------------------------------

TSheet::TSheet(TWorkbook* workbook)
    : workbook_(workbook),
      context_(workbook->Context()),
      cells_(std::make_unique<TCells>(this, *context_)),
      columns_(std::make_unique<TColumns>(this, *context_)),
      rows_(std::make_unique<TRows>(this, *context_)),
      ranges_(std::make_unique<TRanges>(this)),
      pageSetup_(std::make_unique<TPageSetup>(this)),
      images_(std::make_unique<TXLSImages>()),
      comments_(std::make_unique<TCellComments>()) {
    UpdateIndex();
}

TSheet::~TSheet() = default;

void TSheet::UpdateIndex() { index_ = workbook_->Sheets().IndexOf(this); }

void TSheet::SetName(const std::u16string& name) {
    const int code = workbook_->Sheets().CheckName(name);
    if (code != kSheetNameOk) throw EXLSError(static_cast<std::uint8_t>(code));
    name_ = name;
}

void TSheet::Assign(TSheet& source) {
    TCells& sourceCells = source.Cells();
    for (int i = 0; i < sourceCells.Count(); ++i) {
        TCell& cell = sourceCells.At(i);
        cells_->GetCell(cell.Row(), cell.Col())->AssignFrom(&cell);
    }
    TRows& sourceRows = source.Rows();
    for (int i = 0; i < sourceRows.Count(); ++i) {
        const std::shared_ptr<TRow> row = sourceRows.GetItem(i).Lock();
        rows_->GetRow(row->Index())->AssignFrom(*row);
    }
    TColumns& sourceColumns = source.Columns();
    for (int i = 0; i < sourceColumns.Count(); ++i) {
        const std::shared_ptr<TColumn> column = sourceColumns.GetItem(i).Lock();
        columns_->GetColumn(column->Index())->AssignFrom(*column);
    }
    for (int i = 0; i < source.Ranges().Count(); ++i) ranges_->Add().Assign(source.Ranges().Get(i));
    pageSetup_->Assign(source.PageSetup());
    pageBreaks_.AppendFrom(source.PageBreaks());
    for (int i = 0; i < source.Images().Count(); ++i) {
        const TXLSImage& image = source.Images().Get(i);
        if (image.Data) {
            images_->AddFromStream(*image.Data, 0, image.Data->size(), image.Col1, image.Row1, image.ColOffset,
                                   image.RowOffset, image.Width, image.Height);
        } else {
            images_->Add(image.FileName, image.Col1, image.Row1, image.Col2, image.Row2);
        }
    }
    ShowGridLines = source.ShowGridLines;
    RightToLeft = source.RightToLeft;
    ShowHeadings = source.ShowHeadings;
    ShowZeros = source.ShowZeros;
    FrozenRows = source.FrozenRows;
    FrozenCols = source.FrozenCols;
    Zoom = source.Zoom;
    PageBreakPreview = source.PageBreakPreview;
}

void TSheet::GroupRows(int row1, int row2) {
    for (int r = row1; r <= row2; ++r) rows_->GetRow(r)->IncOutlineLevel();
}

void TSheet::GroupColumns(int col1, int col2) {
    for (int c = col1; c <= col2; ++c) columns_->GetColumn(static_cast<std::uint8_t>(c))->IncOutlineLevel();
}

bool TSheet::GetUsedRange(TRangeRect& rect) {
    if (cells_->Count() == 0) return false;
    int row1 = 65535, row2 = 0, col1 = 255, col2 = 0;
    for (int i = 0; i < cells_->Count(); ++i) {
        const TCell& cell = cells_->At(i);
        row1 = std::min<int>(row1, cell.Row());
        row2 = std::max<int>(row2, cell.Row());
        col1 = std::min<int>(col1, cell.Col());
        col2 = std::max<int>(col2, cell.Col());
    }
    rect.Row1 = static_cast<std::uint16_t>(row1);
    rect.Row2 = static_cast<std::uint16_t>(row2);
    rect.Col1 = static_cast<std::uint8_t>(col1);
    rect.Col2 = static_cast<std::uint8_t>(col2);
    return true;
}

// ---- TSheets -----------------------------------------------------------------

TSheet& TSheets::GetSheet(int index) {
    if (index < 0 || index >= Count()) {
        throw plat::ERangeError("List index (" + std::to_string(index) + ") out of bounds !");
    }
    return *list_[static_cast<std::size_t>(index)];
}

TSheet* TSheets::FindSheet(const std::u16string& name) {
    for (auto& sheet : list_)
        if (sheet->Name() == name) return sheet.get();
    return nullptr;
}

int TSheets::CheckName(const std::u16string& name) {
    if (name.empty() || name.size() >= 256) return xeSheetNameLength;
    // Blanks and control characters at either end do not make a name.
    const bool blank = std::all_of(name.begin(), name.end(), [](char16_t c) { return c <= u' '; });
    if (blank || FindSheet(name) != nullptr) return xeInvalidSheetName;
    return kSheetNameOk;
}

int TSheets::IndexOf(const TSheet* sheet) const {
    for (std::size_t i = 0; i < list_.size(); ++i)
        if (list_[i].get() == sheet) return static_cast<int>(i);
    return -1;
}

void TSheets::UpdateIndexes() {
    for (auto& sheet : list_) sheet->UpdateIndex();
}

int TSheets::AddSheet(const std::u16string& name) {
    const int code = CheckName(name);
    if (code != kSheetNameOk) throw EXLSError(static_cast<std::uint8_t>(code));
    auto sheet = std::make_unique<TSheet>(workbook_);
    sheet->SetName(name);
    list_.push_back(std::move(sheet));
    list_.back()->UpdateIndex();
    return Count() - 1;
}

void TSheets::CopySheet(int source, int position, const std::u16string& name) {
    const int code = CheckName(name);
    if (code != kSheetNameOk) throw EXLSError(static_cast<std::uint8_t>(code));
    TSheet& from = GetSheet(source);
    if (position < 0 || position > Count()) throw plat::EListError::IndexOutOfBounds(position);
    auto sheet = std::make_unique<TSheet>(workbook_);
    sheet->SetName(name);
    sheet->Assign(from);
    list_.insert(list_.begin() + position, std::move(sheet));
    UpdateIndexes();
}

}  // namespace xls
