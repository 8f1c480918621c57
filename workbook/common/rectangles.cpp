/*
 * Converts between zero-based row and column numbers and cell texts, and adjusts lists of
 * rectangles when blocks or rows are copied or moved. Parsing an area builds on parsing a cell,
 * which builds on decoding the column letters; each step reports failure by returning false and
 * writes its result only on success. The two shifting routines walk a rectangle list backwards and
 * clip, keep or delete its entries at the sheet's edges.
 */
#include "workbook/common/rectangles.h"

#include <climits>

#include "platform/base/exceptions.h"
#include "platform/base/number_text.h"
#include "workbook/common/strings.h"

namespace xls {

std::string ColIndexToLetters(int col) {
    std::string out;
    // Letters have no zero digit, so a remainder of 0 becomes Z and borrows one from the next
    // place: index 51 gives n = 52, then Z with n = 1, then A, hence "AZ". A negative index gives
    // an empty text.
    long long n = static_cast<long long>(col) + 1;
    while (n > 0) {
        const long long r = n % 26;
        if (r != 0) {
            out.insert(out.begin(), static_cast<char>(64 + r));
            n /= 26;
        } else {
            out.insert(out.begin(), 'Z');
            n = n / 26 - 1;
        }
    }
    return out;
}

bool ColLettersToIndex(std::string_view letters, int& col) {
    if (letters.empty()) return false;
    const std::string upper = UpperCaseEachChar(letters);
    long long value = 0, weight = 1;
    for (std::size_t k = upper.size(); k-- > 0;) {
        const char c = upper[k];
        if (c < 'A' || c > 'Z') return false;
        // "AB" is read from the right: 2 * 1 + 1 * 26 = 28, hence index 27.
        value += (c - 64) * weight;
        if (value > INT_MAX) return false;  // far beyond any sheet
        if (k > 0) {
            weight *= 26;
            if (weight > INT_MAX) return false;
        }
    }
    col = static_cast<int>(value - 1);
    return true;
}

bool ParseCellRef(std::string_view text, TCellRef& ref) {
    const std::string upper = UpperCaseEachChar(text);
    std::string_view rest(upper);
    std::uint8_t flags = 0;
    if (!rest.empty() && rest[0] == '$') {
        flags |= kColAbsolute;
        rest.remove_prefix(1);
    }
    std::size_t letters = 0;
    while (letters < rest.size() && rest[letters] >= 'A' && rest[letters] <= 'Z') ++letters;
    const std::string_view colPart = rest.substr(0, letters);
    std::string_view rowPart = rest.substr(letters);
    if (!rowPart.empty() && rowPart[0] == '$') {
        flags |= kRowAbsolute;
        rowPart.remove_prefix(1);
    }
    // The row is read as the run time reads an integer.
    const std::optional<int> row = plat::TryStrToInt(rowPart);
    if (!row) return false;
    int col = 0;
    // An empty column part, as in "12", fails here; ref stays untouched until both parts have
    // passed. "$B7" gives Row 6, Col 1 and only kColAbsolute.
    if (!ColLettersToIndex(colPart, col)) return false;
    ref.Row = static_cast<std::uint16_t>(static_cast<long long>(*row) - 1);  // the smallest int has no int below it
    ref.Col = static_cast<std::uint8_t>(col);
    ref.Flags = flags;
    return true;
}

bool ParseAreaRef(std::string_view text, TRangeRect& rect) {
    TCellRef first, second;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (!ParseCellRef(text, first)) return false;
        second = first;
    } else if (!ParseCellRef(text.substr(0, colon), first) || !ParseCellRef(text.substr(colon + 1), second)) {
        return false;
    }
    rect.Row1 = first.Row;
    rect.Row2 = second.Row;
    rect.Col1 = first.Col;
    rect.Col2 = second.Col;
    // The second corner's flags sit two bits above the first's. The corners stay in text order, so
    // "B2:A1" leaves Row1 greater than Row2.
    rect.Flags = static_cast<std::uint8_t>(second.Flags * 4 + first.Flags);
    return true;
}

// ---- TCellCoords -----------------------------------------------------------

int TCellCoords::Add(std::uint16_t row, std::uint8_t col) {
    // Row 2, column 3 packs to 0x30002: the row in the low 16 bits, the column above them.
    items_.push_back(static_cast<std::uint32_t>(row) | (static_cast<std::uint32_t>(col) << 16));
    return Count() - 1;
}

std::uint32_t TCellCoords::GetItem(int index) const {
    plat::CheckListIndex(index, Count());
    return items_[static_cast<std::size_t>(index)];
}

void TCellCoords::AppendFrom(const TCellCoords& other) {
    const std::vector<std::uint32_t> copy = other.items_;  // other may be this list
    items_.insert(items_.end(), copy.begin(), copy.end());
}

// ---- TRangeRects -----------------------------------------------------------

int TRangeRects::AddRect(std::uint16_t row1, std::uint16_t row2, std::uint8_t col1, std::uint8_t col2) {
    rects_.push_back(TRangeRect{row1, row2, col1, col2, 0});
    return Count() - 1;
}

int TRangeRects::AddRectCopy(const TRangeRect& rect) {
    rects_.push_back(rect);
    return Count() - 1;
}

void TRangeRects::AddAll(const TRangeRects& other) {
    const std::vector<TRangeRect> copy = other.rects_;  // other may be this list
    rects_.insert(rects_.end(), copy.begin(), copy.end());
}

TRangeRect TRangeRects::GetRect(int index) const {
    plat::CheckListIndex(index, Count());
    return rects_[static_cast<std::size_t>(index)];
}

void TRangeRects::SetRect(int index, std::uint16_t row1, std::uint16_t row2, std::uint8_t col1, std::uint8_t col2) {
    plat::CheckListIndex(index, Count());
    TRangeRect& r = rects_[static_cast<std::size_t>(index)];
    // Flags keeps its value here, whereas AddRect stores 0.
    r.Row1 = row1;
    r.Row2 = row2;
    r.Col1 = col1;
    r.Col2 = col2;
}

void TRangeRects::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    rects_.erase(rects_.begin() + index);
}

void TRangeRects::OffsetArea(int row1, int row2, int col1, int col2, int destRow, int destCol, bool move) {
    const int dR = destRow - row1, dC = destCol - col1;
    // Going backwards lets Delete shift only entries already visited, and keeps copies appended by
    // AddRect out of the loop.
    for (int i = Count() - 1; i >= 0; --i) {
        const TRangeRect r = rects_[static_cast<std::size_t>(i)];
        if (r.Row1 < row1 || r.Row2 > row2 || r.Col1 < col1 || r.Col2 > col2) continue;
        int nr1 = r.Row1 + dR, nr2 = r.Row2 + dR, nc1 = r.Col1 + dC, nc2 = r.Col2 + dC;
        bool rejected = false;
        // A part beyond an edge is cut off, and a rectangle wholly outside is rejected: rows 2..5
        // shifted by -4 become -2..1, then 0..1.
        if (nr1 < 0) nr1 = 0;
        if (nr1 >= 65536) rejected = true;
        if (nr2 < 0) rejected = true;
        if (nr2 > 65535) nr2 = 65535;
        if (nc1 < 0) nc1 = 0;
        if (nc1 >= 256) rejected = true;
        if (nc2 < 0) rejected = true;
        if (nc2 > 255) nc2 = 255;
        const auto R = [](int v) { return static_cast<std::uint16_t>(v); };
        const auto C = [](int v) { return static_cast<std::uint8_t>(v); };
        if (move) {
            if (rejected)
                Delete(i);
            else
                SetRect(i, R(nr1), R(nr2), C(nc1), C(nc2));
        } else if (!rejected) {
            AddRect(R(nr1), R(nr2), C(nc1), C(nc2));
        }
    }
}

void MoveRectRows(TRangeRects& rects, int first, int last, int dest) {
    const int delta = dest - first;
    for (int i = rects.Count() - 1; i >= 0; --i) {
        const TRangeRect r = rects.GetRect(i);
        int r1 = r.Row1, r2 = r.Row2;
        bool touched = false, drop = false;
        // Each edge that lies in the moved rows shifts by itself, so the rectangle can stretch or
        // shrink: rows 5..10 become 5..22 when rows 8..12 move to 20.
        if (first <= r.Row1 && r.Row1 <= last) {
            const int n = r.Row1 + delta;
            // A top edge above the sheet is clamped, but one below the sheet leaves nothing to
            // keep; the bottom edge follows the mirrored rule.
            if (n < 0)
                r1 = 0;
            else if (n > 65535)
                drop = true;
            else
                r1 = n;
            touched = true;
        }
        if (first <= r.Row2 && r.Row2 <= last) {
            const int n = r.Row2 + delta;
            if (n < 0)
                drop = true;
            else if (n > 65535)
                r2 = 65535;
            else
                r2 = n;
            touched = true;
        }
        if (!touched) {
            // No edge moved, so the rectangle gives way to the rows landing at dest..end: rows
            // 10..20 become 10..14 when rows 30..32 move to 15.
            if (r1 <= dest && dest <= r2) {
                if (IsValidRowIndex(dest - 1))
                    r2 = dest - 1;
                else
                    drop = true;
            }
            const int end = dest + last - first;
            if (r1 <= end && end <= r2) {
                if (IsValidRowIndex(end + 1))
                    r1 = end + 1;
                else
                    drop = true;
            }
            // This tests the rows left after trimming: a rest lying wholly between first and dest
            // is deleted.
            const bool between = (dest <= r1 && r1 <= first && dest <= r2 && r2 <= first) ||
                                 (first <= r1 && r1 <= dest && first <= r2 && r2 <= dest);
            if (between) drop = true;
        }
        // Edges moved separately can cross: with rows 8..12 moved to 0, rows 5..10 would become
        // 5..2 and are deleted.
        if (drop || r1 > r2)
            rects.Delete(i);
        else
            rects.SetRect(i, static_cast<std::uint16_t>(r1), static_cast<std::uint16_t>(r2), r.Col1, r.Col2);
    }
}

}  // namespace xls
