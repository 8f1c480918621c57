// TScrollBar: see scroll_bar.h.
#include "platform/ui/stdctrls/scroll_bar.h"


namespace ui {

using namespace ui::win;

namespace {
// Wraps a native scroll bar whose range, position and page size live in the control's own fields
// and are copied to the window by UpdateBar. Without a window that copy is skipped, and CreateWnd
// makes up for it. A user's scroll reaches CNScroll, which works out a position, lets Scroll alter
// it and hands it to SetPosition; SetParams then clamps and stores it, updates the window and
// calls Change if it moved.
const std::vector<std::string> kKindNames{"sbHorizontal", "sbVertical"};
}

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 121, 17);
    SetDefaultTabStop(true);
    controlStyle_ = TControlStyle{csFramed, csDoubleClicks, csOpaque};
}

void TScrollBar::Describe(ClassBuilder<TScrollBar>& c) {
    c.Property("Kind", &TScrollBar::GetKind, &TScrollBar::SetKind).Enum(kKindNames).Default(sbHorizontal);
    c.Property("LargeChange", &TScrollBar::GetLargeChange, &TScrollBar::SetLargeChange).Default(1);
    c.Property("Max", &TScrollBar::GetMax, &TScrollBar::SetMax).Default(100);
    c.Property("Min", &TScrollBar::GetMin, &TScrollBar::SetMin).Default(0);
    c.Property("PageSize", &TScrollBar::GetPageSize, &TScrollBar::SetPageSize).Default(0);
    c.Property("Position", &TScrollBar::GetPosition, &TScrollBar::SetPosition).Default(0);
    c.Property("SmallChange", &TScrollBar::GetSmallChange, &TScrollBar::SetSmallChange).Default(1);
    c.Event("OnChange", &TScrollBar::OnChange);
    c.Event("OnScroll", &TScrollBar::OnScroll);
    c.Message(CN_HSCROLL, &TScrollBar::CNScroll);
    c.Message(CN_VSCROLL, &TScrollBar::CNScroll);
}

void TScrollBar::SetKind(TScrollBarKind v) {
    if (kind_ == v) return;
    kind_ = v;
    // The new orientation keeps the bar's length: width and height trade places (not while read).
    if (!(ComponentState() & (csLoading | csReading))) SetBounds(GetLeft(), GetTop(), GetHeight(), GetWidth());
    // The orientation is a window style chosen in CreateParams from kind_, so an existing window
    // has to be rebuilt to take it.
    if (HandleAllocated()) RecreateWnd();
}

void TScrollBar::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    p.nativeClass = "SCROLLBAR";
    p.style |= kind_ == sbVertical ? SBS_VERT : SBS_HORZ;
}

void TScrollBar::CreateWnd() {
    TWinControl::CreateWnd();
    UpdateBar();
}

void TScrollBar::UpdateBar() {
    if (!HandleAllocated()) return;
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = min_;
    si.nMax = max_;
    si.nPage = UINT(pageSize_);
    si.nPos = position_;
    SetScrollInfo(Handle(), SB_CTL, si, true);
}

void TScrollBar::SetParams(int position, int min, int max) {
    // Checked before any field is written, so a rejected call leaves the old range and position in
    // place.
    if (max < min || max < pageSize_) throw EInvalidOperation("Scrollbar property out of range");
    if (position < min) position = min;
    if (position > max) position = max;
    bool changed = position != position_;
    min_ = min;
    max_ = max;
    position_ = position;
    UpdateBar();
    // Runs last, so an OnChange handler already reads the new range and position.
    if (changed) Change();
}

void TScrollBar::SetPageSize(int v) {
    if (pageSize_ == v) return;
    if (v < 0 || v > max_) throw EInvalidOperation("Scrollbar property out of range");
    pageSize_ = v;
    UpdateBar();
}

void TScrollBar::Change() {
    if (OnChange) OnChange(this);
}

void TScrollBar::Scroll(TScrollCode code, int& scrollPos) {
    if (OnScroll) OnScroll(this, code, scrollPos);
}

void TScrollBar::CNScroll(TMessage& m) {
    // The cast relies on TScrollCode keeping the order of the native SB_ codes, from SB_LINEUP as
    // 0 to SB_ENDSCROLL as 8.
    auto code = TScrollCode(LOWORD(m.WParam));
    int pos = position_;
    switch (code) {
        case scLineUp: pos -= smallChange_; break;
        case scLineDown: pos += smallChange_; break;
        case scPageUp: pos -= largeChange_; break;
        case scPageDown: pos += largeChange_; break;
        case scPosition:
        case scTrack: {
            // The full 32-bit position of the thumb.
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(Handle(), SB_CTL, si);
            pos = si.nTrackPos;
            break;
        }
        case scTop: pos = min_; break;
        case scBottom: pos = max_; break;
        case scEndScroll: break;
    }
    // With Max 100, position 95 and LargeChange 10, a page down gives 105, which becomes 100
    // before OnScroll sees it.
    if (pos < min_) pos = min_;
    if (pos > max_) pos = max_;
    Scroll(code, pos);
    // OnScroll may have changed pos, so SetParams clamps it again; on scEndScroll an untouched pos
    // equals position_ and Change is not called.
    SetPosition(pos);
}

}  // namespace ui
