// The tab control's painting: an off-screen bitmap receives the background, the tabs row by row (outer
// rows under inner ones, the selected tab last), the cards with their frames, and is copied to the
// screen in one piece, so the many overlapping fills never flicker. Outlines go through a small list of
// drawing commands (the path), which also carries the soft shadow: pixels of the parent's image darkened
// by 30/255 or 15/255.
#include <algorithm>
#include <cstdlib>

#include "kit/graphics/colors.h"
#include "kit/tabs/tab_control.h"

namespace kit {

namespace {

// Drawing commands of the path list; codes 0 and 1 have no operand, 2 to 6 two.
enum PathCode { pcFramePen = 0, pcNothing = 1, pcFrameColor = 2, pcMoveTo = 3, pcLineTo = 4, pcShadow30 = 5, pcShadow15 = 6 };

TRect Inflate(TRect r, int dx, int dy) { return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy}; }
TRect Offset(TRect r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
// Edges are half-open, so rectangles that merely touch do not meet: one ending at x = 10 and one
// starting at x = 10 give 10 < 10, which is false. An empty rectangle meets nothing.
bool Meets(const TRect& a, const TRect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Leaves the canvas brush solid and in this colour; a caller that needs another brush has to set
// it again afterwards.
void Fill(ui::TCanvas* canvas, const TRect& r, TColor color) {
    canvas->GetBrush()->SetStyle(ui::bsSolid);
    canvas->GetBrush()->SetColor(color);
    canvas->FillRect(r);
}

// Restores a saved DC state when it goes (also when painting is abandoned by an exception).
class SavedDC {
public:
    SavedDC(ui::TCanvas* canvas) : canvas_(canvas), dc_(canvas->GetHandle()) {
        // SaveDC returns the level of the saved state, 0 meaning failure. When the constructor
        // throws, the destructor does not run, so no restore is tried for a state that was not
        // saved.
        level_ = gdi::SaveDC(dc_);
        if (level_ == 0) throw EQzTabControlError("Error saving device context");
    }
    ~SavedDC() {
        // Restores to the remembered level, which also drops states saved above it. The canvas is
        // refreshed afterwards because the restore changes the DC without the canvas object taking
        // part.
        gdi::RestoreDC(dc_, level_);
        canvas_->Refresh();
    }
    // Not copyable: a second owner would restore the same level twice.
    SavedDC(const SavedDC&) = delete;
    SavedDC& operator=(const SavedDC&) = delete;

private:
    ui::TCanvas* canvas_;
    gdi::HDC dc_;
    int level_;
};

}  // namespace

TColor TQzCustomTabControl::FrameColor() const { return ShiftLightness(flatColor_, flatColorAdjustment_); }

// ---- the whole control ---------------------------------------------------------------------------------

void TQzCustomTabControl::Paint() {
    paintedOnce_ = true;
    UpdateLayout();
    // The bitmap is kept between paints and resized only when the control's size has changed.
    if (bitmap_->GetWidth() != GetWidth() || bitmap_->GetHeight() != GetHeight())
        bitmap_->SetSize(GetWidth(), GetHeight());
    ui::TCanvas* canvas = bitmap_->Canvas();
    TRect client{0, 0, GetWidth(), GetHeight()};
    bool handled = false;
    // A handler that sets handled has drawn the background itself; otherwise the parent's image or
    // the plain background colour goes in. This has to cover the whole client area, since the
    // bitmap still holds the picture of the previous paint.
    DoPaintBackground(canvas, client, handled);
    if (!handled) {
        if (transparent_) PaintParentBackground(*this, *canvas, false);
        else Fill(canvas, client, backgroundColor_);
    }
    PlaceButtons();
    try {
        DrawTabs(canvas);
    } catch (...) {
        // tabsOnly_ holds for one paint and is cleared on both ways out. Left set after an
        // exception, it would make CardOutlinePath drop the shadow from the next full paint.
        tabsOnly_ = false;
        throw;
    }
    tabsOnly_ = false;
    Canvas()->CopyRect(client, canvas, client);
}

// Paints from the outermost row inwards. Row 0 lies next to the main card; higher numbers lie
// further out. Each card is painted after the tabs of its own row, so that it covers their feet,
// and before the tabs of the next inner row, which overlap it.
void TQzCustomTabControl::DrawTabs(ui::TCanvas* canvas) {
    int n = tabs_.Count();
    // start becomes the first visible tab of row 0, or n when there is none or when it is tab 0.
    // In both of those cases the order is simply last to first.
    int start = n;
    for (int i = 0; i < n; ++i) {
        const TQzTabData& t = *tabs_.Items(i);
        if (t.Visible && t.Row == 0) {
            start = i == 0 ? n : i;
            break;
        }
    }
    std::vector<int> order;
    // The rows may be rotated relative to the tab order, and the two backward runs undo that. With
    // rows 2 2 0 0 1 1, start is 2 and the order is 1, 0, 5, 4, 3, 2, which visits rows 2, 2, 1,
    // 1, 0, 0. Within a row, later tabs are painted first, so earlier ones overlap them.
    for (int i = start - 1; i >= 0; --i) order.push_back(i);
    for (int i = n - 1; i >= start; --i) order.push_back(i);
    // c is the row whose card is still to be painted, beginning with the outermost.
    int c = rowCount_ - 1;
    for (int i : order) {
        const TQzTabData& t = *tabs_.Items(i);
        // The selected tab is left out here because it must lie above its neighbours; it is
        // painted after the loop.
        if (!t.Visible || !TabFullyVisible(i) || i < firstVisibleTab_ || i == tabIndex_) continue;
        // The first tab of a further inner row shows that row c is finished, so its card is due.
        // With three rows, the first row 1 tab brings card 2 and the first row 0 tab brings card
        // 1.
        if (t.Row < c && c > 0) {
            DrawCard(canvas, c);
            c = t.Row;
        }
        DrawTab(canvas, i);
    }
    // If the loop met no tab of row 0, for instance because the selected tab is the only one
    // there, c is still 1 and card 1 has not been painted yet.
    if (c == 1) DrawCard(canvas, 1);
    if (tabIndex_ >= 0 && tabIndex_ < n && tabIndex_ >= firstVisibleTab_ && TabFullyVisible(tabIndex_))
        DrawTab(canvas, tabIndex_);
    // Card 0 follows the selected tab: its fill covers the tab's foot, and its outline leaves a
    // gap there, so tab and card look like one surface.
    DrawCard(canvas, 0);
}

void TQzCustomTabControl::DrawTab(ui::TCanvas* canvas, int index) {
    TRect r = ScreenTabRect(index);
    // Tabs outside the clip rectangle cost no painting; rectangles that merely touch count as
    // outside.
    if (!Meets(r, canvas->GetClipRect())) return;
    // The fills and the content work with plain rectangles; the clip region gives them the
    // slanted, cut or round shape of the tab. Without a region, the outline alone is drawn.
    if (gdi::HRGN region = TabRegion(index, r)) {
        // The clipping ends with this block. The outline below must run unclipped, as it follows
        // the very edge of the region.
        SavedDC saved(canvas);
        gdi::SelectClipRgn(canvas->GetHandle(), region);
        PaintTabBackground(canvas, index, r);
        DrawTabContent(canvas, index, r);
    }
    // A new path replaces the previous one. The operands tell a tab (0, its index) from a card (1,
    // its row); ExecutePath goes by the code and takes the colour from FrameColor().
    pathCommands_ = {pcFrameColor, 0, index};
    TabOutlinePath(index);
    ExecutePath(canvas);
}

void TQzCustomTabControl::DrawCard(ui::TCanvas* canvas, int row) {
    TRect r = CardRect(row);
    if (r.Empty()) return;
    if (showCard_) {
        // FillRect leaves out the right and bottom edges, while the frame is drawn on those
        // coordinates. One pixel more lets the fill reach under the frame. The handler below gets
        // this larger rectangle too.
        r.right += 1;
        r.bottom += 1;
    }
    bool handled = false;
    DoPaintCardBackground(canvas, row, handled, r);
    if (!handled) {
        // With coloured tabs the card takes the selected tab's colour, the same one
        // PaintTabBackground gives that tab, so no seam shows between them. Without a valid
        // selection the control's own colour is used.
        bool colored = useColoredTabs_ && tabIndex_ >= 0 && tabIndex_ < tabs_.Count();
        Fill(canvas, r, colored ? tabs_.Items(tabIndex_)->Color : GetColor());
    }
    if (showCardFrame_) {
        pathCommands_ = {pcFrameColor, 1, row};
        CardOutlinePath(row);
        ExecutePath(canvas);
    }
}

// ---- a tab's fill and content ------------------------------------------------------------------------------

void TQzCustomTabControl::PaintTabBackground(ui::TCanvas* canvas, int index, const TRect& r) {
    // Three colours are prepared: base for the selected tab, light and dark as the two ends of the
    // gradient on the others. Without gradients, light alone fills an unselected tab.
    bool handled = false;
    DoPaintTabBackground(canvas, index, handled, r);
    if (handled) return;
    const TQzTabData& tab = *tabs_.Items(index);
    TColor base, light, dark;
    if (useColoredTabs_) {
        base = tab.Color;
        light = LightenColor(base, 20);
        // A tab colour so pale that its lightened form can't be told from white gets the button
        // face colour as its dark end.
        dark = ColorsIndistinct(light, 0xFFFFFF) ? gdi::clBtnFace : DarkenColor(base, 40);
    } else {
        base = GetColor();
        light = tabColors_->GetUnselected();
        dark = tabColors_->GetShadow();
    }
    // Hot tracking changes light and dark but not base, so the selected tab keeps its fill when
    // the mouse is over it.
    if (hotTrack_ && hotTrackStyle_ == htsTab && index == hotTab_) {
        if (hotTrackColorSource_ == htcsTabColor) {
            dark = DarkenColor(dark, 30);
        } else if (hotTrackColorType_ == TQzTabHotTrackColorType::htctActual) {
            light = LightenColor(hotTrackColor_, 60);
            dark = hotTrackColor_;
        } else {
            dark = OppositeHueColor(hotTrackColor_, 140);
            light = LightenColor(dark, 60);
        }
    }
    // The selected tab stays flat even with gradients on, as it has to match the card it opens
    // into.
    if (index == tabIndex_) {
        Fill(canvas, r, base);
    } else if (useGradients_ && FullColorDisplay()) {
        switch (tabOrientation_) {
        case toTop:
            PaintGradientRect(*canvas, r, gdHorizontalEnd, light, dark, 1);
            break;
        case toLeft:
            PaintGradientRect(*canvas, r, gdVerticalEnd, light, dark, 1);
            break;
        // Bottom and right tabs swap the two colours, so their gradient mirrors that of top and
        // left tabs.
        case toBottom:
            PaintGradientRect(*canvas, r, gdHorizontalEnd, dark, light, 1);
            break;
        case toRight:
            PaintGradientRect(*canvas, r, gdVerticalEnd, dark, light, 1);
            break;
        }
    } else {
        Fill(canvas, r, light);
    }
}

// Finds the part of a tab that image, text and close button may use, clear of slants, cut corners
// and outline. Each style first trims the sides and then takes a little more off the outer edge,
// the one facing away from the card.
TRect TQzCustomTabControl::ContentRect(const TRect& tr) const {
    TRect r = tr;
    bool vertical = VerticalTabs();
    // The depth of the tab, measured from the card outwards; the slant's width depends on it.
    int h = vertical ? r.Width() : r.Height();
    int s = TabSlant(h);
    int c = cutCornerSize_;
    bool top = tabOrientation_ == toTop, bottom = tabOrientation_ == toBottom;
    bool left = tabOrientation_ == toLeft, right = tabOrientation_ == toRight;
    if (!vertical) {
        switch (tabStyle_) {
        // The slant takes its room at the right end. A top tab of 0,0,100,24 with s = 10 shrinks
        // to 1,1,99,23, loses 22 at the right, moves 3 to the right and loses 2 at the top:
        // 4,3,80,23.
        case tsSingleSlant:
            r = Inflate(r, -1, -1);
            r.right -= 2 * s + 2;
            r = Offset(r, 3, 0);
            if (top) r.top += 2;
            else r.bottom -= 2;
            if (bottom) r = Offset(r, 0, 1);
            break;
        // Both ends give way by s. The top tab of 0,0,100,24 with s = 10 ends up as 10,3,92,23.
        case tsDoubleSlant:
            r = Inflate(Inflate(r, 1, -1), -s, 0);
            r = Offset(r, 1, 0);
            if (top) r.top += 2;
            else r.bottom -= 2;
            if (bottom) r = Offset(r, 0, 1);
            break;
        case tsCutCorner:
            // Text along the tab avoids the cut corners sideways, text across it avoids them by
            // depth. For a top tab of 0,0,100,24 with c = 5 the results are 8,4,92,23 and
            // 4,9,96,23.
            if (HorizontalText()) {
                r = Inflate(r, -(c + 3), -1);
                if (top) r.top += 3;
                else r.bottom -= 3;
            } else {
                r = Inflate(r, -4, -1);
                if (top) r.top += c + 3;
                else r.bottom -= c + 3;
            }
            if (bottom) r = Offset(r, 0, 1);
            break;
        // The mirror image of the single slant: 0,0,100,24 with s = 10 gives 20,3,96,23 for a top
        // tab, against 4,3,80,23 there.
        case tsBackSlant:
            r = Inflate(r, -1, -1);
            r.left += 2 * s + 2;
            r = Offset(r, -3, 0);
            if (top) r.top += 2;
            else r.bottom -= 2;
            if (bottom) r = Offset(r, 0, -1);
            break;
        default:
            // Round and square tabs have no slant to avoid; the wider margin of 4 lies along the
            // text, the 2 across it.
            r = HorizontalText() ? Inflate(r, -4, -2) : Inflate(r, -2, -4);
            break;
        }
    } else {
        switch (tabStyle_) {
        case tsSingleSlant:
            r = Inflate(r, -1, -1);
            // On vertical tabs the end that was at the right lies at the top of a left tab and at
            // the bottom of a right tab, just as the captions run up on the left and down on the
            // right.
            if (left) {
                r.top += 2 * s + 2;
                r = Offset(r, 0, -2);
            } else {
                r.bottom -= 2 * s + 2;
                r = Offset(r, 0, 2);
            }
            r = Offset(r, 0, 1);
            if (left) r.left += 2;
            else r.right -= 2;
            if (right) r = Offset(r, 1, 0);
            break;
        case tsDoubleSlant:
            r = Inflate(Inflate(r, -1, 1), 0, -s);
            r.bottom += 2;
            r = Offset(r, 0, 1);
            if (left) r.left += 2;
            else r.right -= 2;
            if (right) r = Offset(r, 1, 0);
            break;
        case tsCutCorner:
            // The test is the reverse of the one for horizontal tabs, because here it is vertical
            // text that runs along the tab.
            if (!HorizontalText()) {
                r = Inflate(r, -1, -(c + 3));
                if (left) r.left += 5;
                else r.right -= 5;
            } else {
                r = Inflate(r, -1, -4);
                if (left) r.left += c + 5;
                else r.right -= c + 5;
            }
            if (right) r = Offset(r, 1, 0);
            break;
        case tsBackSlant:
            r = Inflate(r, -1, -1);
            if (left) {
                r.bottom -= 2 * s + 2;
                r = Offset(r, 0, 2);
            } else {
                r.top += 2 * s + 2;
                r = Offset(r, 0, -2);
            }
            r = Offset(r, 0, -1);
            if (left) r.left += 2;
            else r.right -= 2;
            if (right) r = Offset(r, 1, 0);
            break;
        default:
            r = HorizontalText() ? Inflate(r, -4, -2) : Inflate(r, -2, -4);
            break;
        }
    }
    // Keeps one pixel free on all sides for the focus rectangle. The room is reserved whether or
    // not the tab has the focus, so the content does not jump when the focus moves.
    if (showFocusRect_) r = Inflate(r, -1, -1);
    return r;
}

// Splits the content rectangle r between image, text (t) and close button. r itself stays whole,
// since the image strip and the button's place are both worked out from it.
void TQzCustomTabControl::DrawTabContent(ui::TCanvas* canvas, int index, const TRect& tabRect) {
    const TQzTabData& tab = *tabs_.Items(index);
    TRect r = ContentRect(tabRect);
    bool hasImage = images_ != nullptr && tab.ImageIndex != -1;
    int iw = hasImage ? images_->GetWidth() : 0, ih = hasImage ? images_->GetHeight() : 0;
    // No image, no margin: size and margin are all 0 then, so the text keeps the full rectangle.
    // With a 16 pixel image at the left and a margin of 4, t begins 20 pixels further right.
    int m = hasImage ? imageMargin_ : 0;
    bool selected = index == tabIndex_;
    bool standard = tabSequence_ == tsStandard;
    TRect t = r;
    switch (imagePosition_) {
    case ipLeft: t.left = r.left + iw + m; break;
    case ipTop: t.top = r.top + ih + m; break;
    case ipRight: t.right = r.right - iw - m; break;
    case ipBottom: t.bottom = r.bottom - ih - m; break;
    default: break;
    }
    // The button finds room on the selected tab if the text runs along the tab: horizontal text on
    // top and bottom tabs, vertical text on side tabs.
    bool closeApplies = showCloseButtonOnActiveTab_ && selected &&
                        ((HorizontalText() && !VerticalTabs()) || (!HorizontalText() && VerticalTabs()));
    if (closeApplies) {
        // Reserves 20 pixels at the end of the caption in standard sequence, at its start
        // otherwise. PlaceActiveClose picks the same ends and needs at most 15 pixels there, so a
        // change in one has to be made in the other.
        switch (tabOrientation_) {
        case toTop:
        case toBottom:
            if (standard) t.right -= 20;
            else t.left += 20;
            break;
        case toLeft:
            if (standard) t.top += 20;
            else t.bottom -= 20;
            break;
        case toRight:
            if (standard) t.bottom -= 20;
            else t.top += 20;
            break;
        }
    }
    if (hasImage) {
        TRect im = r;
        switch (imagePosition_) {
        case ipLeft: im.right = r.left + iw; break;
        case ipTop: im.bottom = r.top + ih; break;
        case ipRight: im.left = r.right - iw; break;
        case ipBottom: im.top = r.bottom - ih; break;
        default: break;
        }
        // The image gives way by the same 20 pixels, but just where it sits at the button's end of
        // the tab.
        if (closeApplies) {
            bool leftTabs = tabOrientation_ == toLeft, rightTabs = tabOrientation_ == toRight;
            if (imagePosition_ == ipLeft && !VerticalTabs() && !standard) im = Offset(im, 20, 0);
            else if (imagePosition_ == ipRight && !VerticalTabs() && standard) im = Offset(im, -20, 0);
            else if (imagePosition_ == ipTop && ((leftTabs && standard) || (rightTabs && !standard))) im = Offset(im, 0, 20);
            else if (imagePosition_ == ipBottom && ((leftTabs && !standard) || (rightTabs && standard))) im = Offset(im, 0, -20);
        }
        int x = im.left, y = im.top;
        if (imagePosition_ != ipStretch) {
            // The strip is as wide or as high as the image in one direction, so there the spare
            // room is 0 and the alignment has no effect. For ipLeft in a strip 20 high, a 16 high
            // image has spareH 4 and is centred 2 pixels down.
            int spareW = im.Width() - iw, spareH = im.Height() - ih;
            if (imageAlignment_ == TQzTabHAlign::haCenter) x += spareW / 2;
            else if (imageAlignment_ == TQzTabHAlign::haRight) x += spareW;
            if (imageAlignmentVertical_ == TQzTabVAlign::vaCenter) y += spareH / 2;
            else if (imageAlignmentVertical_ == TQzTabVAlign::vaBottom) y += spareH;
        }
        // Without a picture of its own for the disabled state, the normal one is drawn with the
        // tab's Enabled flag. If there is one, it is drawn with true, because it already shows the
        // state.
        if (tab.DisabledIndex == -1) images_->Draw(canvas->GetHandle(), x, y, tab.ImageIndex, tab.Enabled);
        else images_->Draw(canvas->GetHandle(), x, y, tab.Enabled ? tab.ImageIndex : tab.DisabledIndex, true);
    }

    // The text colour, and whether a bar is drawn.
    TColor color;
    bool handled = false;
    bool hotBar = false, highlightBar = false;
    // The order of the tests sets the precedence: a selected tab takes the selected colour even if
    // it is hot or disabled, and a disabled tab does not react to the mouse.
    if (tab.Enabled && hotTrack_ && index == hotTab_ && !selected) {
        // The assignment used as an argument stores the default colour before the call, so a
        // handler starts from a set value. If it does not claim the colour, the lines below choose
        // it anew.
        DoGetTextColor(index, tsHotTrack, handled, color = textColors_->GetSelected());
        if (!handled) {
            if (hotTrackStyle_ == htsText)
                color = hotTrackColorType_ == TQzTabHotTrackColorType::htctActual ? hotTrackColor_
                                                                                  : OppositeHueColor(hotTrackColor_, 140);
            else color = textColors_->GetSelected();
        }
        hotBar = hotTrackStyle_ == htsTabBar;
    } else if (selected) {
        DoGetTextColor(index, tsSelected, handled, color = textColors_->GetSelected());
        if (!handled) color = textColors_->GetSelected();
        // In the bar style the selected tab carries its bar all the time, the others just while
        // hot.
        highlightBar = hotTrack_ && hotTrackStyle_ == htsTabBar;
    } else if (tab.Enabled) {
        DoGetTextColor(index, tsUnselected, handled, color = textColors_->GetUnselected());
        if (!handled) color = textColors_->GetUnselected();
    } else {
        DoGetTextColor(index, tsDisabled, handled, color = textColors_->GetDisabled());
        if (!handled) color = textColors_->GetDisabled();
    }
    if (!tab.Caption.empty()) DrawCaption(canvas, index, t, color);
    // Passes r and not t, because t has already lost the button's 20 pixels.
    if (selected && activeCloseButton_ != nullptr && showCloseButtonOnActiveTab_) PlaceActiveClose(r, closeApplies);

    if (hotBar || highlightBar) {
        // The strip starts one pixel outside the tab, where the clip region set by DrawTab cuts it
        // off. For a top tab starting at y = 10 it fills rows 9 to 13, of which 10 to 13 lie on
        // the tab; for a bottom tab ending at 24, rows 21 to 23.
        TRect b = Inflate(ScreenTabRect(index), 1, 1);
        switch (tabOrientation_) {
        case toTop: b.bottom = b.top + 6; break;
        case toLeft: b.right = b.left + 6; break;
        case toBottom: b.top = b.bottom - 4; break;
        case toRight: b.left = b.right - 4; break;
        }
        TColor barColor;
        if (highlightBar) barColor = tabColors_->GetHighlightBar();
        else if (hotTrackColorSource_ == htcsTabColor) barColor = DarkenColor(tab.Color, 40);
        else if (hotTrackColorType_ == TQzTabHotTrackColorType::htctActual) barColor = hotTrackColor_;
        else barColor = OppositeHueColor(hotTrackColor_, 140);
        // A rectangle without pen: one pixel less to the right and bottom.
        Fill(canvas, {b.left, b.top, b.right - 1, b.bottom - 1}, barColor);
    }

    if (showFocusRect_ && selected && HandleAllocated() && Focused()) {
        // Grows the text rectangle by one pixel along the tab, into the room ContentRect has kept
        // free.
        TRect f = VerticalTabs() ? Inflate(t, 0, 1) : Inflate(t, 1, 0);
        if (!VerticalTabs()) f.bottom += 1;
        if (RoundOrSquare()) {
            switch (tabOrientation_) {
            case toTop: f.top += 1; break;
            case toLeft: f.left += 2; break;
            case toBottom: f.bottom -= 1; break;
            case toRight: f.right -= 2; break;
            }
        }
        canvas->GetBrush()->SetStyle(ui::bsSolid);
        canvas->GetBrush()->SetColor(gdi::clWhite);
        // GDI draws the focus rectangle by XOR, so a second call at the same place would erase it.
        // One call is right here because the tab's background has just been painted afresh.
        canvas->DrawFocusRect(f);
    }
}

// Puts the button at the end of the content rectangle that DrawTabContent has reserved, centred
// across the tab, in a large or a small size depending on the depth.
void TQzCustomTabControl::PlaceActiveClose(const TRect& c, bool applies) {
    if (!applies) {
        // An empty size takes the button out of sight without destroying it or changing its state.
        activeCloseButton_->SetBounds(c.left, c.top, 0, 0);
        return;
    }
    bool standard = tabSequence_ == tsStandard;
    int left, top, w, h;
    if (!VerticalTabs()) {
        int d = c.Height();
        bool big = d > 12;
        w = big ? 15 : 10;
        h = big ? 13 : 9;
        // For d = 20 the large button starts at 10 - 6 = 4 and covers 4 to 16; for d = 12 the
        // small one starts at 6 - 6 + 2 = 2 and covers 2 to 10. The test d < 13 is the exact
        // opposite of big.
        top = c.top + d / 2 - 6 + (d < 13 ? 2 : 0);
        left = standard ? c.right - w : c.left;
    } else {
        int d = c.Width();
        bool big = d > 14;
        w = big ? 15 : 10;
        h = big ? 13 : 9;
        left = c.left + d / 2 - (big ? 7 : 5);
        // True for left tabs in standard sequence and for right tabs in the other one, matching
        // the room cut from the text rectangle.
        bool atTop = (tabOrientation_ == toLeft) == standard;
        top = atTop ? c.top : c.bottom - h;
    }
    activeCloseButton_->SetBounds(left, top, w, h);
}

// Works in three steps: measure the caption and its lines, place the block across the text, then
// place every line along it and draw it in up to three parts. t is a copy and is narrowed on the
// way.
void TQzCustomTabControl::DrawCaption(ui::TCanvas* canvas, int index, TRect t, TColor color) {
    const TQzTabData& tab = *tabs_.Items(index);
    bool bold = index == tabIndex_ && boldCurrentTab_;
    bool horizontal = HorizontalText();
    bool rightTabs = tabOrientation_ == toRight;
    gdi::HDC dc = canvas->GetHandle();
    gdi::SIZE extent;
    std::vector<std::string> lines = SplitCaptionLines(tab.Caption);
    std::vector<gdi::SIZE> sizes;
    {
        // Measures with the same weight the drawing uses, since bold lines are wider. The font is
        // released at the end of the block, before the fonts of the single parts are selected.
        FontSelection font(*this, bold);
        extent = MeasureSelected(tab.Caption, horizontal);
        // For vertical text the sizes are used turned: cx is the thickness of a line and cy its
        // length.
        for (const std::string& line : lines) sizes.push_back(MeasureSelected(line, horizontal));
    }
    // The block across the text.
    if (horizontal) {
        // With a height of 21 and a text height of 16, spare is 5 and the block starts 2 pixels
        // down. Top alignment needs no change.
        int spare = t.Height() - extent.cy;
        if (textAlignmentVertical_ == TQzTabVAlign::vaCenter) {
            t.top += spare / 2;
            t.bottom -= spare / 2;
        } else if (textAlignmentVertical_ == TQzTabVAlign::vaBottom) {
            t.top = t.bottom - extent.cy;
        }
    } else {
        int spare = t.Width() - extent.cx;
        // Lines of right tabs are stacked from t.right leftwards, so left alignment has to pull
        // the right edge in. The others are stacked from t.left, so there it is right alignment
        // that moves an edge.
        if (rightTabs) {
            if (textAlignment_ == TQzTabHAlign::haLeft) t.right = t.left + extent.cx;
            else if (textAlignment_ == TQzTabHAlign::haCenter) {
                t.left += spare / 2;
                t.right -= spare / 2;
            }
        } else {
            if (textAlignment_ == TQzTabHAlign::haCenter) {
                t.left += spare / 2;
                t.right -= spare / 2;
            } else if (textAlignment_ == TQzTabHAlign::haRight) {
                t.left = t.right - extent.cx;
            }
        }
    }
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::SetTextColor(dc, gdi::ColorToRGB(color));
    int before = 0;  // heights (horizontal) or widths (vertical) of the lines above
    for (std::size_t k = 0; k < lines.size(); ++k) {
        gdi::SIZE s = sizes[k];
        int x, y;
        if (horizontal) {
            int spare = t.Width() - s.cx;
            x = t.left + (textAlignment_ == TQzTabHAlign::haLeft ? 0
                          : textAlignment_ == TQzTabHAlign::haCenter ? spare / 2
                                                                      : spare);
            y = t.top + before;
            before += s.cy;
        } else {
            int spare = t.Height() - s.cy;
            if (rightTabs) {
                x = t.right - before;
                y = t.top + (textAlignmentVertical_ == TQzTabVAlign::vaTop ? 0
                             : textAlignmentVertical_ == TQzTabVAlign::vaCenter ? spare / 2
                                                                                 : spare);
            } else {
                x = t.left + before;
                // This text runs upwards from y, so its start is measured from the bottom: top
                // alignment starts it spare pixels above t.bottom, which lets its end meet t.top.
                y = t.bottom - (textAlignmentVertical_ == TQzTabVAlign::vaTop ? spare
                                : textAlignmentVertical_ == TQzTabVAlign::vaCenter ? spare / 2
                                                                                    : 0);
            }
            before += s.cx;
        }
        // The parts of the line: before the accelerator, the accelerator (underlined), the rest.
        const std::string& line = lines[k];
        std::string parts[3];
        std::size_t at = line.find('&');
        // A '&' at the very end marks no character and is drawn as it is.
        if (at == std::string::npos || at + 1 == line.size()) {
            parts[0] = line;
        } else if (line[at + 1] == '&') {
            // A doubled '&' stands for one: "Save && Close" gives "Save &" and " Close", with
            // nothing underlined.
            parts[0] = line.substr(0, at + 1);
            parts[2] = line.substr(at + 2);
        } else {
            // The accelerator is one character (a whole UTF-8 sequence).
            std::size_t len = 1;
            // char may be signed, and then bytes from 0x80 up would compare as negative and miss
            // the tests for a lead byte.
            unsigned char lead = static_cast<unsigned char>(line[at + 1]);
            if (lead >= 0xF0) len = 4;
            else if (lead >= 0xE0) len = 3;
            else if (lead >= 0xC0) len = 2;
            parts[0] = line.substr(0, at);
            parts[1] = line.substr(at + 1, len);
            // The limit guards against a sequence cut short at the end of the line, where substr
            // would throw for a start beyond the size.
            parts[2] = line.substr(std::min(line.size(), at + 1 + len));
        }
        for (int p = 0; p < 3; ++p) {
            if (parts[p].empty()) continue;
            // Underlining belongs to the font, so the accelerator needs one of its own; "&File" is
            // drawn as "F" underlined and then "ile".
            gdi::HFONT font = MakeRotatedFont(bold, p == 1);
            gdi::HGDIOBJ old = gdi::SelectObject(dc, font);
            gdi::TextOut(dc, x, y, parts[p]);
            gdi::SIZE e{0, 0};
            if (!gdi::GetTextExtentPoint32(dc, parts[p], e)) e = {0, 0};
            // A font must not be deleted while it is selected into a DC, so the old one goes back
            // first.
            gdi::SelectObject(dc, old);
            gdi::DeleteObject(font);
            // The extent's cx is the length along the text even for a rotated font, which is why
            // it moves y on vertical captions: down on right tabs, up otherwise.
            if (horizontal) x += e.cx;
            else if (rightTabs) y += e.cx;
            else y -= e.cx;
        }
    }
    // Font, colour and background mode were set directly on the DC, past the canvas object.
    canvas->Refresh();
}

// ---- outlines -------------------------------------------------------------------------------------------

void TQzCustomTabControl::TabOutlinePath(int index) {
    // Adds the tab's shape as an open line: there is no segment from the last point back to the
    // first, as that side faces the card.
    std::vector<TPoint> points = TabShapePoints(index);
    std::size_t expected = 0;
    switch (tabStyle_) {
    case tsSingleSlant:
    case tsBackSlant: expected = softCorners_ ? 6 : 5; break;
    case tsDoubleSlant: expected = softCorners_ ? 6 : 4; break;
    case tsCutCorner: expected = 5; break;
    case tsRoundCorners: expected = 6; break;
    case tsSquareCorners: expected = 4; break;
    }
    // Checked before a point is added. The count must follow TabShapePoints: a new style or corner
    // form there needs its number in the switch above.
    if (points.size() != expected) throw EQzTabControlError("Incorrect number of points in tab shape");
    pathCommands_.push_back(pcFramePen);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The shape is given in tab coordinates; TabToScreen turns it to the side where the tabs
        // are, so this code serves all four orientations.
        TPoint p = TabToScreen(points[i]);
        pathCommands_.insert(pathCommands_.end(), {i == 0 ? pcMoveTo : pcLineTo, p.x, p.y});
    }
}

// Adds the frame of a card. Row 0 gets a gap where the selected tab opens into it; g1 and g2 are
// the gap's ends, and the frame stops at one and goes on from the other.
void TQzCustomTabControl::CardOutlinePath(int row) {
    TRect card = CardRect(row);
    TPoint c0{card.left, card.top}, c1{card.right, card.top}, c2{card.right, card.bottom}, c3{card.left, card.bottom};
    std::vector<int>& p = pathCommands_;
    auto pen = [&] { p.push_back(pcFramePen); };
    auto move = [&](TPoint q) { p.insert(p.end(), {pcMoveTo, q.x, q.y}); };
    auto line = [&](TPoint q) { p.insert(p.end(), {pcLineTo, q.x, q.y}); };
    auto shadow = [&] {
        if (tabsOnly_) return;
        // The frame keeps two pixels away from the right and bottom edges for this. With c2 at
        // 100,80 the frame runs at 98 and 78, the stronger shadow at 99 and 79 and the weaker one
        // at 100 and 80.
        move({c1.x - 1, c1.y + 1});
        p.insert(p.end(), {pcShadow30, c2.x - 1, c2.y - 1, pcShadow30, c3.x, c3.y - 1});
        move({c1.x - 1, c1.y});
        p.insert(p.end(), {pcShadow15, c1.x, c1.y, pcShadow15, c2.x, c2.y, pcShadow15, c3.x, c3.y, pcShadow15, c3.x,
                           c3.y - 1});
    };
    bool topShadow = tabOrientation_ == toTop && tabSequence_ == tsStandard && showShadow_;
    // Cards of outer rows, and a main card whose selected tab is missing or not fully visible, get
    // an outline without a gap.
    bool gap = row == 0 && tabIndex_ >= 0 && tabIndex_ < tabs_.Count() && TabFullyVisible(tabIndex_);
    if (!gap) {
        pen();
        move(c0);
        if (topShadow) {
            line({c1.x - 2, c1.y});
            line({c2.x - 2, c2.y - 2});
            line({c3.x, c3.y - 2});
            line(c0);
            shadow();
        } else {
            line(c1);
            if (showFullFrame_) {
                line(c2);
                line(c3);
                line(c0);
            }
        }
        return;
    }
    std::vector<TPoint> shape = TabShapePoints(tabIndex_);
    TPoint first = shape.front();
    // Shifted before the conversion to screen coordinates, so the step goes along the tab row on
    // every side.
    first.x += 1;
    TPoint g1 = TabToScreen(first), g2 = TabToScreen(shape.back());
    bool full = showFullFrame_;
    if (!RoundOrSquare()) {
        pen();
        switch (tabOrientation_) {
        case toTop:
            if (topShadow) {
                move(c0);
                line(g1);
                move(g2);
                line({c1.x - 2, c1.y});
                if (full) {
                    line({c2.x - 2, c2.y - 2});
                    line({c3.x, c3.y - 2});
                    // LineTo leaves out its last pixel; aiming one pixel beyond c0 paints the
                    // corner itself. The other end points one pixel further on work the same way.
                    line({c0.x, c0.y - 1});
                }
                shadow();
            } else if (full) {
                move(c0);
                line(g1);
                move(g2);
                line(c1);
                line(c2);
                line(c3);
                line(c0);
            } else {
                move(c0);
                line(g1);
                move(g2);
                line({c1.x + 1, c1.y});
            }
            break;
        case toBottom:
            if (full) {
                move(c0);
                line(c1);
                line(c2);
                // The bottom edge is drawn from right to left, so the gap is reached at g2 and
                // left at g1, the reverse of the top edge.
                line({g2.x - 1, g2.y});
                move({g1.x - 1, g2.y});
                line(c3);
                line(c0);
            } else {
                // Without the full frame, the edge of bottom, left and right tabs is drawn one
                // pixel outside the card rectangle.
                move({c2.x, c2.y + 1});
                line({g2.x - 1, g2.y + 1});
                move({g1.x - 1, g2.y + 1});
                line({c3.x - 1, c3.y + 1});
            }
            break;
        case toLeft:
            if (full) {
                move(c0);
                line(c1);
                line(c2);
                line(c3);
                line(g1);
                move(g2);
                line(c0);
            } else {
                move({c3.x - 1, c3.y});
                line({g1.x - 1, g1.y});
                move({g2.x - 1, g2.y});
                line({c0.x - 1, c0.y - 1});
            }
            break;
        case toRight:
            if (full) {
                move(c0);
                line(c1);
                line(g1);
                move(g2);
                line(c2);
                line(c3);
                line(c0);
            } else {
                move({c1.x + 1, c1.y});
                line({g1.x + 1, g1.y});
                move({g2.x + 1, g2.y});
                line({c2.x + 1, c2.y + 1});
            }
            break;
        }
        return;
    }
    // Round and square corners: the enlarged selected tab stands on the card's edge.
    switch (tabOrientation_) {
    case toTop:
        if (topShadow) {
            pen();
            move({c3.x, c3.y - 2});
            line(c0);
            line(g1);
            move(g2);
            line({c1.x - 2, c1.y});
            line({c2.x - 2, c2.y - 2});
            line({c3.x - 1, c3.y - 2});
            shadow();
            pen();
            // Paints the single pixel at g2: the line from g2 to itself is empty, and the next one
            // covers just its starting pixel.
            move(g2);
            line(g2);
            line({g2.x + 1, g2.y});
        } else if (full) {
            // The pen command may follow the move, as ExecutePath uses the pen colour when it
            // draws a line.
            move(c3);
            pen();
            line(c0);
            line(g1);
            move(g2);
            line(c1);
            line(c2);
            line({c3.x - 1, c3.y});
            move(g2);
            line(g2);
            line({g2.x + 1, g2.y});
        } else {
            pen();
            move(c0);
            line(g1);
            move(g2);
            line({c1.x + 1, c1.y});
            move(g2);
            line(g2);
            line({g2.x + 1, g2.y});
        }
        break;
    case toBottom:
        if (full) {
            move(c3);
            pen();
            line(c0);
            line(c1);
            line(c2);
            line(g2);
            move(g1);
            line(c3);
        } else {
            pen();
            move({c2.x, c2.y + 1});
            line({g2.x, g2.y + 1});
            move({g1.x, g2.y + 1});
            line({c3.x - 1, c3.y + 1});
        }
        break;
    case toLeft:
        if (full) {
            move(c3);
            pen();
            line(g1);
            move(g2);
            line(c0);
            line(c1);
            line(c2);
            line({c3.x - 1, c3.y});
        } else {
            move({c3.x - 1, c3.y});
            pen();
            line({g1.x - 1, g1.y});
            move({g2.x - 1, g2.y});
            line({c0.x - 1, c0.y});
        }
        break;
    case toRight:
        if (full) {
            move(c3);
            pen();
            line(c0);
            line({c1.x + 1, c1.y});
            // The line before ran one pixel past c1 to paint the corner, so the position is set
            // back before going down the right edge.
            move(c1);
            line({g1.x, g1.y + 1});
            move(g2);
            line(c2);
            line({c3.x - 1, c3.y});
        } else {
            pen();
            move({c1.x + 1, c1.y});
            line({g1.x + 1, g1.y + 1});
            move({g2.x + 1, g2.y});
            line({c2.x + 1, c2.y + 1});
        }
        break;
    }
}

// Runs the list twice: first to see whether shadow occurs, then to draw. pos is kept here because
// shadow lines are set pixel by pixel and need a starting point as well.
void TQzCustomTabControl::ExecutePath(ui::TCanvas* canvas) {
    TColor frame = FrameColor();
    TColor penColor = frame;
    // Shadow pixels darken the parent's image at their place.
    std::unique_ptr<ui::TBitmap> parentImage;
    for (std::size_t i = 0; i < pathCommands_.size();) {
        int code = pathCommands_[i];
        if (code == pcShadow30 || code == pcShadow15) {
            // The parent's picture is built just once per path, and not at all without shadow,
            // since painting the parent is costly. It has the control's size, so its pixels and
            // the canvas share coordinates.
            parentImage = std::make_unique<ui::TBitmap>();
            parentImage->SetSize(GetWidth(), GetHeight());
            Fill(parentImage->Canvas(), {0, 0, GetWidth(), GetHeight()}, backgroundColor_);
            if (GetParent() != nullptr) PaintParentBackground(*this, *parentImage->Canvas(), false);
            break;
        }
        // The step must match the operand counts of PathCode; a new command with another number of
        // operands would put both loops out of step.
        i += code <= pcNothing ? 1 : 3;
    }
    TPoint pos{0, 0};
    for (std::size_t i = 0; i < pathCommands_.size();) {
        int code = pathCommands_[i];
        if (code <= pcNothing) {
            if (code == pcFramePen) penColor = frame;
            ++i;
            continue;
        }
        TPoint q{pathCommands_[i + 1], pathCommands_[i + 2]};
        i += 3;
        switch (code) {
        case pcFrameColor:
            // The new frame colour reaches the lines with the next pcFramePen.
            frame = FrameColor();
            break;
        case pcMoveTo:
            canvas->MoveTo(q.x, q.y);
            pos = q;
            break;
        case pcLineTo:
            canvas->GetPen()->SetStyle(ui::psSolid);
            canvas->GetPen()->SetColor(penColor);
            // The last pixel of a line is left out, and the next line starts on it, so joined
            // lines leave no hole at the corner.
            canvas->MoveTo(pos.x, pos.y);
            canvas->LineTo(q.x, q.y);
            pos = q;
            break;
        case pcShadow30:
        case pcShadow15: {
            std::uint8_t strength = code == pcShadow30 ? 30 : 15;
            int dx = q.x > pos.x ? 1 : q.x < pos.x ? -1 : 0, dy = q.y > pos.y ? 1 : q.y < pos.y ? -1 : 0;
            TPoint p = pos;
            // Unlike LineTo, this covers both end points.
            for (;;) {
                // The shadow may reach past the bitmap's edge, where there is no pixel to read or
                // darken.
                if (p.x >= 0 && p.y >= 0 && p.x < GetWidth() && p.y < GetHeight()) {
                    TColor under = parentImage->Canvas()->GetPixel(p.x, p.y);
                    // Mixes with the parent's pixel and not with the canvas, so a pixel met twice
                    // does not darken twice; the last strength wins. A channel of 200 becomes
                    // about 176 at strength 30 and about 188 at 15.
                    canvas->SetPixel(p.x, p.y, MixColors(gdi::clBlack, under, strength));
                }
                if (p.x == q.x && p.y == q.y) break;
                // Shadow lines are horizontal or vertical.
                if (p.x != q.x) p.x += dx;
                else p.y += dy;
            }
            canvas->MoveTo(q.x, q.y);
            pos = q;
            break;
        }
        default:
            break;
        }
    }
}

}  // namespace kit
