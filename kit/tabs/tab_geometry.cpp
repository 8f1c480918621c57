// The tab control's layout: measuring captions in the rotated drawing font, tab sizes per style, the row
// thickness, rows and their rotation, the strip and card rectangles, scrolling, the mapping from layout
// coordinates (x along the strip, y across it from its outer edge) onto the control, tab outlines,
// regions and hit testing. Everything here is arithmetic on the tab list and the properties; painting and
// hit testing read the rectangles the layout stored.
#include <algorithm>
#include <cstdlib>

#include "kit/tabs/tab_control.h"

namespace kit {

gdi::HDC TQzCustomTabControl::MeasureDC() {
    // Created on first use and kept in measureDC_, so later measurements share one memory DC.
    if (measureDC_ == 0) measureDC_ = gdi::CreateCompatibleDC(0);
    return measureDC_;
}

int TQzCustomTabControl::Escapement() const {
    // LOGFONT counts escapement in tenths of a degree, counterclockwise: 900 makes the text read
    // upwards, 2700 makes it read downwards on a right-hand strip.
    if (HorizontalText()) return 0;
    return tabOrientation_ == toRight ? 2700 : 900;
}

gdi::HFONT TQzCustomTabControl::MakeRotatedFont(bool bold, bool underline) const {
    // Only height, character set and face name are taken over from the drawing font; the remaining
    // fields are derived from its style and the two arguments. The new handle is not kept here, so
    // it is the caller's to delete.
    gdi::LOGFONT base = drawFont_->LogFont();
    gdi::LOGFONT lf;
    lf.lfHeight = base.lfHeight;
    lf.lfCharSet = base.lfCharSet;
    lf.lfFaceName = base.lfFaceName;
    lf.lfEscapement = Escapement();
    // The arguments can add bold or underline but not take them away: with bold false, a drawing
    // font that is itself bold still gives FW_BOLD.
    lf.lfWeight = bold || drawFont_->GetStyle().Contains(ui::fsBold) ? gdi::FW_BOLD : gdi::FW_NORMAL;
    lf.lfItalic = drawFont_->GetStyle().Contains(ui::fsItalic);
    lf.lfUnderline = underline || drawFont_->GetStyle().Contains(ui::fsUnderline);
    lf.lfStrikeOut = drawFont_->GetStyle().Contains(ui::fsStrikeOut);
    return gdi::CreateFontIndirect(lf);
}

// ---- measuring -----------------------------------------------------------------------------------------

gdi::SIZE TQzCustomTabControl::MeasureSelected(const std::string& text, bool horizontal) {
    // Measures with whatever font is selected in the measuring DC, so callers hold a FontSelection
    // while they call this.
    gdi::SIZE total{0, 0};
    for (const std::string& raw : SplitCaptionLines(text)) {
        gdi::SIZE s{0, 0};
        // The accelerator mark is removed before measuring so that it takes no room. A line that
        // can't be measured counts as 0 by 0.
        if (!gdi::GetTextExtentPoint32(MeasureDC(), StripFirstAccel(raw), s)) s = {0, 0};
        // The extent is reported as if the text ran horizontally, so it is swapped for vertical
        // text, whose lines then stack sideways. Two lines of 40 by 12 and 30 by 12 give 40 by 24
        // horizontally and 24 by 40 vertically.
        if (!horizontal) std::swap(s.cx, s.cy);
        if (horizontal) {
            total.cx = std::max(total.cx, s.cx);
            total.cy += s.cy;
        } else {
            total.cx += s.cx;
            total.cy = std::max(total.cy, s.cy);
        }
    }
    return total;
}

gdi::SIZE TQzCustomTabControl::MeasureText(const std::string& text, bool horizontal) {
    // The font object has to live until the measuring is done, hence the named local.
    FontSelection font(*this, false);
    return MeasureSelected(text, horizontal);
}

gdi::SIZE TQzCustomTabControl::TabContentSize(int index) {
    const TQzTabData& tab = *tabs_.Items(index);
    if (!tab.Visible) return {0, 0};
    // Measured bold for every tab when the current one is drawn bold, so a tab keeps its size.
    FontSelection font(*this, boldCurrentTab_);
    gdi::SIZE image{0, 0};
    // An image takes room only when the tab has an index and the control has an image list.
    if (tab.ImageIndex != -1 && images_ != nullptr) image = {images_->GetWidth(), images_->GetHeight()};
    gdi::SIZE text{0, 0};
    if (!tab.Caption.empty()) text = MeasureSelected(tab.Caption, HorizontalText());
    gdi::SIZE c;
    // With a margin of 4, an image of 16 by 16 and text of 40 by 12, left or right gives 60 by 16,
    // top or bottom 40 by 32, back 40 by 16, and stretch just the text's 40 by 12. The margin is
    // added even if the tab has no image.
    switch (imagePosition_) {
    case ipLeft:
    case ipRight:
        c = {imageMargin_ + image.cx + text.cx, std::max(image.cy, text.cy)};
        break;
    case ipTop:
    case ipBottom:
        c = {std::max(image.cx, text.cx), imageMargin_ + image.cy + text.cy};
        break;
    case ipBack:
        c = {std::max(image.cx, text.cx), std::max(image.cy, text.cy)};
        break;
    case ipStretch:
    default:
        c = text;
        break;
    }
    // A tab with little or no content still gets the room of one "A", or three for the round and
    // square styles, along the text and the font height across it. The minimum is skipped for a
    // dimension that tabWidth_ or tabHeight_ fixes. The font height may be negative, hence the
    // abs.
    gdi::SIZE ext = MeasureSelected(RoundOrSquare() ? "AAA" : "A", HorizontalText());
    int fontHeight = std::abs(drawFont_->GetHeight());
    gdi::SIZE minimum = HorizontalText() ? gdi::SIZE{ext.cx, fontHeight} : gdi::SIZE{fontHeight, ext.cy};
    if (tabWidth_ == 0) c.cx = std::max(c.cx, minimum.cx);
    if (tabHeight_ == 0) c.cy = std::max(c.cy, minimum.cy);
    // Room for the close button is added to each visible tab, not just the active one, so sizes
    // don't change with the selection. It goes along the strip, and only where the text runs along
    // the strip too.
    if (showCloseButtonOnActiveTab_) {
        if (HorizontalText() && !VerticalTabs()) c.cx += 20;
        else if (!HorizontalText() && VerticalTabs()) c.cy += 20;
    }
    return c;
}

int TQzCustomTabControl::TabSlant(int v) const {
    // The amount by which a tab gives way to its neighbour for a thickness of v. With v = 20, the
    // single and back slants give 10 and the double slant 20; the other styles take it from
    // tabOverlap_ alone. Placing advances by size - slant + 1, so neighbours share slant - 1
    // pixels.
    switch (tabStyle_) {
    case tsSingleSlant:
    case tsBackSlant:
        return v / 2;
    case tsDoubleSlant:
        return v;
    case tsSquareCorners:
        return tabOverlap_ + 1;
    default:
        return tabOverlap_;
    }
}

gdi::SIZE TQzCustomTabControl::TabOuterSize(int w, int h) const {
    // Turns a content size into a full tab size. For 40 by 16 on a horizontal strip with
    // tabHeight_ 0, a is 42 and b is 18: a double slant gives 2 * 18 + 42 + 4 = 82 by 22, a single
    // slant 2 * 11 + 42 + 4 = 68 by 22, and round or square corners 46 by 22.
    int a = w + 2, b = h + 2, cut = cutCornerSize_;
    bool vertical = VerticalTabs();
    switch (tabStyle_) {
    case tsSingleSlant:
    case tsBackSlant:
        // A slanted tab grows along the strip with its thickness, so on a vertical strip the
        // height depends on the width and elsewhere the width on the height.
        return vertical ? gdi::SIZE{a + 4, 2 * TabSlant(a + 4) + b + 4 + tabHeight_ / 2}
                        : gdi::SIZE{2 * TabSlant(b + 4) + a + 4 + tabHeight_ / 2, b + 4};
    case tsDoubleSlant:
        return vertical ? gdi::SIZE{a + 4, 2 * TabSlant(a) + b + 4 + tabHeight_}
                        : gdi::SIZE{2 * TabSlant(b) + a + 4 + tabHeight_, b + 4};
    case tsCutCorner:
        if (HorizontalText())
            return vertical ? gdi::SIZE{a + cut + 5, b + 8} : gdi::SIZE{2 * cut + a + 6, b + 5};
        return vertical ? gdi::SIZE{a + 5, 2 * cut + b + 6} : gdi::SIZE{a + 8, b + cut + 5};
    default:
        return {a + 4, b + 4};
    }
}

// ---- layout ------------------------------------------------------------------------------------------------

int TQzCustomTabControl::FirstVisibleIndex() const {
    // A result of -1 means that no tab is visible; UpdateLayout then skips both scrolling and the
    // check of the selection.
    for (int i = 0; i < tabs_.Count(); ++i)
        if (tabs_.Items(i)->Visible) return i;
    return -1;
}

int TQzCustomTabControl::LastVisibleIndex() const {
    for (int i = tabs_.Count() - 1; i >= 0; --i)
        if (tabs_.Items(i)->Visible) return i;
    return -1;
}

int TQzCustomTabControl::AlongSize(int index, gdi::SIZE maxContent) const {
    // Reads the sizes that CalculateTabLayout has stored, so the measuring pass must come first.
    gdi::SIZE c = content_.at(static_cast<std::size_t>(index));
    // The dimension across the strip is raised to that of the largest tab before the outer size is
    // taken. Slanted tabs get their length from their thickness, and all tabs of the strip share
    // one thickness.
    if (VerticalTabs()) c.cx = std::max(c.cx, maxContent.cx);
    else c.cy = std::max(c.cy, maxContent.cy);
    gdi::SIZE t = TabOuterSize(c.cx, c.cy);
    // A fixed width or height replaces the computed size completely, slants included.
    if (tabWidth_ > 0) t.cx = tabWidth_;
    if (tabHeight_ > 0) t.cy = tabHeight_;
    return VerticalTabs() ? t.cy : t.cx;
}

int TQzCustomTabControl::CalculateRowCount(gdi::SIZE maxContent) {
    // Tries the layout with one row, then two, and so on until the tabs fit. More rows mean more
    // indentation, so each try has a shorter length and starts again at the first tab. With length
    // 300, margin 0, indent 10, slant 1 and four tabs of 100, the third tab fails on one row since
    // 300 < 300 is false; at length 290, two rows take two tabs each and the result is 2.
    int length = TabStripLength() - 2 * margin_;
    int last = LastVisibleIndex();
    int count = tabs_.Count();
    int target = 1, row = 1, pos = margin_, i = 0;
    int slant = TabSlant(fixedDimension_);
    while (i < count) {
        if (!tabs_.Items(i)->Visible) {
            ++i;
            continue;
        }
        // An overlong tab is cut to the row. Round and square styles keep back 4 pixels, the 2 on
        // either side by which DrawingRect widens the selected tab.
        int size = std::min(AlongSize(i, maxContent), length - (RoundOrSquare() ? 4 : 0));
        if (pos + size < length) {
            pos += size - slant + 1;
            ++i;
            continue;
        }
        // A row is still left in this try, so the tab moves on to it. If it failed on an empty row
        // it is too long for the next one as well, so it is counted as placed; otherwise the loop
        // would not advance.
        if (row < target) {
            ++row;
            if (pos == margin_) ++i;
        } else if (pos != margin_ || i < last) {
            // Every tab may get a row of its own; beyond that no further row can help.
            if (target > count) break;
            // One more row is tried from the start with the shorter length.
            ++target;
            length -= rowIndent_;
            i = 0;
            row = 1;
        } else {
            // The last visible tab, alone on its row, is too long: another row would not help, so
            // it is taken as placed.
            ++i;
        }
        pos = margin_;
    }
    return row;
}

void TQzCustomTabControl::PlaceTabs(gdi::SIZE maxContent) {
    int full = TabStripLength() - 2 * margin_;
    int room = full;
    if (multiLine_) {
        room -= (rowCount_ - 1) * rowIndent_;
    } else {
        if (showCloseButton_) room -= CloseButtonSize() + 2;
        if (showMenuButton_) room -= MenuButtonSize() + 2;
        room -= 2 * ButtonAlongSize() + 2;
    }
    // The longest a tab may be, taken from the strip without the room for buttons.
    int cap = full - (multiLine_ ? (rowCount_ - 1) * rowIndent_ : 0) - (RoundOrSquare() ? 4 : 0);
    int slant = TabSlant(fixedDimension_);
    // Row 0 lies next to the card and higher rows lie further out, where y is smaller. With a
    // thickness of 20, an overlap of 2 and three rows, the strip is 56 thick, y0 is 36, and rows 1
    // and 2 start at 18 and 0.
    int y0 = TabStripThickness() - fixedDimension_;
    auto rowTop = [&](int row) { return y0 - row * (fixedDimension_ - rowOverlap_); };
    bool reverse = tabSequence_ == tsReverse;
    // In reverse order the tabs run to the left from -margin_, so x is negative until the shift at
    // the end.
    int pos = reverse ? -margin_ : margin_;
    int start = pos;
    int row = 0;
    bool forceNewRow = false;
    for (int i = 0; i < tabs_.Count(); ++i) {
        TQzTabData& tab = *tabs_.Items(i);
        if (!tab.Visible) {
            // A hidden tab gets an empty rectangle on row 0 and leaves pos alone, so it takes no
            // room.
            tab.TabRect = {};
            tab.Row = 0;
            continue;
        }
        int size = std::min(AlongSize(i, maxContent), cap);
        if (multiLine_) {
            bool fits = reverse ? -room < pos - size : pos + size < room;
            // A tab that doesn't fit opens a new row, except on an empty one: moving it again
            // would gain nothing and leave an empty row behind. After the move the fit is tested
            // again for the new row.
            if (forceNewRow || (pos != start && !fits)) {
                ++row;
                pos = start;
                forceNewRow = false;
                fits = reverse ? -room < pos - size : pos + size < room;
            }
            // A tab too long for an empty row stands there alone.
            if (!fits) forceNewRow = true;
        }
        int top = rowTop(row);
        if (reverse) {
            tab.TabRect = {pos - size, top, pos, top + fixedDimension_};
            pos = pos - size + slant - 1;
        } else {
            tab.TabRect = {pos, top, pos + size, top + fixedDimension_};
            // With pos 4, size 50 and slant 10, the tab covers 4 to 54 and the next one starts at
            // 45, 9 pixels inside it. The reverse branch mirrors this: -54 to -4, then -45.
            pos += size - slant + 1;
        }
        tab.Row = row;
    }
    if (reverse) {
        // One common shift moves the reversed tabs and keeps their spacing. ScrollOffset is taken
        // from a shifted tab too, so the shift cancels out when TabToScreen subtracts it.
        int shift = multiLine_ ? GetWidth() : std::abs(pos);
        for (int i = 0; i < tabs_.Count(); ++i) {
            TQzTabData& tab = *tabs_.Items(i);
            if (!tab.Visible) continue;
            tab.TabRect.left += shift;
            tab.TabRect.right += shift;
        }
    }
}

void TQzCustomTabControl::JustifyRows() {
    if (!multiLine_ || !alignTabs_) return;
    // A fixed size along the strip must not be stretched.
    if (VerticalTabs() ? tabHeight_ != 0 : tabWidth_ != 0) return;
    bool reverse = tabSequence_ == tsReverse;
    int count = tabs_.Count();
    int i = 0;
    while (i < count) {
        if (!tabs_.Items(i)->Visible) {
            ++i;
            continue;
        }
        // The run of consecutive visible tabs on this tab's row.
        std::vector<TQzTabData*> run;
        // Works because PlaceTabs fills rows in list order, so the tabs of a row follow each
        // other, apart from hidden ones. Later code relies on the run holding at least this tab.
        int row = tabs_.Items(i)->Row;
        while (i < count) {
            TQzTabData* t = tabs_.Items(i);
            if (t->Visible) {
                if (t->Row != row) break;
                run.push_back(t);
            }
            ++i;
        }
        int extent = reverse ? run.front()->TabRect.right - run.back()->TabRect.left
                             : run.back()->TabRect.right - run.front()->TabRect.left;
        // The same 4 pixels of reserve as in placing, so that a widened tab at the end of a full
        // row still fits.
        if (RoundOrSquare()) extent += 4;
        int free = TabStripLength() - 2 * margin_ - (rowCount_ - 1) * rowIndent_ - extent;
        // Going on is fine here, since i already stands behind the run.
        if (free <= 0) continue;
        int n = static_cast<int>(run.size());
        int shift = 0;
        for (int k = 0; k < n; ++k) {
            // The free pixels are shared evenly and the remainder goes one each to the first tabs.
            // With 7 free pixels and 3 tabs, they grow by 3, 2 and 2; shift is 0, 3 and 5, so the
            // right edges move by 3, 5 and 7 and the row ends where it should.
            int add = free / n + (k < free % n ? 1 : 0);
            TRect& r = run[static_cast<std::size_t>(k)]->TabRect;
            if (reverse) {
                // Mirrored: reversed tabs grow to the left, so the first one keeps its right edge.
                r.right -= shift;
                r.left -= shift + add;
            } else {
                r.left += shift;
                r.right += shift + add;
            }
            shift += add;
        }
    }
}

void TQzCustomTabControl::CalculateTabLayout() {
    int count = tabs_.Count();
    // Kept parallel to the tab list, with 0 by 0 for hidden tabs, so that the same index serves
    // both.
    content_.assign(static_cast<std::size_t>(count), gdi::SIZE{0, 0});
    gdi::SIZE maxContent{0, 0}, maxTab{0, 0};
    for (int i = 0; i < count; ++i) {
        if (!tabs_.Items(i)->Visible) continue;
        gdi::SIZE c = TabContentSize(i);
        content_[static_cast<std::size_t>(i)] = c;
        maxContent = {std::max(maxContent.cx, c.cx), std::max(maxContent.cy, c.cy)};
        gdi::SIZE t = TabOuterSize(c.cx, c.cy);
        maxTab = {std::max(maxTab.cx, t.cx), std::max(maxTab.cy, t.cy)};
    }
    if (tabWidth_ > 0) maxTab.cx = tabWidth_;
    if (tabHeight_ > 0) maxTab.cy = tabHeight_;
    // The shared thickness of the rows. It must be set before the rows are counted and the tabs
    // placed, as both derive the slant from it.
    fixedDimension_ = VerticalTabs() ? maxTab.cx : maxTab.cy;
    rowCount_ = 1;
    // The order matters: PlaceTabs needs the final row count for the indentation and the strip
    // thickness, and JustifyRows stretches the rectangles that PlaceTabs stored.
    if (multiLine_) rowCount_ = CalculateRowCount(maxContent);
    PlaceTabs(maxContent);
    JustifyRows();
}

void TQzCustomTabControl::RotateRows(int tab) {
    if (!multiLine_ || tab < 0 || tab >= tabs_.Count() || !tabs_.Items(tab)->Visible) return;
    int count = tabs_.Count();
    int maxRow = 0;
    for (int i = 0; i < count; ++i)
        if (tabs_.Items(i)->Visible) maxRow = std::max(maxRow, tabs_.Items(i)->Row);
    int s = tabs_.Items(tab)->Row;
    // The tab's row is already next to the card.
    if (s == 0) return;
    // Rows and rectangles are copied first because the loop below overwrites them, while later
    // tabs still have to look up the old bands.
    std::vector<int> oldRow(static_cast<std::size_t>(count));
    std::vector<TRect> oldRect(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        oldRow[static_cast<std::size_t>(i)] = tabs_.Items(i)->Row;
        oldRect[static_cast<std::size_t>(i)] = tabs_.Items(i)->TabRect;
    }
    for (int i = 0; i < count; ++i) {
        TQzTabData& t = *tabs_.Items(i);
        if (!t.Visible) continue;
        // Turns the rows in a circle so that row s becomes row 0. With three rows (maxRow 2) and s
        // = 1, row 1 goes to 3 % 3 = 0, row 2 to 4 % 3 = 1 and row 0 to 2.
        int newRow = (t.Row + maxRow - s + 1) % (maxRow + 1);
        // The band across the strip of the row it moves to.
        for (int j = 0; j < count; ++j) {
            if (!tabs_.Items(j)->Visible || oldRow[static_cast<std::size_t>(j)] != newRow) continue;
            // Only the position across the strip changes; left and right stay as placed and
            // justified.
            t.TabRect.top = oldRect[static_cast<std::size_t>(j)].top;
            t.TabRect.bottom = oldRect[static_cast<std::size_t>(j)].bottom;
            break;
        }
        t.Row = newRow;
    }
}

void TQzCustomTabControl::UpdateLayout() {
    if (!layoutDirty_) return;
    // Cleared before the work, so a call that comes back here in the meantime returns at once
    // unless the layout has been marked dirty again.
    layoutDirty_ = false;
    CalculateTabLayout();
    // Regions are looked up by rectangle alone. After a change of style or corner size the same
    // rectangle can stand for another outline, so the old regions must go.
    regionCache_.Clear();
    // Scrolling (single-line only).
    scrollNeeded_ = false;
    int first = FirstVisibleIndex();
    if (!multiLine_ && first >= 0) {
        int room = TabStripLength() - 2 * margin_;
        if (showCloseButton_) room -= CloseButtonSize() + 2;
        if (showMenuButton_) room -= MenuButtonSize() + 2;
        // The right end of the whole run: the last visible tab in standard order, the first one in
        // reverse order.
        int edge = tabSequence_ == tsStandard ? tabs_.Items(LastVisibleIndex())->TabRect.right
                                              : tabs_.Items(first)->TabRect.right;
        scrollNeeded_ = room < edge;
    }
    if (!scrollNeeded_) {
        firstVisibleTab_ = first;
    } else {
        // The old position may lie beyond the end after tabs were removed, or be -1. The list
        // can't be empty here, since scrolling needs a visible tab.
        int old = std::clamp(firstVisibleTab_, 0, tabs_.Count() - 1);
        int found = -1;
        // Looks for a tab that fits completely when it is itself the first one, from the old
        // position upwards and then downwards. Hidden tabs fail this test. If none fits, the first
        // visible tab is used.
        for (int f = old; f < tabs_.Count() && found < 0; ++f)
            if (TabFullyVisibleFrom(f, f)) found = f;
        for (int f = old - 1; f >= 0 && found < 0; --f)
            if (TabFullyVisibleFrom(f, f)) found = f;
        firstVisibleTab_ = found >= 0 ? found : first;
    }
    // The selection is re-validated: the nearest tab that may be selected, upwards first.
    if (first >= 0 && tabIndex_ >= 0) {
        int count = tabs_.Count();
        int found = -1;
        for (int i = tabIndex_; i < count && found < 0; ++i)
            if (CanChangeTab(i)) found = i;
        // The min brings an index beyond the end back into the list; the upward loop does nothing
        // in that case.
        for (int i = std::min(tabIndex_, count - 1); i >= 0 && found < 0; --i)
            if (CanChangeTab(i)) found = i;
        if (found >= 0) {
            // The previous value is put back on both ways out, also when SetTabIndex throws, so a
            // caller that had already set the flag keeps it.
            bool keep = suppressChanging_;
            suppressChanging_ = true;
            try {
                SetTabIndex(found);
            } catch (...) {
                suppressChanging_ = keep;
                throw;
            }
            suppressChanging_ = keep;
        }
    }
    // A layout that leaves the inner area of the card unchanged causes no realigning.
    if (DisplayRect() != lastDisplayRect_ && !Loading()) Realign();
}

// ---- the strip and the card -----------------------------------------------------------------------------

int TQzCustomTabControl::TabStripThickness() const {
    // Without a card the strip takes up the whole depth of the control, whatever the rows need.
    if (!showCard_) return (VerticalTabs() ? GetWidth() : GetHeight()) - 1;
    // One full row plus the uncovered part of each further one: thickness 24, overlap 3 and two
    // rows give 24 + 21 = 45. Round and square styles get 3 more, which leaves room for the 2
    // pixels by which the selected tab rises.
    return fixedDimension_ + (fixedDimension_ - rowOverlap_) * (rowCount_ - 1) + (RoundOrSquare() ? 3 : 0);
}

TRect TQzCustomTabControl::TabStripRect() const {
    int w = GetWidth(), h = GetHeight(), t = TabStripThickness();
    switch (tabOrientation_) {
    case toTop:
        // A strip at the top in standard order gives up 2 more pixels at its end for the shadow,
        // the same 2 that DisplayRect takes off.
        return {0, 0, showShadow_ && tabSequence_ == tsStandard ? w - 3 : w - 1, t};
    case toBottom:
        return {0, h - 1 - t, w - 1, h - 1};
    case toLeft:
        return {0, 0, t, h - 1};
    case toRight:
    default:
        return {w - 1 - t, 0, w - 1, h - 1};
    }
}

int TQzCustomTabControl::TabStripLength() const {
    TRect a = TabStripRect();
    // The length does not depend on the thickness, so it can be asked for while the row count is
    // still being worked out.
    return VerticalTabs() ? a.Height() : a.Width();
}

TRect TQzCustomTabControl::ClientRectForCard() const {
    auto* self = const_cast<TQzCustomTabControl*>(this);
    // Without a window handle the control's own size is used. Both ways give the last pixel as
    // right and bottom, not the one after it.
    if (!self->HandleAllocated()) return {0, 0, GetWidth() - 1, GetHeight() - 1};
    TRect c = self->TCustomControl::GetClientRect();
    return {0, 0, c.Width() - 1, c.Height() - 1};
}

TRect TQzCustomTabControl::CardRect(int row) const {
    TRect client = ClientRectForCard();
    if (tabs_.Count() == 0 && showCard_) return client;
    int R = client.right, B = client.bottom, t = TabStripThickness();
    // Each row has a card of the same size, moved by the row's indentation. With three rows and an
    // indent of 10, row 0 has 0 before and 20 after, row 2 the reverse.
    int before = row * rowIndent_, after = (rowCount_ - row - 1) * rowIndent_;
    // Outer rows have their card moved outwards by one row step each. For a top strip in standard
    // order with R 300, B 200, t 56, step 18 and the indentation above, row 1 gets {10, 38, 290,
    // 182}.
    int lift = row * (fixedDimension_ - rowOverlap_);
    bool standard = tabSequence_ == tsStandard;
    TRect r;
    switch (tabOrientation_) {
    case toTop:
        r = standard ? TRect{before, t - lift, R - after, B - lift} : TRect{after, t - lift, R - before, B - lift};
        break;
    case toBottom:
        r = standard ? TRect{before, lift, R - after, B - t + lift} : TRect{after, lift, R - before, B - t + lift};
        break;
    case toLeft:
        r = standard ? TRect{t - lift, after, R - lift, B - before} : TRect{t - lift, before, R - lift, B - after};
        break;
    case toRight:
    default:
        r = standard ? TRect{lift, before, R - t + lift, B - after} : TRect{lift, after, R - t + lift, B - before};
        break;
    }
    // A control too small for its strip yields an empty rectangle instead of an inverted one.
    if (r.right < r.left || r.bottom < r.top) r = {};
    if (!showCard_) {
        // Only the edge on the tab side shows.
        switch (tabOrientation_) {
        case toTop:
            r = {r.left - 3, r.top, r.right + 3, r.bottom + 3};
            break;
        case toBottom:
            r = {r.left - 3, r.top - 3, r.right + 3, r.bottom};
            break;
        case toLeft:
            r = {r.left, r.top - 3, r.right + 3, r.bottom + 3};
            break;
        case toRight:
            r = {r.left - 3, r.top - 3, r.right, r.bottom + 3};
            break;
        }
    }
    return r;
}

TRect TQzCustomTabControl::DisplayRect() const {
    // Without a card there is no inner area; this is a 1 by 1 rectangle outside the top left
    // corner.
    if (!showCard_) return {-2, -2, -1, -1};
    // CardRect names the last pixel at right and bottom, while the area returned here ends one
    // past its last pixel. A card {0, 20, 299, 199} with a full frame gives {1, 21, 299, 199},
    // which leaves out the frame on every side; with showFullFrame_ but no card frame it gives {0,
    // 20, 300, 200}.
    TRect r = CardRect(0);
    if (showCardFrame_ && showFullFrame_) {
        r.left += 1;
        r.top += 1;
        if (tabOrientation_ == toTop && tabSequence_ == tsStandard && showShadow_) {
            r.right -= 2;
            r.bottom -= 2;
        }
    } else if (showCardFrame_) {
        if (tabOrientation_ == toTop) r.top += 1;
        r.right += 1;
        r.bottom += 1;
    } else {
        // With neither kind of frame, the area also takes in a pixel on the tab side, except for a
        // strip at the top.
        if (!showFullFrame_) {
            if (tabOrientation_ == toLeft) r.left -= 1;
            else if (tabOrientation_ == toBottom) r.bottom += 1;
            else if (tabOrientation_ == toRight) r.right += 1;
        }
        r.right += 1;
        r.bottom += 1;
    }
    return r;
}

// ---- scrolling -----------------------------------------------------------------------------------------

int TQzCustomTabControl::CloseButtonSize() {
    return showCloseButton_ && tabs_.Count() > 0 ? ButtonAlongSize() : 0;
}

int TQzCustomTabControl::MenuButtonSize() {
    return showMenuButton_ && tabs_.Count() > 0 ? ButtonAlongSize() : 0;
}

int TQzCustomTabControl::ScrollOffset() const {
    // With no first tab to measure from, nothing is scrolled.
    if (firstVisibleTab_ < 0 || firstVisibleTab_ >= tabs_.Count()) return 0;
    int b = RoundOrSquare() ? 2 : 0;
    const TRect& r = tabs_.Items(firstVisibleTab_)->TabRect;
    // Chosen so that the first visible tab lands at the margin, plus 2 pixels in the round and
    // square styles for the widening when selected. A tab starting at 45 with margin 4 gives 45 -
    // 2 - 4 = 39 and appears at 6. In reverse order the distance is taken from the right edge.
    return tabSequence_ == tsStandard ? r.left - b - margin_ : r.right + b + margin_;
}

bool TQzCustomTabControl::TabFullyVisibleFrom(int tab, int first) const {
    if (tab < 0 || tab >= tabs_.Count() || !tabs_.Items(tab)->Visible) return false;
    // Without scrolling, each visible tab counts as fully shown, so the position passed in does
    // not matter.
    if (!scrollNeeded_) return true;
    auto* self = const_cast<TQzCustomTabControl*>(this);
    // When scrolling, the two scroll buttons take room as well.
    int room = TabStripLength() - 2 * self->ButtonAlongSize() - 2 * margin_;
    if (showCloseButton_) room -= self->CloseButtonSize() + 2;
    if (showMenuButton_) room -= self->MenuButtonSize() + 2;
    int b = RoundOrSquare() ? 2 : 0;
    int offset = 0;
    if (first >= 0 && first < tabs_.Count()) {
        // The offset is worked out from the argument and not from firstVisibleTab_, so callers can
        // try a scroll position without changing any state.
        const TRect& f = tabs_.Items(first)->TabRect;
        offset = tabSequence_ == tsStandard ? f.left - b - margin_ : f.right + b + margin_;
    }
    const TRect& r = tabs_.Items(tab)->TabRect;
    // The first test rejects tabs scrolled off at the start, the second those that run past the
    // end. With offset 39, a tab from 45 to 95 needs a room of at least 56.
    if (tabSequence_ == tsStandard) return r.left >= offset && r.right - offset <= room;
    return offset >= r.right && offset - r.left <= room;
}

bool TQzCustomTabControl::TabFullyVisible(int tab) const { return TabFullyVisibleFrom(tab, firstVisibleTab_); }

void TQzCustomTabControl::ScrollTabs(bool forward) {
    int old = firstVisibleTab_;
    int count = tabs_.Count();
    if (forward) {
        // Stops scrolling forward once the last visible tab is completely in view.
        if (firstVisibleTab_ < count - 1 && !TabFullyVisible(LastVisibleIndex())) {
            int f = firstVisibleTab_;
            // Steps to the next tab that fits when it comes first, passing over hidden ones. If
            // there is none, the old position stays.
            do ++f;
            while (f < count && !TabFullyVisibleFrom(f, f));
            firstVisibleTab_ = f < count ? f : old;
        }
    } else if (firstVisibleTab_ > 0 && !TabFullyVisible(FirstVisibleIndex())) {
        int f = firstVisibleTab_;
        do --f;
        while (f >= 0 && !TabFullyVisibleFrom(f, f));
        firstVisibleTab_ = f >= 0 ? f : old;
    }
    if (firstVisibleTab_ != old) {
        InvalidateTabs();
        if (scroller_ != nullptr) scroller_->Invalidate();
    }
    // This and the event below also run when the position did not change.
    UpdateActiveCloseVisibility();
    if (OnScrolledTabs && !Going()) OnScrolledTabs(this);
}

// ---- mapping onto the control ----------------------------------------------------------------------------

TPoint TQzCustomTabControl::TabToScreen(TPoint p) const {
    // Takes x from the start of the strip and y inwards from its outer edge. In standard order x
    // runs rightwards at top and bottom, upwards at the left and downwards at the right; reverse
    // order turns each round. With offset 39 and a strip at {0, 0}, the point {45, 0} maps to {6,
    // 0} at the top.
    int s = ScrollOffset();
    TRect a = TabStripRect();
    bool standard = tabSequence_ == tsStandard;
    switch (tabOrientation_) {
    case toTop:
        return standard ? TPoint{a.left + p.x - s, a.top + p.y} : TPoint{a.right - (s - p.x), a.top + p.y};
    case toBottom:
        return standard ? TPoint{a.left + p.x - s, a.bottom - p.y} : TPoint{a.right - (s - p.x), a.bottom - p.y};
    case toLeft:
        return standard ? TPoint{a.left + p.y, a.bottom - (p.x - s)} : TPoint{a.left + p.y, a.top + (s - p.x)};
    case toRight:
    default:
        return standard ? TPoint{a.right - p.y, a.top + (p.x - s)} : TPoint{a.right - p.y, a.bottom - (s - p.x)};
    }
}

TRect TQzCustomTabControl::DrawingRect(int index) const {
    const TQzTabData& tab = *tabs_.Items(index);
    TRect r = tab.TabRect;
    // Rows further out are moved along by their indentation, to match the card that CardRect gives
    // for the same row.
    if (tab.Row > 0) {
        int d = tab.Row * rowIndent_ * (tabSequence_ == tsReverse ? -1 : 1);
        r.left += d;
        r.right += d;
    }
    // The selected tab is widened here and not in TabRect, so a new selection needs no new layout
    // for this.
    if (RoundOrSquare() && index == tabIndex_) {
        r.left -= 2;
        r.right += 2;
        r.top -= 2;
    }
    return r;
}

TRect TQzCustomTabControl::ScreenTabRect(int index) const {
    TRect d = DrawingRect(index);
    // Some orientations flip or swap the axes, so the mapped corners are sorted again below.
    TPoint a = TabToScreen({d.left, d.top}), b = TabToScreen({d.right, d.bottom});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

std::vector<TPoint> TQzCustomTabControl::TabShapePoints(int index) const {
    TRect d = DrawingRect(index);
    // Each outline starts on the card side, goes round the outer edge and ends on the card side. A
    // slanted edge moves H sideways over the height H, which is 45 degrees: a single slant with L
    // 0, T 0, R 60 and B 20 runs {0, 20}, {0, 2}, {2, 0}, {40, 0}, {60, 20}. Soft corners replace
    // the {40, 0} by {36, 0} and {42, 2}.
    int L = d.left, T = d.top, R = d.right, B = d.bottom, H = B - T, C = cutCornerSize_;
    switch (tabStyle_) {
    case tsSingleSlant:
        if (softCorners_) return {{L, B}, {L, T + 2}, {L + 2, T}, {R - H - 4, T}, {R - H + 2, T + 2}, {R, B}};
        return {{L, B}, {L, T + 2}, {L + 2, T}, {R - H, T}, {R, B}};
    case tsDoubleSlant:
        if (softCorners_) return {{L, B}, {L + H - 2, T + 2}, {L + H + 4, T}, {R - H - 4, T}, {R - H + 2, T + 2}, {R, B}};
        return {{L, B}, {L + H, T}, {R - H, T}, {R, B}};
    case tsCutCorner:
        return {{L, B}, {L, T}, {R - C, T}, {R, T + C}, {R, B}};
    case tsRoundCorners:
        return {{L, B}, {L, T + 2}, {L + 2, T}, {R - 2, T}, {R, T + 2}, {R, B}};
    case tsBackSlant:
        if (softCorners_) return {{L, B}, {L + H - 2, T + 2}, {L + H + 4, T}, {R - 2, T}, {R, T + 2}, {R, B}};
        return {{L, B}, {L + H, T}, {R - 2, T}, {R, T + 2}, {R, B}};
    case tsSquareCorners:
    default:
        return {{L, B}, {L, T}, {R, T}, {R, B}};
    }
}

// ---- regions and hit testing ------------------------------------------------------------------------------

void TQzCustomTabControl::SetRegionCacheCapacity(int v) { regionCache_.SetCapacity(v); }

gdi::HRGN TQzCustomTabControl::TabRegion(int index, const TRect& rect) {
    // The key is the rectangle alone, and the index serves just to build the outline on a miss, so
    // rect has to be the tab's current on-screen rectangle. The cache owns the region returned.
    if (gdi::HRGN cached = regionCache_.Find(rect)) return cached;
    std::vector<TPoint> points = TabShapePoints(index);
    if (points.size() < 3) return 0;
    // Moved to the control's coordinates, in which TabContains tests its points.
    for (TPoint& p : points) p = TabToScreen(p);
    gdi::HRGN region = gdi::CreatePolygonRgn(points.data(), static_cast<int>(points.size()), gdi::ALTERNATE);
    // Thrown before Add, so that no zero handle is stored; Find could not tell it from a miss.
    if (region == 0) throw EQzTabControlError("Error creating region");
    regionCache_.Add(rect, region);
    return region;
}

bool TQzCustomTabControl::TabContains(int index, TPoint p) {
    // A tab that is partly scrolled out is not hit, not even on the part that shows.
    if (!TabFullyVisible(index)) return false;
    TRect r = ScreenTabRect(index);
    // The cheap test on the bounding rectangle comes first and saves building regions for tabs far
    // from the point.
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return false;
    gdi::HRGN region = TabRegion(index, r);
    // Decides for slanted and cut corners, where a point can lie in the rectangle but outside the
    // outline.
    return region != 0 && gdi::PtInRegion(region, p.x, p.y);
}

int TQzCustomTabControl::TabAtPos(int x, int y) {
    int count = tabs_.Count();
    if (count == 0 || firstVisibleTab_ < 0) return -1;
    // The selected tab overlaps its neighbours: it is asked first.
    if (tabIndex_ >= 0 && tabIndex_ < count && TabContains(tabIndex_, {x, y})) return tabIndex_;
    // Goes once round the list from the first visible tab, leaving out the selected one, which was
    // asked above. Where two tabs overlap, the one met first wins.
    int i = std::min(firstVisibleTab_, count - 1);
    int start = i;
    do {
        if (i != tabIndex_ && TabContains(i, {x, y})) return i;
        i = (i + 1) % count;
    } while (i != start);
    return -1;
}

// ---- buttons of the strip ---------------------------------------------------------------------------------

int TQzCustomTabControl::ButtonAlongSize() {
    gdi::SIZE s{0, 0};
    {
        FontSelection font(*this, false);
        if (!gdi::GetTextExtentPoint32(MeasureDC(), "A", s)) s = {0, 0};
    }
    int a = s.cy + (HorizontalText() ? 4 : 2);
    // Where the text runs along the strip and the thickness is fixed by a property, the button
    // grows with the row. A text height of 13 gives 17, but with tabHeight_ at 24 the result is
    // 22.
    if ((!VerticalTabs() && HorizontalText() && tabHeight_ >= 1) || (VerticalTabs() && !HorizontalText() && tabWidth_ >= 1))
        a = std::max(a, fixedDimension_ - 2);
    return a;
}

int TQzCustomTabControl::ButtonAcrossSize() {
    gdi::SIZE s{0, 0};
    {
        FontSelection font(*this, false);
        if (!gdi::GetTextExtentPoint32(MeasureDC(), "A", s)) s = {0, 0};
    }
    int a = s.cy + (HorizontalText() ? 4 : 2);
    // Reads fixedDimension_, so the layout must have run. If the fixed thickness has room for the
    // button, it fills the row less 2 pixels: a = 17 and a fixed height of 30 give 28. Otherwise
    // it is held within the row: a = 17 in a row of 18 gives 16.
    if ((!VerticalTabs() && HorizontalText() && tabHeight_ >= a) || (VerticalTabs() && !HorizontalText() && tabWidth_ >= a))
        return std::max(a, fixedDimension_ - 2);
    return std::min(a, fixedDimension_ - 2);
}

}  // namespace kit
