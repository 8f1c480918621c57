// The cells of a sheet: the cell item with its value and tagged attributes,
// and the collection that finds or lazily creates a cell by position and moves
// or copies blocks of cells. What a cell needs of its row and column it reaches
// through TRowColumnLook, which the sheet provides.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "workbook/common/block_pool.h"
#include "workbook/model/cell_index.h"
#include "workbook/model/cell_value.h"
#include "workbook/model/items.h"

namespace xls {

class TCells;

// The stored row and column items a new cell takes its look from; nullptr
// where the row or column has none.
class TRowColumnLook {
public:
    virtual std::shared_ptr<const TCustomXLSItem> StoredRow(std::uint16_t row) = 0;
    virtual std::shared_ptr<const TCustomXLSItem> StoredColumn(std::uint16_t col) = 0;

protected:
    ~TRowColumnLook() = default;
};

// Value, attributes and position of a cell. Attributes hold the tags "F"
// (formula text), "H" (hyperlink target as raw UTF-16 bytes), "L" (hyperlink
// kind) and "R" (rich-text run descriptors). Most cells have none, so they
// are kept apart and a sheet's many plain cells stay small.
struct TCellData {
    // Row and column fill the value's tail padding: a sheet has very many cells.
    [[no_unique_address]] TCellValue Value;
    std::uint16_t Row = 0;
    std::uint16_t Col = 0;
    std::unique_ptr<std::string> Attributes;  // null when empty
};

class TCell : public TCustomXLSItem {
public:
    // A new cell takes the look of its row and column unless a file is being
    // read.
    TCell(TCells& owner, TFormattingContext& context, std::uint16_t col, std::uint16_t row);

    std::uint16_t Row() const { return data_.Row; }
    std::uint16_t Col() const { return data_.Col; }
    const TCellValue& Value() const { return data_.Value; }
    const std::string& Attributes() const;

    // Raises EXLSError 3 for a kind a cell cannot hold, an infinite or NaN
    // number, or a string of more than 65535 characters; the cell is then
    // unchanged.
    void SetValue(const TCellValue& value);

    void SetFormula(std::string_view text);
    std::string GetFormula() const;
    // Target as UTF-16; the cell turns blue and underlined and shows the target
    // when it has no value.
    void SetHyperlink(const std::u16string& target);
    std::u16string GetHyperlink() const;
    // Does not store the cell by itself.
    void SetHyperlinkKind(std::uint8_t kind);
    std::uint8_t GetHyperlinkKind() const;
    std::string GetRichFormat() const;

    // Value, attributes and look of `source`; the position stays.
    void AssignFrom(const TCell* source);

private:
    friend class TCells;
    void TakeRowColumnLook();
    void SetAttributes(std::string attributes);
    TCells& Cells() const;

    TCellData data_;
};

class TCells : public TCustomXLSItems {
public:
    TCells(TSheet* sheet, TFormattingContext& context, TRowColumnLook& look);

    // The stored cell, else a new pending cell (which frees the previous
    // pending one). Only the low 16 bits of `row` count; a column outside
    // 0..255 raises EXLSError 5.
    TItemRef<TCell> GetCell(int row, int col) {
        // Finding a stored cell is inline: reading a sheet is mostly this.
        if (col >= 0 && col <= 255) {
            const int index = index_.Find(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col));
            if (index >= 0) return TItemRef<TCell>(List()[index]);
        }
        return NewPendingCell(row, col);
    }
    // The stored cell, or an empty handle (Expired) when there is none.
    TItemRef<TCell> FindCell(int row, int col);
    TItemRef<TCell> GetItem(int index) const;
    static std::string MakeKey(std::uint16_t row, std::uint16_t col);
    int IndexOfPosition(std::uint16_t row, std::uint16_t col);

    // A stored cell is removed and freed; a pending cell is left alone.
    void DeleteCell(TCell& cell);
    // The stored cell at `index` takes a new position.
    void RekeyCell(int index, std::uint16_t row, std::uint16_t col);

    // Moves or copies the block rows row1..row2 x columns col1..col2 so that
    // its corner lands on (destRow, destCol); cells that would leave the sheet
    // are dropped (move) or skipped (copy). Whatever lies at a target position
    // is replaced. The cells alone: TSheet::MoveCells also carries the merged
    // areas. False when there is nothing to move (an empty block, or one that
    // stays where it is).
    bool MoveCells(std::uint16_t row1, std::uint16_t row2, std::uint16_t col1, std::uint16_t col2, int destRow,
                   int destCol, bool move);

    std::string GetItemKey(const TCustomXLSItem& item) const override;

private:
    friend class TCell;
    friend class TSheet;
    TCell& At(int index) const { return static_cast<TCell&>(*List().Get(index)); }
    TCell* FindStored(int row, int col);
    TItemRef<TCell> NewPendingCell(int row, int col);
    // List index of the stored cell at the position, -1 when none.
    int IndexOf(std::uint16_t row, std::uint16_t col) const;

    const TCellIndex& index_;  // the list's index
    TRowColumnLook& look_;
    // Cells come from a pool: a sheet has very many of them.
    TBlockPool::Owner pool_;
};

}  // namespace xls
