// The report list of the detailed dialog's list pages: rows kept here, a shown subset in a report-style
// list view. Group rows carry a caption and a sign and can be collapsed down to the next blank row; rows
// under a nested group are indented by a run of spaces at least 14 pixels wide.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/win.h"

namespace reporting::dialogs {

struct TListViewItemRec {
    std::vector<std::string> Cells;
    int ImageIndex = -1;
    int Indented = 0;  // 0 or 1: steps of indentation
    int ColourCode = 0;
    bool IsGroup = false;
    bool Expanded = true;
    bool IsBlank = false;
    bool Shown = true;
    std::string Caption;
    const TListViewItemRec* Parent = nullptr;
};

class TListViewItems {
public:
    explicit TListViewItems(ui::win::HWND listView);
    TListViewItems(const TListViewItems&) = delete;
    TListViewItems& operator=(const TListViewItems&) = delete;

    // Appends a row and shows it as the last item.
    void AddRow(const std::vector<std::string>& cells, const std::string& caption, bool isGroup, int colourCode,
                int imageIndex);
    // Expands or collapses the group row of a list-view item; point in list-view client coordinates. With
    // onlyOnSign the point must hit the sign.
    void ToggleRow(int item, ui::win::POINT point, bool onlyOnSign);
    void Clear();

    const std::vector<std::unique_ptr<TListViewItemRec>>& Rows() const { return rows_; }
    const std::string& Spaces() const { return spaces_; }
    int Step() const { return step_; }
    ui::win::HWND ListView() const { return listView_; }

private:
    void InsertItem(TListViewItemRec& row, int position);
    ui::win::HWND listView_;
    std::vector<std::unique_ptr<TListViewItemRec>> rows_;
    TListViewItemRec* lastParent_ = nullptr;
    bool measured_ = false;
    std::string spaces_;
    int step_ = 0;
    int nestingLevel_ = 0;
};

}  // namespace reporting::dialogs
