// The report list of the detailed dialog's list pages: rows kept here, a shown subset in a report-style
// list view. Group rows carry a caption and a sign and can be collapsed down to the next blank row; rows
// under a nested group are indented by a run of spaces at least 14 pixels wide.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"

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
    ~TListViewItems();
    TListViewItems(const TListViewItems&) = delete;
    TListViewItems& operator=(const TListViewItems&) = delete;

    // Appends a row and shows it as the last item.
    void AddRow(const std::vector<std::string>& cells, const std::string& caption, bool isGroup, int colourCode,
                int imageIndex);
    // Expands or collapses the group row of a list-view item; point in list-view client coordinates. With
    // onlyOnSign the point must hit the sign.
    void ToggleRow(int item, ui::win::POINT point, bool onlyOnSign);
    void Clear();
    // Paints one shown row for WM_DRAWITEM (the list view is owner-drawn); always true.
    bool PaintRow(const ui::win::DRAWITEMSTRUCT& item);

    const std::vector<std::unique_ptr<TListViewItemRec>>& Rows() const { return rows_; }
    const std::string& Spaces() const { return spaces_; }
    int Step() const { return step_; }
    ui::win::HWND ListView() const { return listView_; }

private:
    void InsertItem(TListViewItemRec& row, int position);
    ui::win::HWND listView_;
    // Row images 0 to 3 (library, package, executable, source line), then the collapsed and expanded signs.
    std::vector<gdi::HBITMAP> bitmaps_;
    ui::win::HIMAGELIST imageList_ = nullptr;  // the row images, set as the list's small images
    gdi::HBRUSH selected_ = 0, unselected_ = 0, focusFrame_ = 0, unfocusFrame_ = 0, groupLine_ = 0, rowLine_ = 0;
    gdi::HFONT groupFont_ = 0;
    std::vector<std::unique_ptr<TListViewItemRec>> rows_;
    TListViewItemRec* lastParent_ = nullptr;
    bool measured_ = false;
    std::string spaces_;
    int step_ = 0;
    int nestingLevel_ = 0;
};

// Draws a bitmap of width × height at (x, y) with the colour of its top-left pixel transparent.
void DrawMaskedBitmap(ui::win::HDC dc, gdi::HBITMAP bitmap, int x, int y, int width, int height);

}  // namespace reporting::dialogs
