/*
 * Keeps cells, merged areas, comments, sheet positions and defined names consistent while sheets
 * are edited, added and copied. Row edits run downwards: InsertRows turns a count into a
 * destination, MoveRows shifts the row items and then their cells through MoveCells, and merged
 * areas and comments follow. The sheet list checks a name before it builds a sheet and inserts the
 * sheet only once it is filled. Each sheet caches its position in the list, and sheet-local
 * defined names store such positions too, so both have to be brought up to date whenever a sheet
 * is inserted.
 */
#include "workbook/model/sheets.h"

#include <algorithm>
#include <set>
#include <string>

#include "platform/base/text.h"

#include "platform/base/exceptions.h"
#include "workbook/common/errors.h"
#include "workbook/formulas/formula_text.h"
#include "workbook/model/images.h"
#include "workbook/model/page_setup.h"

namespace xls {

// ---- TSheet ------------------------------------------------------------------

TSheet::TSheet(TWorkbook* workbook, TSheets& owner, TFormattingContext& context)
    : workbook_(workbook),
      owner_(&owner),
      context_(&context),
      cells_(std::make_unique<TCells>(this, *context_, static_cast<TRowColumnLook&>(*this))),
      columns_(std::make_unique<TColumns>(this, *context_, static_cast<TLineCells&>(*this))),
      rows_(std::make_unique<TRows>(this, *context_, static_cast<TLineCells&>(*this))),
      ranges_(std::make_unique<TRanges>(static_cast<TMergedCellMarks&>(*this))),
      pageSetup_(std::make_unique<TPageSetup>(this)),
      images_(std::make_unique<TXLSImages>()),
      comments_(std::make_unique<TCellComments>()) {
    // The list does not hold this sheet yet, so the index is -1 here; AddSheet and CopySheet
    // refresh it after the insertion.
    UpdateIndex();
}

TSheet::~TSheet() = default;

void TSheet::UpdateIndex() { index_ = owner_->IndexOf(this); }

void TSheet::SetName(const std::u16string& name) {
    // The check looks through the owner's list. A sheet still under construction is not in it, so
    // a name that passed in AddSheet or CopySheet passes here again.
    const int code = owner_->CheckName(name);
    if (code != kSheetNameOk) throw EXLSError(static_cast<std::uint8_t>(code));
    name_ = name;
}

void TSheet::Assign(TSheet& source) {
    TCells& sourceCells = source.Cells();
    cells_->ReserveToFill(static_cast<std::size_t>(sourceCells.Count()));
    for (int i = 0; i < sourceCells.Count(); ++i)
        cells_->CopyCell(sourceCells, i, sourceCells.RowAt(i), sourceCells.ColAt(i));
    TRows& sourceRows = source.Rows();
    for (int i = 0; i < sourceRows.Count(); ++i) {
        const std::shared_ptr<TRow> row = sourceRows.GetItem(i).Lock();
        // The loop counter runs over stored rows, while Index() is the row's number on the sheet,
        // so a row keeps its number however many rows before it are not stored. Columns below work
        // the same way.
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
        // A picture held in memory is placed by its top left cell, offsets and size; one known
        // only by file name is placed by its two corner cells.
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
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never pass a col2
    // of 255.
    for (int c = col1; c <= col2; ++c) columns_->GetColumn(static_cast<std::uint8_t>(c))->IncOutlineLevel();
}

bool TSheet::GetUsedRange(TRangeRect& rect) {
    if (cells_->Count() == 0) return false;
    // The limits start inverted, so the first cell sets all four. Cells at (2, 3) and (7, 1) give
    // rows 2 to 7 and columns 1 to 3. On an empty sheet rect is left untouched.
    int row1 = 65535, row2 = 0, col1 = 255, col2 = 0;
    for (int i = 0; i < cells_->Count(); ++i) {
        const int row = cells_->RowAt(i), col = cells_->ColAt(i);
        row1 = std::min(row1, row);
        row2 = std::max(row2, row);
        col1 = std::min(col1, col);
        col2 = std::max(col2, col);
    }
    rect.Row1 = static_cast<std::uint16_t>(row1);
    rect.Row2 = static_cast<std::uint16_t>(row2);
    rect.Col1 = static_cast<std::uint8_t>(col1);
    rect.Col2 = static_cast<std::uint8_t>(col2);
    return true;
}

std::shared_ptr<const TCustomXLSItem> TSheet::StoredRow(std::uint16_t row) { return rows_->FindStored(row); }

std::shared_ptr<const TCustomXLSItem> TSheet::StoredColumn(std::uint16_t col) { return columns_->FindStored(col); }

void TSheet::ForEachStoredCell(bool row, std::uint16_t index, const std::function<void(TCustomXLSItem&)>& apply) {
    for (int i = 0; i < cells_->Count(); ++i)
        if ((row ? cells_->RowAt(i) : cells_->ColAt(i)) == index) apply(cells_->At(i));
}

void TSheet::MarkMerged(int row, int col, bool merged) {
    cells_->SetMerged(row, static_cast<std::uint16_t>(col), merged);
}

void TSheet::CopyCells(std::uint16_t row1, std::uint16_t row2, std::uint16_t col1, std::uint16_t col2,
                       std::uint16_t destRow, std::uint16_t destCol) {
    MoveCells(row1, row2, col1, col2, destRow, destCol, false, true);
}

void TSheet::MoveCells(std::uint16_t row1, std::uint16_t row2, std::uint16_t col1, std::uint16_t col2, int destRow,
                       int destCol, bool move, bool withRanges) {
    // When the cell store reports false, the merged areas stay where they are too, so they cannot
    // part from their cells. A caller that handles the areas itself, as a row move does, passes
    // withRanges as false.
    if (!cells_->MoveCells(row1, row2, col1, col2, destRow, destCol, move) || !withRanges) return;
    MoveMergedAreas(row1, row2, col1, col2, ClampDestination(destRow, 65536), ClampDestination(destCol, 256), move);
}

// Works in three passes: offset the merged ranges and note the rectangles a copy added, delete
// older rectangles that these overlap, then mark the cells again. The ranges are held by pointer,
// so no range may be added to or removed from ranges_ in between.
void TSheet::MoveMergedAreas(int row1, int row2, int col1, int col2, int destRow, int destCol, bool move) {
    struct Added {
        TRange* range;
        int first;
    };
    std::vector<Added> added;
    std::vector<TRangeRect> copies;
    for (int i = 0; i < ranges_->Count(); ++i) {
        TRange& range = ranges_->Get(i);
        if (!range.Merged()) continue;
        const int before = range.Count();
        range.OffsetArea(row1, row2, col1, col2, destRow, destCol, move);
        // The stored index separates old rectangles from copied ones. If a copy takes a range from
        // 2 rectangles to 3, first is 2: rectangle 2 goes into copies, and rectangles 1 and 0 are
        // tested against it. A move leaves copies empty, so nothing is deleted later.
        added.push_back({&range, move ? range.Count() : before});
        for (int k = before; !move && k < range.Count(); ++k) copies.push_back(range.GetRect(k));
    }
    // Corners are inclusive, so areas that share a single cell count as overlapping.
    auto intersects = [](const TRangeRect& a, const TRangeRect& b) {
        return a.Row1 <= b.Row2 && b.Row1 <= a.Row2 && a.Col1 <= b.Col2 && b.Col1 <= a.Col2;
    };
    // A copied merged area replaces every older one it overlaps: two merged
    // areas on one cell make a broken file.
    for (const Added& a : added) {
        // Runs backwards because Delete(k) shifts the rectangles after k; the lower indexes still
        // to be visited stay valid.
        for (int k = a.first - 1; k >= 0; --k) {
            const TRangeRect r = a.range->GetRect(k);
            const bool overlapped =
                std::any_of(copies.begin(), copies.end(), [&](const TRangeRect& c) { return intersects(r, c); });
            if (!overlapped) continue;
            for (int row = r.Row1; row <= r.Row2; ++row)
                for (int col = r.Col1; col <= r.Col2; ++col) MarkMerged(row, col, false);
            a.range->Delete(k);
        }
    }
    // Marking waits until every replaced area is gone, since unmarking one may also have cleared
    // cells that a copied area covers.
    for (const Added& a : added) a.range->Merge();
}

void TSheet::InsertRows(std::uint16_t row, int count) {
    // The last row has no rows after it: nothing moves.
    if (count == 0 || row >= 65535) return;
    // For row 4 and count 2, rows from 5 on land on 4 + 2 + 1 = 7, leaving 5 and 6 empty. Count -2
    // gives destination 3, so old rows 3 and 4 are replaced. The sum is taken in long long because
    // a large count would overflow an int before it is clamped.
    MoveRows(static_cast<std::uint16_t>(row + 1), 65535, ClampDestination(static_cast<long long>(row) + count + 1, 65536),
             true);
}

void TSheet::MoveRows(std::uint16_t first, std::uint16_t last, std::int32_t dest, bool move) {
    dest = ClampDestination(dest, 65536);
    // Compared after clamping, so a destination that clamps back to first also changes nothing.
    if (first > last || first == dest) return;

    // Merged areas are unmarked on their cells before the cells move and marked
    // again at their new places, so no area clears the marks of another one
    // that was moved onto its old rows.
    std::vector<TRange*> merged;
    if (move) {
        for (int i = 0; i < ranges_->Count(); ++i) {
            TRange& range = ranges_->Get(i);
            if (range.Merged()) {
                merged.push_back(&range);
                range.Unmerge();
            }
        }
    }

    rows_->MoveRowItems(first, last, dest, move);
    // A copy lets MoveCells carry the merged areas. A move must not, because the areas are shifted
    // below together with the other ranges and would otherwise be offset twice.
    MoveCells(first, last, 0, 255, dest, 0, move, !move);

    if (move) {
        // Goes over all ranges, not just those unmerged above, so that named areas follow their
        // rows as well.
        for (int i = 0; i < ranges_->Count(); ++i) MoveRectRows(ranges_->Get(i), first, last, dest);
        for (TRange* range : merged) range->Merge();
        // A comment annotates its cell: it goes where the cell went.
        comments_->MoveRows(first, last, dest);
    }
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
    auto sheet = std::make_unique<TSheet>(workbook_, *this, *context_);
    sheet->SetName(name);
    list_.push_back(std::move(sheet));
    list_.back()->UpdateIndex();
    return Count() - 1;
}

void TSheets::CopySheet(int source, int position, const std::u16string& name) {
    const int code = CheckName(name);
    if (code != kSheetNameOk) throw EXLSError(static_cast<std::uint8_t>(code));
    TSheet& from = GetSheet(source);
    // A position equal to Count() is valid and appends the copy. This check and the ones above
    // come before anything is changed.
    if (position < 0 || position > Count()) throw plat::EListError::IndexOutOfBounds(position);
    auto sheet = std::make_unique<TSheet>(workbook_, *this, *context_);
    sheet->SetName(name);
    sheet->Assign(from);
    // The copy's formulas, as read, are the source's: their tokens name what
    // the source's named.
    sheet->readOrigin_ = from.readOrigin_;
    // Has to run before the insertion: source is still the old list position there, and CopyNames
    // looks the source sheet up by it.
    CopyNames(source, *sheet, position);
    list_.insert(list_.begin() + position, std::move(sheet));
    UpdateIndexes();
}

// Gathers the names that need a namesake in two sets, local and tied, then renumbers the sheet
// scopes for the coming insertion and appends the namesakes. The copy must already hold the
// source's ranges and have its own name.
void TSheets::CopyNames(int source, TSheet& copy, int position) {
    TSheet& from = GetSheet(source);
    // The names local to the source: on the copy these texts mean the copy's
    // namesakes, so a workbook name of the same text gets none.
    std::set<std::u16string> local;
    for (int r = 0; r < from.Ranges().Count(); ++r) {
        const TRange& range = from.Ranges().Get(r);
        if (!range.Name().empty() && range.LocalName()) local.insert(range.Name());
    }
    std::vector<TDefinedName>* defined = definedNames_;
    const auto sourceScope = static_cast<std::uint16_t>(source);
    // Built-in names are left out of this set, but those of the source still get a namesake in the
    // last loop, which does not test BuiltIn for them.
    if (defined)
        for (const TDefinedName& d : *defined)
            if (d.LocalSheet == sourceScope && d.BuiltIn == 0) local.insert(d.Name);

    // The copy's named ranges belong to the copy alone, as spreadsheet programs
    // make them: a second workbook-wide name of the same text would stand twice
    // in one scope, and other programs then lose both. A workbook range whose
    // text the source also has as a local name stays behind.
    std::set<std::u16string> tied;  // workbook names that refer to the source
    // Backwards, since deleting a range shifts the ones after it.
    for (int r = copy.Ranges().Count() - 1; r >= 0; --r) {
        TRange& range = copy.Ranges().Get(r);
        if (range.Name().empty() || range.LocalName()) continue;
        if (local.count(range.Name()) != 0) {
            copy.Ranges().Delete(r);
            continue;
        }
        tied.insert(range.Name());
        range.SetLocalName(true);
    }
    if (!defined) return;

    // Workbook names whose formulas refer to the source, directly or through
    // another name that does.
    auto refersToSource = [&](const TDefinedName& d) {
        for (const TFormulaTextPart& part : FormulaTextParts(d.Formula)) {
            if (part.Kind == TFormulaTextPart::Sheet && part.Text == from.Name()) return true;
            if (part.Kind == TFormulaTextPart::Word && (tied.count(part.Text) != 0 || local.count(part.Text) != 0))
                return true;
        }
        return false;
    };
    // Repeats until a pass adds nothing, because a name may stand before the one it depends on. If
    // C uses B, B uses A, A refers to the source and they are stored as C, B, A, the passes add A,
    // then B, then C, and a fourth ends the loop. Names that refer to each other do not keep it
    // going, as each is added once.
    for (bool grown = true; grown;) {
        grown = false;
        for (const TDefinedName& d : *defined) {
            if (d.LocalSheet != kNoIndex || d.BuiltIn != 0 || tied.count(d.Name) != 0) continue;
            if (refersToSource(d)) grown = tied.insert(d.Name).second;
        }
    }

    // Sheets from the copy's position on move up by one.
    for (TDefinedName& d : *defined)
        if (d.LocalSheet != kNoIndex && d.LocalSheet >= position) ++d.LocalSheet;
    // With source 2 and position 1, names scoped to sheets 1 and 2 now say 2 and 3, so the source
    // is found under 3 and scope 1 is free for the copy. With source 0 nothing changes for the
    // source.
    const auto sourceNow = static_cast<std::uint16_t>(source >= position ? source + 1 : source);

    // The count is fixed before the loop so that appended namesakes are not visited in turn.
    const std::size_t count = defined->size();
    for (std::size_t k = 0; k < count; ++k) {
        const TDefinedName& d = (*defined)[k];
        const bool ofSource = d.LocalSheet == sourceNow;
        // A workbook name whose text is also local to the source is skipped, as the local name's
        // namesake already takes that text in the copy's scope.
        const bool ofWorkbook =
            d.LocalSheet == kNoIndex && d.BuiltIn == 0 && tied.count(d.Name) != 0 && local.count(d.Name) == 0;
        if (!ofSource && !ofWorkbook) continue;
        TDefinedName namesake = d;
        namesake.LocalSheet = static_cast<std::uint16_t>(position);
        namesake.Formula = RedirectSheetReferences(d.Formula, from.Name(), copy.Name());
        // The tokens as read stay the formula's, with the copy for the source
        // (the writer sends them there).
        if (d.Kept.Holds(plat::Utf16ToUtf8(d.Formula))) namesake.Kept.Text = plat::Utf16ToUtf8(namesake.Formula);
        // This may reallocate the vector and leave d dangling, so d must not be used after it.
        defined->push_back(std::move(namesake));
    }
}

}  // namespace xls
