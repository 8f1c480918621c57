// Ranges of a sheet: merged areas and named areas.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "workbook/common/rectangles.h"

namespace xls {

class TSheet;

// A merged area (Merged set, one rectangle, no name) or a named area (a name,
// one or more rectangles).
class TRange : public TRangeRects {
public:
    explicit TRange(TSheet* sheet) : sheet_(sheet) {}

    TSheet* Sheet() const { return sheet_; }
    const std::u16string& Name() const { return name_; }
    bool Merged() const { return merged_; }

    bool IsEmpty() const { return Count() == 0; }
    // Takes over name and merged flag and appends the other's rectangles.
    void Assign(const TRange& other);
    // A name holding a blank raises EXLSError 11.
    void SetName(const std::u16string& name);
    // Marks the range merged and every cell of its rectangles merged; the
    // cells are created where missing.
    void Merge();
    // Marks the range and every cell of its rectangles not merged.
    void Unmerge();

private:
    void MarkCells(bool merged);

    TSheet* sheet_;
    std::u16string name_;
    bool merged_ = false;
};

class TRanges {
public:
    explicit TRanges(TSheet* sheet) : sheet_(sheet) {}

    // A new empty range of the sheet, appended.
    TRange& Add();
    TRange& Get(int index);  // list index error outside the list
    const TRange& Get(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }

private:
    TSheet* sheet_;
    std::vector<std::unique_ptr<TRange>> items_;
};

}  // namespace xls
