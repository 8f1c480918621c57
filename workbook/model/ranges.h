// Ranges of a sheet: merged areas and named areas. A range marks the cells of
// its rectangles through TMergedCellMarks, which the sheet provides.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "workbook/common/rectangles.h"

namespace xls {

// Sets the merged mark of a cell, creating the cell where it is missing.
class TMergedCellMarks {
public:
    virtual void MarkMerged(int row, int col, bool merged) = 0;

protected:
    ~TMergedCellMarks() = default;
};

// A merged area (Merged set, one rectangle, no name) or a named area (a name,
// one or more rectangles).
class TRange : public TRangeRects {
public:
    explicit TRange(TMergedCellMarks& marks) : marks_(&marks) {}

    const std::u16string& Name() const { return name_; }
    bool Merged() const { return merged_; }
    // A named area whose name belongs to its sheet alone (other sheets may
    // use the same name for areas of their own).
    bool LocalName() const { return localName_; }
    void SetLocalName(bool local) { localName_ = local; }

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

    TMergedCellMarks* marks_;
    std::u16string name_;
    bool merged_ = false;
    bool localName_ = false;
};

class TRanges {
public:
    explicit TRanges(TMergedCellMarks& marks) : marks_(marks) {}

    // A new empty range of the sheet, appended.
    TRange& Add();
    TRange& Get(int index);  // list index error outside the list
    const TRange& Get(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    // Removes a range from the list (its cells keep their marks); list index
    // error outside the list.
    void Delete(int index);

private:
    TMergedCellMarks& marks_;
    std::vector<std::unique_ptr<TRange>> items_;
};

}  // namespace xls
