// Rows and columns of a sheet: formatted items with a size, a hidden flag and
// an outline level. A format set on a row or a column is also set on every
// existing cell of it, which the collections reach through TLineCells (the
// sheet provides it); the rows collection moves blocks of row items, which
// TSheet::MoveRows combines with the cells, areas and comments.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/model/items.h"

namespace xls {

// The stored cells of one row or one column.
class TLineCells {
public:
    // Calls `apply` for every stored cell of row `index` (row true) or of
    // column `index` (row false).
    virtual void ForEachStoredCell(bool row, std::uint16_t index,
                                   const std::function<void(TCustomXLSItem&)>& apply) = 0;

protected:
    ~TLineCells() = default;
};

class TCustomRowCol : public TCustomXLSItem {
public:
    std::uint8_t OutlineLevel() const { return outlineLevel_; }
    double Size() const { return size_; }  // row height in points, column width in characters
    std::int32_t PixelSize() const { return pixelSize_; }
    bool Hidden() const { return hidden_; }
    std::uint16_t Index() const { return index_; }
    bool Changed() const { return changed_; }
    bool CustomSize() const { return customSize_; }

    // True hides and stores the item; false changes nothing.
    void MarkHidden(bool flag);
    // Up to level 7.
    void IncOutlineLevel();
    void ClearCustomSize() { customSize_ = false; }

    // Every setter but SetLocked acts on the item and then on every stored cell
    // of the row or column (SetMerged on the item only).
    void SetBackgroundColorIndex(std::uint8_t index) override;
    void SetPatternColorIndex(std::uint8_t index) override;
    void SetBackgroundColor(TColor color) override;
    void SetPatternColor(TColor color) override;
    void SetFillPattern(std::uint8_t pattern) override;
    void SetHAlignment(std::uint8_t align) override;
    void SetVAlignment(std::uint8_t align) override;
    void SetMerged(bool merged) override;
    void SetWrapText(bool wrap) override;
    void SetRotation(std::uint8_t rotation) override;
    void SetIndent(std::uint8_t indent) override;
    void SetBorderColorIndex(std::uint8_t side, std::uint8_t index) override;
    void SetBorderColor(std::uint8_t side, TColor color) override;
    void SetBorderStyle(std::uint8_t side, std::uint8_t style) override;
    void SetNumberFormatIndex(int index) override;
    void SetFontBold(bool value) override;
    void SetFontItalic(bool value) override;
    void SetFontUnderline(bool value) override;
    void SetFontStrikeOut(bool value) override;
    void SetFontUnderlineKind(std::uint8_t kind) override;
    void SetFontScript(std::uint8_t script) override;
    void SetFontName(std::u16string_view name) override;
    void SetFontColorIndex(std::uint8_t index) override;
    void SetFontColor(TColor color) override;
    void SetFontSize(std::uint16_t size) override;

protected:
    // A row (`row` true) or a column of the default size, neither custom nor changed.
    TCustomRowCol(TCustomXLSItems& owner, TFormattingContext& context, std::uint16_t index, bool row);
    // True for a row, false for a column.
    bool IsRow() const { return row_; }
    // The size in the item's unit (points for a row, characters for a column); an unchanged size
    // leaves the item as it is.
    void Resize(double size);
    // Size, hidden flag (only ever set) and look of another item of the kind; the outline level stays.
    void AssignLine(const TCustomRowCol& other);
    // Size in the item's unit and pixels; marks the size custom and stores.
    void SetSize(double size, double pixels);
    // Every property of the other item: size, pixels, hidden, outline level,
    // custom-size flag and look (used when rows move).
    void CopyWhole(const TCustomRowCol& other);
    void CopyAssign(const TCustomRowCol& other);

private:
    void ForEachCell(const std::function<void(TCustomXLSItem&)>& apply);

    std::uint8_t outlineLevel_ = 0;
    double size_ = 0;
    std::int32_t pixelSize_ = 0;
    bool hidden_ = false;
    std::uint16_t index_;
    bool row_;
    bool changed_ = false;
    bool customSize_ = false;

    friend class TRows;
};

class TRow : public TCustomRowCol {
public:
    TRow(TCustomXLSItems& owner, TFormattingContext& context, std::uint16_t index);
    // Height in points; an unchanged height leaves the row as it is.
    void SetHeight(double points) { Resize(points); }
    double Height() const { return Size(); }
    std::int32_t GetPixelHeight() const { return Hidden() ? 0 : PixelSize(); }
    // Height, hidden flag (only ever set) and look; the outline level stays.
    void AssignFrom(const TRow& other) { AssignLine(other); }
};

class TColumn : public TCustomRowCol {
public:
    TColumn(TCustomXLSItems& owner, TFormattingContext& context, std::uint16_t index);
    // Width in characters; an unchanged width leaves the column as it is.
    void SetWidth(double chars) { Resize(chars); }
    double Width() const { return Size(); }
    std::int32_t GetPixelWidth() const { return Hidden() ? 0 : PixelSize(); }
    void AssignFrom(const TColumn& other) { AssignLine(other); }
};

// How rows or columns are found by index: the list index of each stored line,
// in a table that grows to the last stored line. A sheet then costs what it
// holds: nothing for a sheet without formatted rows or columns.
class TLineIndex : public TItemIndex {
public:
    int Find(std::uint16_t line) const { return line < slots_.size() ? slots_[line] : -1; }
    // The key is TCustomRowCols::MakeKey's.
    int Find(std::string_view key) override;
    void Added(int index, const TCustomXLSItem& item) override;
    void Removing(int index, const TCustomXLSItem& item) override;
    void Rekeyed(int index, std::string_view oldKey, const TCustomXLSItem& item) override;
    void Clear() override { slots_.clear(); }

private:
    std::vector<std::int32_t> slots_;  // by line; -1 where none is stored
};

class TCustomRowCols : public TCustomXLSItems {
public:
    TCustomRowCols(TSheet* sheet, TFormattingContext& context, TLineCells& cells)
        : TCustomXLSItems(sheet, context, std::make_unique<TLineIndex>()),
          cells_(cells),
          lines_(static_cast<const TLineIndex&>(List().Index())) {}

    // The cells that take the look of the collection's items.
    TLineCells& Cells() const { return cells_; }
    static std::string MakeKey(std::uint16_t index);
    bool Exists(int index) { return IndexOfRowCol(index) >= 0; }
    void DeleteItem(TCustomRowCol& item);
    std::string GetItemKey(const TCustomXLSItem& item) const override;

protected:
    TCustomRowCol& At(int index) const { return static_cast<TCustomRowCol&>(*List().Get(index)); }
    template <class T>
    std::shared_ptr<T> FindStoredAs(int index) {
        const int i = IndexOfRowCol(index);
        return i < 0 ? nullptr : std::static_pointer_cast<T>(List().Get(i));
    }
    int IndexOfRowCol(int index) const { return lines_.Find(static_cast<std::uint16_t>(index)); }
    // The stored row or column, else a new pending one; taken as 16 bits.
    template <class T>
    TItemRef<T> FoundOrMade(int index) {
        const auto i = static_cast<std::uint16_t>(index);
        return FoundOrMakePending<T>(IndexOfRowCol(i), [&] { return std::make_shared<T>(*this, Context(), i); });
    }
    // The item at a list index, which is checked.
    template <class T>
    TItemRef<T> ItemAt(int index) const {
        TCustomXLSItems::GetItem(index);
        return TItemRef<T>(List().Get(index));
    }

private:
    TLineCells& cells_;
    const TLineIndex& lines_;
};

class TColumns : public TCustomRowCols {
public:
    using TCustomRowCols::TCustomRowCols;
    // The stored column, else a new pending one; taken as 16 bits.
    TItemRef<TColumn> GetColumn(int index) { return FoundOrMade<TColumn>(index); }
    // The stored column, or an empty handle.
    TItemRef<TColumn> FindItem(int index) { return TItemRef<TColumn>(FindStored(index)); }
    std::shared_ptr<TColumn> FindStored(int index) { return FindStoredAs<TColumn>(index); }
    TItemRef<TColumn> GetItem(int index) const { return ItemAt<TColumn>(index); }
};

class TRows : public TCustomRowCols {
public:
    using TCustomRowCols::TCustomRowCols;
    TItemRef<TRow> GetRow(int index) { return FoundOrMade<TRow>(index); }
    TItemRef<TRow> FindItem(int index) { return TItemRef<TRow>(FindStored(index)); }
    std::shared_ptr<TRow> FindStored(int index) { return FindStoredAs<TRow>(index); }
    TItemRef<TRow> GetItem(int index) const { return ItemAt<TRow>(index); }

    // Moves (or copies) the row items first..last so that `first` lands on
    // `dest` (already brought into range by ClampDestination, and not
    // `first`); a row moved onto an occupied row replaces it and rows leaving
    // the sheet are dropped. The row items alone: TSheet::MoveRows moves the
    // cells, areas and comments with them.
    void MoveRowItems(std::uint16_t first, std::uint16_t last, std::int32_t dest, bool move);

private:
    TRow& RowAt(int index) const { return static_cast<TRow&>(At(index)); }
};

}  // namespace xls
