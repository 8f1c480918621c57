#include "workbook/model/cells.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "workbook/common/block_pool.h"
#include "workbook/common/chain_copy.h"
#include "workbook/common/errors.h"
#include "workbook/common/rectangles.h"
#include "workbook/common/strings.h"
#include "workbook/common/tagged_attributes.h"
#include "workbook/model/number_formats.h"
#include "workbook/model/palette.h"

namespace xls {

namespace {

constexpr std::string_view kTagFormula = "F";
constexpr std::string_view kTagHyperlink = "H";
constexpr std::string_view kTagHyperlinkKind = "L";
constexpr std::string_view kTagRichText = "R";
constexpr std::size_t kMaxStringLength = 65535;
constexpr std::uint8_t kBlueFont = 5;
constexpr std::uint8_t kLoadStateReading = 1;  // a file is being read into the workbook

// Whether the value is one a cell holds, with a payload of the right kind.
bool IsCellValueKind(const TCellValue& value) {
    const auto& d = value.Data();
    switch (value.VarType()) {
    case varSmallint: case varInteger: case varCurrency: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        return std::holds_alternative<std::int64_t>(d);
    case varSingle: case varDouble: case varDate:
        // No infinity or NaN may reach a cell, a file or a screen.
        return std::holds_alternative<double>(d) && std::isfinite(std::get<double>(d));
    case varBoolean:
        return std::holds_alternative<bool>(d);
    case varError:
        return std::holds_alternative<std::int64_t>(d) && IsCellErrorCode(std::get<std::int64_t>(d));
    case varOleStr: case varUString:
        return std::holds_alternative<std::u16string>(d);
    case varString:
        return std::holds_alternative<std::string>(d);
    default:
        return false;
    }
}

std::size_t StringLength(const TCellValue& value) {
    if (const auto* w = std::get_if<std::u16string>(&value.Data())) return w->size();
    if (const auto* a = std::get_if<std::string>(&value.Data())) return a->size();
    return 0;
}

}  // namespace

// ---- TCellIndex ------------------------------------------------------------

int TCellIndex::Find(std::string_view key) {
    if (key.size() != 4) return -1;
    const auto [row, col] = FromKey(key);
    return Find(row, col);
}

void TCellIndex::Added(int index, const TCustomXLSItem& item) {
    const auto& cell = static_cast<const TCell&>(item);
    Insert(cell.Row(), cell.Col(), index);
}

void TCellIndex::Removing(int index, const TCustomXLSItem& item) {
    const auto& cell = static_cast<const TCell&>(item);
    Erase(cell.Row(), cell.Col(), index);
    for (std::vector<Slot>& slots : rows_)
        for (Slot& slot : slots)
            if (slot.index > index) --slot.index;
}

void TCellIndex::Rekeyed(int index, std::string_view oldKey, const TCustomXLSItem& item) {
    const auto [row, col] = FromKey(oldKey);
    Erase(row, col, index);
    Added(index, item);
}

void TCellIndex::Clear() { rows_.clear(); }

std::pair<std::uint16_t, std::uint16_t> TCellIndex::FromKey(std::string_view key) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(key[i])); };
    return {static_cast<std::uint16_t>(b(0) | b(1) << 8), static_cast<std::uint16_t>(b(2) | b(3) << 8)};
}

int TCellIndex::SearchRow(const std::vector<Slot>& slots, std::uint16_t col) {
    const auto it = LowerBound(slots, col);
    return it != slots.end() && it->col == col ? it->index : -1;
}

std::vector<TCellIndex::Slot>::const_iterator TCellIndex::LowerBound(const std::vector<Slot>& slots,
                                                                       std::uint16_t col) {
    return std::lower_bound(slots.begin(), slots.end(), col, [](const Slot& s, std::uint16_t c) { return s.col < c; });
}

void TCellIndex::Insert(std::uint16_t row, std::uint16_t col, int index) {
    if (row >= rows_.size()) rows_.resize(std::max<std::size_t>(row + std::size_t{1}, rows_.size() * 2));
    std::vector<Slot>& slots = rows_[row];
    if (slots.capacity() == 0) {
        // The rows of a sheet are mostly alike: a new row gets room for as many
        // cells as the row filled before it, so it is not grown step by step.
        std::size_t room = kFirstRowCapacity;
        if (lastRow_ < rows_.size() && lastRow_ != row) room = std::max(room, rows_[lastRow_].size());
        slots.reserve(room);
    }
    lastRow_ = row;
    // Cells are mostly stored along the row: then the entry goes last.
    if (slots.empty() || slots.back().col <= col) {
        slots.push_back(Slot{col, index});
        return;
    }
    auto it = std::upper_bound(slots.begin(), slots.end(), col, [](std::uint16_t c, const Slot& s) { return c < s.col; });
    slots.insert(it, Slot{col, index});
}

void TCellIndex::Erase(std::uint16_t row, std::uint16_t col, int index) {
    if (row >= rows_.size()) return;
    std::vector<Slot>& slots = rows_[row];
    for (auto it = LowerBound(slots, col); it != slots.end() && it->col == col; ++it) {
        if (it->index == index) {
            slots.erase(it);
            return;
        }
    }
}

// ---- TCell -----------------------------------------------------------------

TCell::TCell(TCells& owner, TFormattingContext& context, std::uint16_t col, std::uint16_t row)
    : TCustomXLSItem(owner, context) {
    data_.Row = row;
    data_.Col = col;
    if (context.LoadState != kLoadStateReading) TakeRowColumnLook();
}

const std::string& TCell::Attributes() const {
    static const std::string none;
    return data_.Attributes ? *data_.Attributes : none;
}

void TCell::SetAttributes(std::string attributes) {
    if (attributes.empty())
        data_.Attributes.reset();
    else if (data_.Attributes)
        *data_.Attributes = std::move(attributes);
    else
        data_.Attributes = std::make_unique<std::string>(std::move(attributes));
}

TCells& TCell::Cells() const { return static_cast<TCells&>(Owner()); }

void TCell::TakeRowColumnLook() {
    TCells& cells = Cells();
    const int d = Context().XFs.DefaultIndex();
    const std::shared_ptr<const TCustomXLSItem> row = cells.look_.StoredRow(data_.Row);
    const std::shared_ptr<const TCustomXLSItem> column = cells.look_.StoredColumn(data_.Col);
    const int r = row ? row->XFIndex() : d;
    const int c = column ? column->XFIndex() : d;
    // Nothing below may store the new cell: it stays pending until the caller
    // sets something on it.
    const bool wasSuspended = cells.Suspended();
    cells.SetSuspended(true);
    if (r == d) {
        SetXFKey(c);
    } else if (c == d) {
        SetXFKey(r);
    } else {
        // Row and column both formatted: the row's value wins where it is not
        // the default, the column's otherwise.
        auto pick = [](auto rv, auto cv, auto def) { return rv != def ? rv : cv; };
        SetXFKey(d);
        for (std::uint8_t side = 0; side < 4; ++side) {
            SetBorderColorIndex(side, pick(row->GetBorderColorIndex(side), column->GetBorderColorIndex(side),
                                           std::uint8_t{kSystemBackgroundIndex}));
            SetBorderStyle(side, pick(row->GetBorderStyle(side), column->GetBorderStyle(side), std::uint8_t{0}));
        }
        SetBackgroundColorIndex(pick(row->GetBackgroundColorIndex(), column->GetBackgroundColorIndex(),
                                     std::uint8_t{kSystemBackgroundIndex}));
        SetPatternColorIndex(pick(row->GetPatternColorIndex(), column->GetPatternColorIndex(),
                                  std::uint8_t{kSystemForegroundIndex}));
        SetFontColorIndex(pick(row->GetFontColorIndex(), column->GetFontColorIndex(),
                               std::uint8_t{kSystemForegroundIndex}));
        SetFontSize(pick(row->GetFontSize(), column->GetFontSize(), decltype(row->GetFontSize()){10}));
        SetFontName(pick(row->GetFontName(), column->GetFontName(), std::u16string(u"Arial")));
        SetFillPattern(pick(row->GetFillPattern(), column->GetFillPattern(), std::uint8_t{0}));
        SetNumberFormatIndex(pick(row->GetNumberFormatIndex(), column->GetNumberFormatIndex(), 0));
        SetHAlignment(pick(row->GetHAlignment(), column->GetHAlignment(), std::uint8_t{0}));
        SetVAlignment(pick(row->GetVAlignment(), column->GetVAlignment(), std::uint8_t{2}));
        SetRotation(pick(row->GetRotation(), column->GetRotation(), std::uint8_t{0}));
        SetIndent(pick(row->GetIndent(), column->GetIndent(), std::uint8_t{0}));
        SetFontUnderlineKind(pick(row->GetFontUnderlineKind(), column->GetFontUnderlineKind(), std::uint8_t{0}));
        SetFontScript(pick(row->GetFontScript(), column->GetFontScript(), std::uint8_t{0}));
        SetWrapText(row->GetWrapText() || column->GetWrapText());
        SetFontBold(row->GetFontBold() || column->GetFontBold());
        SetFontItalic(row->GetFontItalic() || column->GetFontItalic());
        SetFontUnderline(row->GetFontUnderline() || column->GetFontUnderline());
        SetFontStrikeOut(row->GetFontStrikeOut() || column->GetFontStrikeOut());
    }
    cells.SetSuspended(wasSuspended);
}

void TCell::SetValue(const TCellValue& value) {
    if (!IsCellValueKind(value)) throw EXLSError(xeInvalidCellValue);
    if (value.IsString() && StringLength(value) > kMaxStringLength) throw EXLSError(xeInvalidCellValue);
    if (value.VarType() == varDate && data_.Value.VarType() != varDate && GetNumberFormatIndex() == 0) {
        SetNumberFormatIndex(kDateFormatIndex);
    }
    if (data_.Value.IsEmpty() || !(data_.Value == value)) data_.Value = value;
    Owner().ItemChanged(*this);
}

void TCell::SetFormula(std::string_view text) {
    if (GetFormula() == text) return;
    SetAttributes(SetTaggedValue(Attributes(), kTagFormula, text));
    Owner().ItemChanged(*this);
}

std::string TCell::GetFormula() const {
    return data_.Attributes ? GetTaggedValue(*data_.Attributes, kTagFormula) : std::string();
}

void TCell::SetHyperlink(const std::u16string& target) {
    const std::string raw = WideToRawBytes(target);
    if (raw == GetTaggedValue(Attributes(), kTagHyperlink)) return;
    SetAttributes(SetTaggedValue(Attributes(), kTagHyperlink, raw));
    SetFontColorIndex(kBlueFont);
    SetFontUnderline(true);
    if (data_.Value.IsEmpty()) SetValue(TCellValue(target));
    Owner().ItemChanged(*this);
}

std::u16string TCell::GetHyperlink() const {
    return RawBytesToWide(GetTaggedValue(Attributes(), kTagHyperlink));
}

void TCell::SetHyperlinkKind(std::uint8_t kind) {
    SetAttributes(SetTaggedValue(Attributes(), kTagHyperlinkKind, std::string(1, static_cast<char>(kind))));
}

std::uint8_t TCell::GetHyperlinkKind() const {
    const std::string kind = GetTaggedValue(Attributes(), kTagHyperlinkKind);
    return kind.empty() ? 0 : static_cast<std::uint8_t>(kind[0]);
}

std::string TCell::GetRichFormat() const { return GetTaggedValue(Attributes(), kTagRichText); }

void TCell::AssignFrom(const TCell* source) {
    if (source == nullptr) return;
    data_.Value = source->data_.Value;
    SetAttributes(source->Attributes());
    TCells& cells = Cells();
    const bool wasSuspended = cells.Suspended();
    cells.SetSuspended(true);  // the look alone must not store the cell
    SetXFKey(source->XFIndex());
    cells.SetSuspended(wasSuspended);
    if (source->Stored()) Owner().ItemChanged(*this);
}

// ---- TCells ----------------------------------------------------------------

TCells::TCells(TSheet* sheet, TFormattingContext& context, TRowColumnLook& look)
    : TCustomXLSItems(sheet, context, std::make_unique<TCellIndex>()),
      index_(static_cast<const TCellIndex&>(List().Index())),
      look_(look) {}

int TCells::IndexOf(std::uint16_t row, std::uint16_t col) const { return index_.Find(row, col); }

std::string TCells::MakeKey(std::uint16_t row, std::uint16_t col) {
    std::string key(4, '\0');
    key[0] = static_cast<char>(row & 0xFF);
    key[1] = static_cast<char>(row >> 8);
    key[2] = static_cast<char>(col & 0xFF);
    key[3] = static_cast<char>(col >> 8);
    return key;
}

std::string TCells::GetItemKey(const TCustomXLSItem& item) const {
    const auto& cell = static_cast<const TCell&>(item);
    return MakeKey(cell.Row(), cell.Col());
}

TItemRef<TCell> TCells::GetItem(int index) const {
    CheckItemIndex(index);
    return TItemRef<TCell>(List().Get(index));
}

int TCells::IndexOfPosition(std::uint16_t row, std::uint16_t col) { return IndexOf(row, col); }

TCell* TCells::FindStored(int row, int col) {
    if (col < 0 || col > 0xFFFF) return nullptr;
    const int index = IndexOfPosition(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col));
    return index < 0 ? nullptr : &At(index);
}

TItemRef<TCell> TCells::FindCell(int row, int col) {
    if (col < 0 || col > 0xFFFF) return {};
    const int index = IndexOf(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col));
    return index < 0 ? TItemRef<TCell>() : TItemRef<TCell>(List()[index]);
}

// GetCell found no stored cell at the position, or the column is outside
// the sheet.
TItemRef<TCell> TCells::NewPendingCell(int row, int col) {
    if (!IsValidColIndex(col)) throw EXLSError(xeInvalidRowOrColumn);
    const auto r = static_cast<std::uint16_t>(row);
    const auto c = static_cast<std::uint16_t>(col);
    return FoundOrMakePending<TCell>(-1, [&] {
        return std::allocate_shared<TCell>(TPoolAllocator<TCell>(pool_.get()), *this, Context(), c, r);
    });
}

void TCells::DeleteCell(TCell& cell) {
    if (!cell.Stored()) return;
    RemoveStored(MakeKey(cell.Row(), cell.Col()));
}

void TCells::RekeyCell(int index, std::uint16_t row, std::uint16_t col) {
    TCell& cell = At(index);
    const std::string oldKey = MakeKey(cell.Row(), cell.Col());
    cell.data_.Row = row;
    cell.data_.Col = col;
    List().Rekey(index, oldKey);
}

bool TCells::MoveCells(std::uint16_t row1, std::uint16_t row2, std::uint16_t col1, std::uint16_t col2, int destRow,
                       int destCol, bool move) {
    destRow = ClampDestination(destRow, 65536);
    destCol = ClampDestination(destCol, 256);
    if (col1 > col2 || row1 > row2 || (row1 == destRow && col1 == destCol)) return false;
    const int dr = destRow - row1;
    const int dc = destCol - col1;
    auto inBlock = [&](int r, int c) { return r >= row1 && r <= row2 && c >= col1 && c <= col2; };
    auto validTarget = [&](int r, int c) { return IsValidRowIndex(r + dr) && IsValidColIndex(c + dc); };

    if (move) {
        // What stands in the destination block outside the source, and what
        // would leave the sheet, is removed before anything is re-keyed, so no
        // two cells ever share a key.
        std::vector<TCell*> doomed;
        for (int i = 0; i < Count(); ++i) {
            TCell& cell = At(i);
            const int r = cell.Row(), c = cell.Col();
            if (inBlock(r, c)) {
                if (!validTarget(r, c)) doomed.push_back(&cell);
            } else if (inBlock(r - dr, c - dc)) {
                doomed.push_back(&cell);
            }
        }
        for (TCell* cell : doomed) DeleteCell(*cell);
        for (int i = 0; i < Count(); ++i) {
            TCell& cell = At(i);
            if (inBlock(cell.Row(), cell.Col())) {
                RekeyCell(i, static_cast<std::uint16_t>(cell.Row() + dr), static_cast<std::uint16_t>(cell.Col() + dc));
            }
        }
        return true;
    }
    CopyChains(
        Count(), [&](int i) { return inBlock(At(i).Row(), At(i).Col()); },
        [&](int i) {
            const TCell& cell = At(i);
            const int tr = cell.Row() + dr, tc = cell.Col() + dc;
            if (!inBlock(tr, tc)) return -1;
            return IndexOfPosition(static_cast<std::uint16_t>(tr), static_cast<std::uint16_t>(tc));
        },
        [&](int last) {
            TCell& cell = At(last);
            if (validTarget(cell.Row(), cell.Col())) GetCell(cell.Row() + dr, cell.Col() + dc)->AssignFrom(&cell);
        },
        [&](int from, int to) { At(to).AssignFrom(&At(from)); }, [](int) {});
    return true;
}

}  // namespace xls
