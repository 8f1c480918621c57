/*
 * Gives rows and columns their size, hidden flag, outline level and formatting, and finds them by
 * line number. A format setter changes the line's own item and then the cells stored on that line,
 * which it reaches through the owning collection. Size, hidden and outline changes finish with the
 * owner's ItemChanged, after the fields are complete. The line index mirrors the item list and has
 * to hear of each addition, removal and key change to stay right. Moving rows copies whole items
 * first and deletes leftovers last, because the copying works with list indexes.
 */
#include "workbook/model/rows_columns.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/base/exceptions.h"
#include "workbook/common/chain_copy.h"
#include "workbook/common/rectangles.h"
#include "workbook/common/strings.h"
#include "workbook/model/palette.h"
#include "workbook/model/screen_metrics.h"

namespace xls {

// ---- TCustomRowCol -----------------------------------------------------------

namespace {

// How the size of a row (in points) or of a column (in characters) meets pixels.
struct TLineUnit {
    int ScreenMetrics::*defaultPixels;
    double (*fromPixels)(double);
    double (*toPixels)(double);
};

const TLineUnit& UnitOf(bool row) {
    static constexpr TLineUnit kRow{&ScreenMetrics::defaultRowHeight, PixelsToPoints, PointsToPixels};
    static constexpr TLineUnit kColumn{&ScreenMetrics::defaultColumnWidth, PixelsToCharWidth, CharWidthToPixels};
    return row ? kRow : kColumn;
}

}  // namespace

TCustomRowCol::TCustomRowCol(TCustomXLSItems& owner, TFormattingContext& context, std::uint16_t index, bool row)
    : TCustomXLSItem(owner, context), index_(index), row_(row) {
    const TLineUnit& unit = UnitOf(row);
    // Set directly and not through SetSize, which would mark the new item custom and report it to
    // the owner.
    pixelSize_ = CurrentScreenMetrics().*unit.defaultPixels;
    size_ = unit.fromPixels(pixelSize_);
}

void TCustomRowCol::Resize(double size) {
    // An equal size returns before the custom flag is set, so giving a new row exactly its default
    // height does not make it custom.
    if (size == size_) return;
    SetSize(size, UnitOf(row_).toPixels(size));
}

void TCustomRowCol::AssignLine(const TCustomRowCol& other) {
    Resize(other.Size());
    CopyAssign(other);
}

void TCustomRowCol::MarkHidden(bool flag) {
    if (!flag) return;
    hidden_ = true;
    changed_ = true;
    Owner().ItemChanged(*this);
}

void TCustomRowCol::IncOutlineLevel() {
    if (outlineLevel_ >= 7) return;
    ++outlineLevel_;
    changed_ = true;
    Owner().ItemChanged(*this);
}

void TCustomRowCol::SetSize(double size, double pixels) {
    // No infinity or NaN may reach the model, and the pixel size must fit.
    plat::CheckFinite(size);
    // A finite size can still overflow in the conversion, hence the second check. The checks all
    // come before the first assignment, so a refused size leaves the item unchanged.
    plat::CheckFinite(pixels);
    const long long px = RoundHalfEven(pixels);
    if (px < std::numeric_limits<std::int32_t>::min() || px > std::numeric_limits<std::int32_t>::max()) {
        throw plat::ERangeError("Row height or column width out of range");
    }
    size_ = size;
    pixelSize_ = static_cast<std::int32_t>(px);
    changed_ = true;
    customSize_ = true;
    Owner().ItemChanged(*this);
}

void TCustomRowCol::CopyAssign(const TCustomRowCol& other) {
    MarkHidden(other.hidden_);
    auto& owner = Owner();
    // The previous state is put back, not simply false, so a caller that suspended the collection
    // itself finds it still suspended.
    const bool wasSuspended = owner.Suspended();
    owner.SetSuspended(true);
    SetXFKey(other.XFIndex());
    owner.SetSuspended(wasSuspended);
    Owner().ItemChanged(*this);
}

void TCustomRowCol::CopyWhole(const TCustomRowCol& other) {
    // Fields are copied directly, so the custom and changed flags come from the source, and a
    // visible source makes a hidden target visible, unlike in CopyAssign. index_ is left alone:
    // the item keeps its place.
    outlineLevel_ = other.outlineLevel_;
    size_ = other.size_;
    pixelSize_ = other.pixelSize_;
    hidden_ = other.hidden_;
    changed_ = other.changed_;
    customSize_ = other.customSize_;
    auto& owner = Owner();
    const bool wasSuspended = owner.Suspended();
    owner.SetSuspended(true);
    SetXFKey(other.XFIndex());
    owner.SetSuspended(wasSuspended);
    Owner().ItemChanged(*this);
}

void TCustomRowCol::ForEachCell(const std::function<void(TCustomXLSItem&)>& apply) {
    // The cast relies on the item being owned by a TCustomRowCols.
    static_cast<TCustomRowCols&>(Owner()).Cells().ForEachStoredCell(IsRow(), index_, apply);
}

// The qualified call runs the base setter; an unqualified one would call this override again
// without end. The call on each cell is virtual. ARGS brings its own parentheses.
#define KV_ROWCOL_SETTER(NAME, PARAMS, ARGS)          \
    void TCustomRowCol::NAME PARAMS {                 \
        TCustomXLSItem::NAME ARGS;                    \
        ForEachCell([&](TCustomXLSItem& cell) { cell.NAME ARGS; }); \
    }

KV_ROWCOL_SETTER(SetBackgroundColorIndex, (std::uint8_t index), (index))
KV_ROWCOL_SETTER(SetPatternColorIndex, (std::uint8_t index), (index))
KV_ROWCOL_SETTER(SetBackgroundColor, (TColor color), (color))
KV_ROWCOL_SETTER(SetPatternColor, (TColor color), (color))
KV_ROWCOL_SETTER(SetFillPattern, (std::uint8_t pattern), (pattern))
KV_ROWCOL_SETTER(SetHAlignment, (std::uint8_t align), (align))
KV_ROWCOL_SETTER(SetVAlignment, (std::uint8_t align), (align))
KV_ROWCOL_SETTER(SetWrapText, (bool wrap), (wrap))
KV_ROWCOL_SETTER(SetRotation, (std::uint8_t rotation), (rotation))
KV_ROWCOL_SETTER(SetIndent, (std::uint8_t indent), (indent))
KV_ROWCOL_SETTER(SetBorderColorIndex, (std::uint8_t side, std::uint8_t index), (side, index))
KV_ROWCOL_SETTER(SetBorderColor, (std::uint8_t side, TColor color), (side, color))
KV_ROWCOL_SETTER(SetBorderStyle, (std::uint8_t side, std::uint8_t style), (side, style))
KV_ROWCOL_SETTER(SetNumberFormatIndex, (int index), (index))
KV_ROWCOL_SETTER(SetFontBold, (bool value), (value))
KV_ROWCOL_SETTER(SetFontItalic, (bool value), (value))
KV_ROWCOL_SETTER(SetFontUnderline, (bool value), (value))
KV_ROWCOL_SETTER(SetFontStrikeOut, (bool value), (value))
KV_ROWCOL_SETTER(SetFontUnderlineKind, (std::uint8_t kind), (kind))
KV_ROWCOL_SETTER(SetFontScript, (std::uint8_t script), (script))
KV_ROWCOL_SETTER(SetFontName, (std::u16string_view name), (name))
KV_ROWCOL_SETTER(SetFontColorIndex, (std::uint8_t index), (index))
KV_ROWCOL_SETTER(SetFontColor, (TColor color), (color))
KV_ROWCOL_SETTER(SetFontSize, (std::uint16_t size), (size))

#undef KV_ROWCOL_SETTER

// Merged marks only the row or column itself.
void TCustomRowCol::SetMerged(bool merged) { TCustomXLSItem::SetMerged(merged); }

// ---- TRow / TColumn ----------------------------------------------------------

TRow::TRow(TCustomXLSItems& owner, TFormattingContext& context, std::uint16_t index)
    : TCustomRowCol(owner, context, index, true) {}

TColumn::TColumn(TCustomXLSItems& owner, TFormattingContext& context, std::uint16_t index)
    : TCustomRowCol(owner, context, index, false) {}

// ---- Collections -------------------------------------------------------------

namespace {
std::uint16_t LineOf(const TCustomXLSItem& item) { return static_cast<const TCustomRowCol&>(item).Index(); }
}  // namespace

int TLineIndex::Find(std::string_view key) {
    if (key.size() != 2) return -1;
    return Find(static_cast<std::uint16_t>(static_cast<std::uint8_t>(key[0]) | (static_cast<std::uint8_t>(key[1]) << 8)));
}

void TLineIndex::Added(int index, const TCustomXLSItem& item) {
    const std::uint16_t line = LineOf(item);
    if (line >= slots_.size()) slots_.resize(static_cast<std::size_t>(line) + 1, -1);
    slots_[line] = index;
}

void TLineIndex::Removing(int index, const TCustomXLSItem& item) {
    const std::uint16_t line = LineOf(item);
    if (line < slots_.size() && slots_[line] == index) slots_[line] = -1;
    for (std::int32_t& slot : slots_)
        if (slot > index) --slot;
}

void TLineIndex::Rekeyed(int index, std::string_view oldKey, const TCustomXLSItem& item) {
    const int old = Find(oldKey);
    // The old slot is cleared only while it still points to this item, since another item may have
    // taken that line. A match also proves that the key has two bytes.
    if (old == index) slots_[static_cast<std::uint8_t>(oldKey[0]) | (static_cast<std::uint8_t>(oldKey[1]) << 8)] = -1;
    Added(index, item);
}

std::string TCustomRowCols::MakeKey(std::uint16_t index) {
    std::string key(2, '\0');
    key[0] = static_cast<char>(index & 0xFF);
    key[1] = static_cast<char>(index >> 8);
    return key;
}

std::string TCustomRowCols::GetItemKey(const TCustomXLSItem& item) const {
    return MakeKey(static_cast<const TCustomRowCol&>(item).Index());
}

void TCustomRowCols::DeleteItem(TCustomRowCol& item) {
    if (!item.Stored()) return;
    RemoveStored(MakeKey(item.Index()));
}

void TRows::MoveRowItems(std::uint16_t first, std::uint16_t last, std::int32_t dest, bool move) {
    const int n = Count();
    if (n == 0) return;
    // Moving rows 2..5 to 4 gives a delta of 2 and the destination 4..7. Row 2 goes to 4 and row 4
    // to 6, so the block falls into the chains 2-4 and 3-5. A delta of 0 would link each row to
    // itself.
    const std::int32_t delta = dest - first;
    const std::int32_t destLast = dest + (last - first);
    std::vector<char> del(static_cast<std::size_t>(n), 0);
    auto inBlock = [&](int r) { return r >= first && r <= last; };
    if (move) {
        for (int i = 0; i < n; ++i) {
            const int r = RowAt(i).Index();
            // Such a row is deleted unless a copy lands on it and clears the flag, so gaps in the
            // block are carried over too. When copying, rows that receive nothing stay as they
            // are.
            if (!inBlock(r) && r >= dest && r <= destLast) del[static_cast<std::size_t>(i)] = 1;
        }
    }
    CopyChains(
        n, [&](int i) { return inBlock(RowAt(i).Index()); },
        [&](int i) {
            const int t = RowAt(i).Index() + delta;
            // A target outside the block, or inside it but not stored, ends the chain.
            return inBlock(t) ? IndexOfRowCol(t) : -1;
        },
        [&](int lastIndex) {
            const int t = RowAt(lastIndex).Index() + delta;
            if (!IsValidRowIndex(t)) return;
            GetRow(t)->CopyWhole(RowAt(lastIndex));
            const int j = IndexOfRowCol(t);
            // Rows created by the copying lie beyond the n flags and need none.
            if (j >= 0 && j < n) del[static_cast<std::size_t>(j)] = 0;
        },
        [&](int from, int to) {
            RowAt(to).CopyWhole(RowAt(from));
            del[static_cast<std::size_t>(to)] = 0;
        },
        [&](int front) {
            // No row of the block is copied onto the front of a chain, so after a move its old
            // content has to go.
            if (move) del[static_cast<std::size_t>(front)] = 1;
        });
    // Runs backwards so that a deletion shifts only indexes already dealt with.
    for (int i = n - 1; i >= 0; --i) {
        if (del[static_cast<std::size_t>(i)]) DeleteItem(RowAt(i));
    }
}

}  // namespace xls
