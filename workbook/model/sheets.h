// Sheets of a workbook and the ordered list of them with its naming rules.
// The sheet owns its collections (cells, rows, columns, ranges, comments) and
// does the work that spans several of them: moving and copying blocks of cells
// and rows with their merged areas and comments. The collections reach what
// they need of each other through the small interfaces the sheet implements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/common/rectangles.h"
#include "workbook/model/cells.h"
#include "workbook/model/comments.h"
#include "workbook/model/defined_names.h"
#include "workbook/model/items.h"
#include "workbook/model/ranges.h"
#include "workbook/model/rows_columns.h"
#include "workbook/model/validations.h"

namespace xls {

class TPageSetup;
class TXLSImages;
class TWorkbook;
class TSheets;

class TSheet : private TRowColumnLook, private TLineCells, private TMergedCellMarks {
public:
    // A sheet of `owner`, the sheet list of `workbook`, formatted with the
    // workbook's tables.
    TSheet(TWorkbook* workbook, TSheets& owner, TFormattingContext& context);
    ~TSheet();
    TSheet(const TSheet&) = delete;
    TSheet& operator=(const TSheet&) = delete;

    TWorkbook* Workbook() const { return workbook_; }
    TFormattingContext* Context() const { return context_; }
    TCells& Cells() { return *cells_; }
    TColumns& Columns() { return *columns_; }
    TRows& Rows() { return *rows_; }
    TRanges& Ranges() { return *ranges_; }
    TPageSetup& PageSetup() { return *pageSetup_; }
    TCellCoords& PageBreaks() { return pageBreaks_; }
    TXLSImages& Images() { return *images_; }
    TCellValidations& Validations() { return validations_; }
    // A comment belongs to its cell and moves with it when rows move.
    TCellComments& Comments() { return *comments_; }

    // Position in the workbook's sheet list; -1 while the sheet is not in it.
    int Index() const { return index_; }
    // The position the sheet had in the file it was read from; -1 for a sheet
    // added or copied since.
    int ReadPosition() const { return readPosition_; }
    // The read position of the sheet whose formulas, as the file held them,
    // this one holds: its own for a read sheet, its source's for a copy, -1
    // for a sheet made here. Their tokens name the names and sheets of that one.
    int ReadOrigin() const { return readOrigin_; }
    bool IsReadCopy() const { return readOrigin_ >= 0 && readPosition_ != readOrigin_; }
    void SetReadPosition(int position) { readPosition_ = readOrigin_ = position; }
    void UpdateIndex();
    const std::u16string& Name() const { return name_; }
    // Raises EXLSError 7 for an empty name or one of 256 characters or more,
    // 6 for a blank name or one that any sheet already has (this one too).
    void SetName(const std::u16string& name);

    // Copies content, print settings, pictures and view options of `source`
    // into this new, empty sheet; not its name, visibility, protection,
    // validations, comments or outline levels.
    void Assign(TSheet& source);
    void GroupRows(int row1, int row2);
    void GroupColumns(int col1, int col2);
    // False when the sheet has no stored cells; else the smallest and largest
    // row and column of them.
    bool GetUsedRange(TRangeRect& rect);

    // Moves or copies the block rows row1..row2 x columns col1..col2 of cells
    // so that its corner lands on (destRow, destCol) (see TCells::MoveCells);
    // withRanges: the merged areas wholly inside the block follow, and a copied
    // one replaces every older one it overlaps.
    void MoveCells(std::uint16_t row1, std::uint16_t row2, std::uint16_t col1, std::uint16_t col2, int destRow,
                   int destCol, bool move, bool withRanges);
    // Copies the block with its merged areas.
    void CopyCells(std::uint16_t row1, std::uint16_t row2, std::uint16_t col1, std::uint16_t col2,
                   std::uint16_t destRow, std::uint16_t destCol);
    // Moves (or copies) rows first..last with their cells so that `first`
    // lands on `dest`; what is moved onto an occupied row replaces it and rows
    // leaving the sheet are dropped. A move also carries the merged and named
    // areas and the comments.
    void MoveRows(std::uint16_t first, std::uint16_t last, std::int32_t dest, bool move);
    // Count > 0: rows row+1.. move down by count, leaving count empty rows
    // after `row`; count < 0: they move up by -count, replacing the rows
    // above; 0 changes nothing.
    void InsertRows(std::uint16_t row, int count);

    std::uint16_t Password = 0;              // hash of the protection password; 0 none
    // Protected without a password (a password's hash protects the sheet by itself).
    bool Protected = false;
    bool IsProtected() const { return Protected || Password != 0; }
    std::uint16_t ProtectionOptions = 0x4400;
    bool Visible = true;
    // A hidden sheet that only a program can show again (the user cannot);
    // counts only while Visible is false.
    bool VeryHidden = false;
    bool ShowGridLines = true;
    bool RightToLeft = false;
    bool ShowHeadings = true;
    bool ShowZeros = true;
    std::uint16_t FrozenRows = 0;
    std::uint8_t FrozenCols = 0;
    std::uint16_t Zoom = 100;  // percent, 10 to 400
    bool PageBreakPreview = false;

private:
    friend class TSheets;  // a copy takes over the read origin of its source
    std::shared_ptr<const TCustomXLSItem> StoredRow(std::uint16_t row) override;
    std::shared_ptr<const TCustomXLSItem> StoredColumn(std::uint16_t col) override;
    void ForEachStoredCell(bool row, std::uint16_t index, const std::function<void(TCustomXLSItem&)>& apply) override;
    void MarkMerged(int row, int col, bool merged) override;
    void MoveMergedAreas(int row1, int row2, int col1, int col2, int destRow, int destCol, bool move);

    TWorkbook* workbook_;
    TSheets* owner_;
    TFormattingContext* context_;
    int index_ = -1;
    int readPosition_ = -1;
    int readOrigin_ = -1;
    std::u16string name_;
    std::unique_ptr<TCells> cells_;
    std::unique_ptr<TColumns> columns_;
    std::unique_ptr<TRows> rows_;
    std::unique_ptr<TRanges> ranges_;
    std::unique_ptr<TPageSetup> pageSetup_;
    TCellCoords pageBreaks_;
    std::unique_ptr<TXLSImages> images_;
    TCellValidations validations_;
    std::unique_ptr<TCellComments> comments_;
};

// Result codes of TSheets::CheckName (the EXLSError codes they raise).
inline constexpr int kSheetNameOk = 0;

class TSheets {
public:
    // `definedNames`: the workbook's defined names, which a copy of a sheet
    // extends; none for a sheet list outside a workbook.
    TSheets(TWorkbook* workbook, TFormattingContext& context, std::vector<TDefinedName>* definedNames = nullptr)
        : workbook_(workbook), context_(&context), definedNames_(definedNames) {}

    int Count() const { return static_cast<int>(list_.size()); }
    // An index outside the list raises plat::ERangeError
    // "List index (<index>) out of bounds !".
    TSheet& GetSheet(int index);
    // Exact, case-sensitive name match; nullptr when none.
    TSheet* FindSheet(const std::u16string& name);
    // 0, or the EXLSError code the name deserves (7 length, 6 blank or used).
    int CheckName(const std::u16string& name);
    int IndexOf(const TSheet* sheet) const;
    // Appends a sheet named `name`; returns its index.
    int AddSheet(const std::u16string& name);
    // Inserts at `position` (0..Count) a new sheet named `name` holding a copy
    // of sheet `source`, as spreadsheet programs copy a sheet: every name local
    // to the source, and every workbook name that refers to the source (itself
    // or through such names), gets a namesake local to the copy that refers
    // to the copy, and the copy's formulas use those. Nothing is added when
    // any check fails.
    void CopySheet(int source, int position, const std::u16string& name);

private:
    void UpdateIndexes();
    void CopyNames(int source, TSheet& copy, int position);

    TWorkbook* workbook_;
    TFormattingContext* context_;
    std::vector<TDefinedName>* definedNames_;
    std::vector<std::unique_ptr<TSheet>> list_;
};

}  // namespace xls
