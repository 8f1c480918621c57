// The tree-like report list (see tree_list_view.h).
#include "reporting/dialogs/tree_list_view.h"

#include "platform/gdi/gdi.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/messages.h"

namespace reporting::dialogs {

using namespace ui::win;

namespace {

// True when no cell holds anything but spaces, tabs, CR or LF; a row without cells counts as blank
// too. AddRow applies it to non-group rows, and the blank rows it finds end a block for nesting,
// parents and collapsing.
bool IsBlankCells(const std::vector<std::string>& cells) {
    for (const auto& c : cells)
        if (c.find_first_not_of(" \t\r\n") != std::string::npos) return false;
    return true;
}

constexpr gdi::COLORREF kKey = gdi::RGB(255, 0, 255);  // the transparent colour of the drawings

// Fills one rectangle with a brush that lives only for the call. Right and bottom are exclusive,
// so (6, 4, 7, 9) is one pixel wide and five high.
void Fill(HDC dc, int l, int t, int r, int b, gdi::COLORREF c) {
    auto brush = gdi::CreateSolidBrush(c);
    gdi::FillRect(dc, RECT{l, t, r, b}, brush);
    gdi::DeleteObject(brush);
}

// The project's own drawings of the row images and the signs, on the key colour.
gdi::HBITMAP DrawImage(HDC screen, int kind) {
    const int size = kind >= 4 ? 13 : 16;
    // The bitmap is made for the screen DC because a fresh memory DC holds a monochrome bitmap,
    // and one made for that DC would have no colours.
    gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(screen, size, size);
    HDC dc = gdi::CreateCompatibleDC(screen);
    auto old = gdi::SelectObject(dc, bitmap);
    // No drawing below touches pixel (0, 0), so it keeps the key colour there, and
    // DrawMaskedBitmap reads the transparent colour from that pixel.
    Fill(dc, 0, 0, size, size, kKey);
    const gdi::COLORREF dark = gdi::RGB(64, 64, 64);
    switch (kind) {
        case 0:  // library: a grey box with a blue band
        case 1:  // package: a green box with a blue band
            Fill(dc, 2, 3, 14, 14, dark);
            Fill(dc, 3, 4, 13, 13, kind == 0 ? gdi::RGB(200, 200, 200) : gdi::RGB(120, 200, 120));
            Fill(dc, 3, 4, 13, 6, gdi::RGB(0, 0, 160));
            break;
        case 2:  // executable: a small window with a title bar
            Fill(dc, 1, 2, 15, 14, dark);
            Fill(dc, 2, 3, 14, 13, gdi::RGB(255, 255, 255));
            Fill(dc, 2, 3, 14, 5, gdi::RGB(0, 0, 128));
            break;
        case 3:  // source line: a page with text lines
            Fill(dc, 3, 1, 13, 15, dark);
            Fill(dc, 4, 2, 12, 14, gdi::RGB(255, 255, 224));
            for (int y = 4; y < 13; y += 3) Fill(dc, 5, y, 11, y + 1, gdi::RGB(0, 0, 128));
            break;
        default:  // the signs: a framed white box with a minus, and a plus for the collapsed one
            Fill(dc, 2, 2, 11, 11, gdi::RGB(128, 128, 128));
            Fill(dc, 3, 3, 10, 10, gdi::RGB(255, 255, 255));
            Fill(dc, 4, 6, 9, 7, gdi::RGB(0, 0, 0));
            if (kind == 4) Fill(dc, 6, 4, 7, 9, gdi::RGB(0, 0, 0));
            break;
    }
    // The bitmap has to leave the DC before it is returned: a bitmap can be selected into only one
    // DC at a time, and DrawMaskedBitmap selects it again. The caller owns it.
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
    return bitmap;
}

}  // namespace

void DrawMaskedBitmap(HDC dc, gdi::HBITMAP bitmap, int x, int y, int width, int height) {
    HDC source = gdi::CreateCompatibleDC(dc);
    auto old = gdi::SelectObject(source, bitmap);
    // The key is read back from the bitmap instead of being compared with kKey, so it went through
    // the same colour conversion as the pixels tested against it.
    const gdi::COLORREF key = gdi::GetPixel(source, 0, 0);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const gdi::COLORREF c = gdi::GetPixel(source, i, j);
            if (c != key) gdi::SetPixelV(dc, x + i, y + j, c);
        }
    gdi::SelectObject(source, old);
    gdi::DeleteDC(source);
}

TListViewItems::TListViewItems(HWND listView) : listView_(listView) {
    HDC screen = GetDC(listView_);
    // The index in bitmaps_ equals the kind, and PaintRow relies on this order: ImageIndex 0 to 3
    // picks a row image, 4 the plus and 5 the minus.
    for (int kind = 0; kind < 6; ++kind) bitmaps_.push_back(DrawImage(screen, kind));
    ReleaseDC(listView_, screen);
    // The four row images as the list's small image list: the list view makes its rows tall enough for
    // them (the rows are painted here, images included).
    imageList_ = ImageList_Create(16, 16, ILC_COLORDDB, 4, 4);
    // ImageList_Add copies the pixels, so the bitmaps stay owned by bitmaps_ and are still used
    // for painting.
    for (int kind = 0; kind < 4; ++kind) ImageList_Add(imageList_, bitmaps_[std::size_t(kind)], 0);
    SendMessage(listView_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(imageList_));
    selected_ = gdi::CreateSolidBrush(gdi::RGB(204, 218, 241));
    unselected_ = gdi::CreateSolidBrush(gdi::RGB(255, 255, 255));
    focusFrame_ = gdi::CreateSolidBrush(gdi::RGB(49, 106, 197));
    unfocusFrame_ = gdi::CreateSolidBrush(gdi::RGB(152, 181, 226));
    groupLine_ = gdi::CreateSolidBrush(gdi::RGB(123, 164, 224));
    rowLine_ = gdi::CreateSolidBrush(gdi::RGB(206, 203, 194));
}

// The list window may be gone before this object, hence the IsWindow test. A list that still
// exists is detached from the image list before that is destroyed.
TListViewItems::~TListViewItems() {
    // The list view never destroys the image list it was given.
    if (IsWindow(listView_)) SendMessage(listView_, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    if (imageList_) ImageList_Destroy(imageList_);
    for (auto b : bitmaps_) gdi::DeleteObject(b);
    for (auto b : {selected_, unselected_, focusFrame_, unfocusFrame_, groupLine_, rowLine_}) gdi::DeleteObject(b);
    if (groupFont_) gdi::DeleteObject(groupFont_);
}

// Paints from the record whose address InsertItem stored as the item's lParam, not from the item's
// texts. An item without a record is left unpainted but still counts as handled.
bool TListViewItems::PaintRow(const DRAWITEMSTRUCT& item) {
    const auto* row = reinterpret_cast<const TListViewItemRec*>(item.itemData);
    if (!row) return true;
    HDC dc = item.hDC;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    RECT r = item.rcItem;
    const int x0 = r.left + row->Indented * step_ + 2;
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::FillRect(dc, RECT{x0, r.top, r.right, r.bottom}, selected ? selected_ : unselected_);
    const gdi::COLORREF oldColour = gdi::SetTextColor(dc, gdi::RGB(0, 0, 0));
    constexpr unsigned kFormat = 0x8824;  // end ellipsis, no prefix, single line, vertically centred
    if (row->IsGroup) {
        gdi::COLORREF caption = gdi::RGB(96, 96, 96);
        if (row->ColourCode == 1) caption = gdi::RGB(0, 0, 128);
        if (row->ColourCode == 3) caption = gdi::RGB(128, 0, 0);
        if (row->ColourCode == 0) r.left += step_;
        gdi::FillRect(dc, RECT{r.left + 2, r.bottom - 2, r.right, r.bottom}, groupLine_);
        // The bold caption font is derived from the list's own font when the first group row is
        // painted, then kept until the destructor.
        if (!groupFont_) {
            auto font = gdi::HFONT(SendMessage(listView_, WM_GETFONT, 0, 0));
            gdi::LOGFONT lf;
            if (font) gdi::GetObject(font, lf);
            lf.lfWeight = 700;
            groupFont_ = gdi::CreateFontIndirect(lf);
        }
        auto old = gdi::SelectObject(dc, groupFont_);
        gdi::SetTextColor(dc, caption);
        RECT text{r.left + 15, r.top - 1, r.right, r.bottom};
        gdi::DrawText(dc, row->Caption, -1, text, kFormat);
        gdi::SelectObject(dc, old);
        DrawMaskedBitmap(dc, bitmaps_[row->Expanded ? 5 : 4], r.left + 1, r.top + 1, 13, 13);
    } else {
        if (row->ImageIndex >= 0 && row->ImageIndex < 4)
            DrawMaskedBitmap(dc, bitmaps_[std::size_t(row->ImageIndex)], x0, r.top, 16, 16);
        int x = r.left;
        if (!row->IsBlank) gdi::FillRect(dc, RECT{x0, r.bottom - 1, r.right, r.bottom}, rowLine_);
        // Cells are laid out from the current column widths. The first leaves 20 pixels for the
        // image, the others 6: with widths 100 and 80 and a left edge of 0, the texts span 20 to
        // 98 and 106 to 174. An indented row needs no shift here, since its first cell already
        // begins with spaces_, which is step_ pixels wide, the same distance its image moves.
        for (std::size_t i = 0; i < row->Cells.size(); ++i) {
            const int w = int(SendMessage(listView_, LVM_GETCOLUMNWIDTH, WPARAM(i), 0));
            LVCOLUMN column;
            column.mask = LVCF_FMT;
            SendMessage(listView_, LVM_GETCOLUMNA, WPARAM(i), reinterpret_cast<LPARAM>(&column));
            RECT cell{x + (i == 0 ? 20 : 6), r.top, x + w - 6 + (i == 0 ? 4 : 0), r.bottom};
            const unsigned align = column.fmt == LVCFMT_RIGHT ? gdi::DT_RIGHT : 0;
            gdi::DrawText(dc, row->Cells[i], -1, cell, align | kFormat);
            x += w;
        }
    }
    gdi::SetTextColor(dc, oldColour);
    // The stronger frame colour needs both selection and keyboard focus in the list; a focused row
    // otherwise gets the paler one.
    if (item.itemState & ODS_FOCUS)
        gdi::FrameRect(dc, RECT{x0, r.top, r.right, r.bottom},
                       selected && GetFocus() == listView_ ? focusFrame_ : unfocusFrame_);
    return true;
}

// The items go first because their lParam points into rows_. lastParent_ is reset as it would
// point to a freed row. The measured indentation is kept for the next filling.
void TListViewItems::Clear() {
    SendMessage(listView_, LVM_DELETEALLITEMS, 0, 0);
    rows_.clear();
    lastParent_ = nullptr;
    nestingLevel_ = 0;
}

// Puts an existing record into the list view at the given position, for a new row as well as for
// one shown again by ToggleRow. The item keeps the record's address, which stays valid while rows_
// grows because each record is allocated separately.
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
        // At least one space is taken, and 64 is the limit should the measured width stay too
        // small. With a space 4 pixels wide, 12 is too short, so four spaces give a step_ of 16.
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
    // The level counts the groups since the last blank row. The first group and its rows stay at
    // the left edge; a second group and all that follows up to the next blank row are indented.
    // Further groups add no deeper step, as Indented is at most 1.
    if (isGroup) ++nestingLevel_;
    if (row->IsBlank) nestingLevel_ = 0;
    if (!row->IsBlank && nestingLevel_ >= 2) {
        if (row->Cells.empty()) row->Cells.emplace_back();
        row->Cells[0] = spaces_ + row->Cells[0];
        row->Indented = 1;
    }
    row->Caption = caption;
    // Parent is the row added just before this one in the same block, group or not; it is null for
    // the first row of a block. ToggleRow uses it to tell a nested group from a leading one.
    row->Parent = lastParent_;
    lastParent_ = row->IsBlank ? nullptr : row.get();
    TListViewItemRec& added = *row;
    // The record is owned by rows_ before the list view gets its address, and the reference is
    // used because row is empty after the move.
    rows_.push_back(std::move(row));
    InsertItem(added, int(SendMessage(listView_, LVM_GETITEMCOUNT, 0, 0)));
}

void TListViewItems::ToggleRow(int item, POINT point, bool onlyOnSign) {
    RECT bounds{};
    // LVM_GETITEMRECT reads the wanted kind of rectangle from the left field before it overwrites
    // the structure.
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
        // The sign of a nested group sits one step further right: with a step_ of 16, x from 18 to
        // 28 hits it, against 2 to 12 for a leading group.
        const int s = group->Parent ? step_ : 0;
        if (point.x < s + 2 || point.x > s + 12 || point.y < 2 || point.y > 12) return;
    }
    group->Expanded = !group->Expanded;
    SendMessage(listView_, WM_SETREDRAW, 0, 0);
    int position = item + 1;
    std::size_t at = 0;
    while (at < rows_.size() && rows_[at].get() != group) ++at;
    // Walks the rows after the group up to the next blank row, with position as the list index for
    // the next shown row. For a group at item 3 with two rows, collapsing deletes item 4 twice, as
    // the second row moves up, and expanding inserts at 4 and 5. Rows already hidden by a nested
    // group have no item to delete, and that group's Expanded is left alone, so it comes back as
    // it was.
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
    // The group's own item was neither inserted nor deleted, so it is asked to repaint for its
    // changed sign.
    SendMessage(listView_, LVM_REDRAWITEMS, WPARAM(item), LPARAM(item));
}

}  // namespace reporting::dialogs
