// The tree-like report list (see tree_list_view.h).
#include "reporting/dialogs/tree_list_view.h"

#include "platform/gdi/gdi.h"
#include "platform/ui/dialogs/common_controls.h"
#include "platform/ui/messages.h"

namespace reporting::dialogs {

using namespace ui::win;

namespace {

bool IsBlankCells(const std::vector<std::string>& cells) {
    for (const auto& c : cells)
        if (c.find_first_not_of(" \t\r\n") != std::string::npos) return false;
    return true;
}

}  // namespace

TListViewItems::TListViewItems(HWND listView) : listView_(listView) {}

void TListViewItems::Clear() {
    SendMessage(listView_, LVM_DELETEALLITEMS, 0, 0);
    rows_.clear();
    lastParent_ = nullptr;
    nestingLevel_ = 0;
}

void TListViewItems::InsertItem(TListViewItemRec& row, int position) {
    std::string first = row.Cells.empty() ? std::string() : row.Cells[0];
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = position;
    item.pszText = first.data();
    item.iImage = row.ImageIndex;
    item.lParam = reinterpret_cast<LPARAM>(&row);
    const int at = int(SendMessage(listView_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    for (std::size_t i = 1; i < row.Cells.size(); ++i) {
        std::string text = row.Cells[i];
        LVITEM sub;
        sub.iSubItem = int(i);
        sub.pszText = text.data();
        SendMessage(listView_, LVM_SETITEMTEXTA, WPARAM(at), reinterpret_cast<LPARAM>(&sub));
    }
}

void TListViewItems::AddRow(const std::vector<std::string>& cells, const std::string& caption, bool isGroup,
                            int colourCode, int imageIndex) {
    if (!measured_) {
        // The indentation: the shortest run of spaces at least 14 pixels wide in the list's font.
        HDC dc = GetDC(listView_);  // the list's own DC measures as the screen would
        auto font = gdi::HFONT(SendMessage(listView_, WM_GETFONT, 0, 0));
        auto old = font ? gdi::SelectObject(dc, font) : gdi::HGDIOBJ(0);
        gdi::SIZE size{};
        do {
            spaces_ += ' ';
            gdi::GetTextExtentPoint32(dc, spaces_, size);
        } while (size.cx < 14 && spaces_.size() < 64);
        step_ = size.cx;
        if (font) gdi::SelectObject(dc, old);
        ReleaseDC(listView_, dc);
        measured_ = true;
    }
    auto row = std::make_unique<TListViewItemRec>();
    row->Cells = cells;
    row->ImageIndex = imageIndex;
    row->IsGroup = isGroup;
    row->IsBlank = !isGroup && IsBlankCells(cells);
    row->ColourCode = colourCode;
    if (isGroup) ++nestingLevel_;
    if (row->IsBlank) nestingLevel_ = 0;
    if (!row->IsBlank && nestingLevel_ >= 2) {
        if (row->Cells.empty()) row->Cells.emplace_back();
        row->Cells[0] = spaces_ + row->Cells[0];
        row->Indented = 1;
    }
    row->Caption = caption;
    row->Parent = lastParent_;
    lastParent_ = row->IsBlank ? nullptr : row.get();
    TListViewItemRec& added = *row;
    rows_.push_back(std::move(row));
    InsertItem(added, int(SendMessage(listView_, LVM_GETITEMCOUNT, 0, 0)));
}

void TListViewItems::ToggleRow(int item, POINT point, bool onlyOnSign) {
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    if (!SendMessage(listView_, LVM_GETITEMRECT, WPARAM(item), reinterpret_cast<LPARAM>(&bounds))) return;
    point.x -= bounds.left;
    point.y -= bounds.top;
    LVITEM query;
    query.mask = LVIF_PARAM;
    query.iItem = item;
    if (!SendMessage(listView_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query))) return;
    auto* group = reinterpret_cast<TListViewItemRec*>(query.lParam);
    if (!group || !group->IsGroup) return;
    if (onlyOnSign) {
        const int s = group->Parent ? step_ : 0;
        if (point.x < s + 2 || point.x > s + 12 || point.y < 2 || point.y > 12) return;
    }
    group->Expanded = !group->Expanded;
    SendMessage(listView_, WM_SETREDRAW, 0, 0);
    int position = item + 1;
    std::size_t at = 0;
    while (at < rows_.size() && rows_[at].get() != group) ++at;
    for (std::size_t i = at + 1; i < rows_.size(); ++i) {
        TListViewItemRec& row = *rows_[i];
        if (row.IsBlank) break;
        const bool wasShown = row.Shown;
        row.Shown = group->Expanded;
        if (row.Shown) {
            if (!wasShown) InsertItem(row, position);
            ++position;
            if (row.IsGroup && !row.Expanded) break;  // a collapsed nested group keeps its rows hidden
        } else if (wasShown) {
            SendMessage(listView_, LVM_DELETEITEM, WPARAM(position), 0);
        }
    }
    SendMessage(listView_, WM_SETREDRAW, 1, 0);
    SendMessage(listView_, LVM_REDRAWITEMS, WPARAM(item), LPARAM(item));
}

}  // namespace reporting::dialogs
