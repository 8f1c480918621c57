// Cell addressing: column letters, A1 references and areas, lists of cell
// coordinates and of rectangles that follow rows when rows move.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

// Flag bits of a reference: the column or the row is absolute ("$").
inline constexpr std::uint8_t kColAbsolute = 1;
inline constexpr std::uint8_t kRowAbsolute = 2;

struct TCellRef {
    std::uint16_t Row = 0;  // 0-based
    std::uint8_t Col = 0;   // 0-based
    std::uint8_t Flags = 0;
};

// A rectangle of cells; Flags bits 0..1 belong to the first corner, 2..3 to
// the second.
struct TRangeRect {
    std::uint16_t Row1 = 0;
    std::uint16_t Row2 = 0;
    std::uint8_t Col1 = 0;
    std::uint8_t Col2 = 0;
    std::uint8_t Flags = 0;
    bool operator==(const TRangeRect&) const = default;
};

// "A" for 0, "Z" for 25, "AA" for 26.
std::string ColIndexToLetters(int col);
// Column index of letters (either case); false for empty or non-letter text.
bool ColLettersToIndex(std::string_view letters, int& col);
// "B3", "$B$3", "b$3": false for malformed text. No range check: row and
// column are kept in 16 and 8 bits.
bool ParseCellRef(std::string_view text, TCellRef& ref);
// "A1:C5" or a single reference for both corners; corners are not reordered.
bool ParseAreaRef(std::string_view text, TRangeRect& rect);

// An ordered list of cell coordinates (row, column), read back packed as one
// 32-bit value: row in bits 0..15, column in bits 16..23.
class TCellCoords {
public:
    int Add(std::uint16_t row, std::uint8_t col);
    std::uint32_t GetItem(int index) const;  // list index error outside the list
    int Count() const { return static_cast<int>(items_.size()); }
    void AppendFrom(const TCellCoords& other);

private:
    std::vector<std::uint32_t> items_;
};

// An ordered list of rectangles.
class TRangeRects {
public:
    virtual ~TRangeRects() = default;

    // Flags of a rectangle added with explicit corners are 0.
    int AddRect(std::uint16_t row1, std::uint16_t row2, std::uint8_t col1, std::uint8_t col2);
    int AddRectCopy(const TRangeRect& rect);
    void AddAll(const TRangeRects& other);
    TRangeRect GetRect(int index) const;  // list index error outside the list
    int Count() const { return static_cast<int>(rects_.size()); }
    bool IsEmpty() const { return rects_.empty(); }
    // Overwrites the corners, keeps the flags.
    void SetRect(int index, std::uint16_t row1, std::uint16_t row2, std::uint8_t col1, std::uint8_t col2);
    // An index outside the list does nothing.
    void Delete(int index);
    // Copies (move false) or moves (move true) the rectangles lying wholly in
    // rows row1..row2 and columns col1..col2 so that (row1, col1) lands on
    // (destRow, destCol); rectangles cut at the sheet's edges, dropped when
    // they leave it.
    void OffsetArea(int row1, int row2, int col1, int col2, int destRow, int destCol, bool move);

private:
    std::vector<TRangeRect> rects_;
};

// A destination row or column for a block move or copy, brought into
// -extent..2 * extent - 1 (extent: 65536 rows or 256 columns). Every block
// starting further out lies wholly off the sheet either way, so the result of
// the move is the same, and the arithmetic on it cannot overflow.
constexpr int ClampDestination(long long dest, int extent) {
    return dest < -extent ? -extent : dest > 2LL * extent - 1 ? 2 * extent - 1 : static_cast<int>(dest);
}

// Adjusts the rectangles after rows first..last moved so that first lands on
// dest (row insertion and deletion).
void MoveRectRows(TRangeRects& rects, int first, int last, int dest);

}  // namespace xls
