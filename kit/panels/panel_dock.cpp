// The panel's dock manager (declared in panel.h).
#include "kit/graphics/frames.h"
#include "kit/panels/panel.h"
#include "kit/services/system.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/gdi.h"
#include "platform/win/messages.h"

namespace kit {

namespace {
// Lays a caption bar beside each dock client of a panel and paints it. AdjustDockRect cuts the
// bar's strip from the client's rectangle, and PaintDockFrame fills that strip, so both must
// choose the side by the same test of the panel's Align and use the same kGrabberSize. SiteMessage
// invalidates the panel so that the bars are painted again with current focus colours.
constexpr int kGrabberSize = 14;
}

TQzPanelDockManager::TQzPanelDockManager(TQzCustomPanel* panel)
    : TDockTree(panel), panel_(panel), captionFont_(std::make_unique<ui::TFont>()) {
    grabberSize_ = kGrabberSize;
    captionFont_->SetName("Verdana");
    captionFont_->SetSize(8);
}

TQzPanelDockManager::~TQzPanelDockManager() = default;

void TQzPanelDockManager::SiteMessage(ui::TMessage& m) {
    if (m.Msg == ui::win::WM_COMMAND || m.Msg == ui::win::WM_MOUSEACTIVATE) panel_->Invalidate();
}

void TQzPanelDockManager::AdjustDockRect(ui::TControl*, TRect& rect) {
    // The strip is taken whether or not ShowDockClientCaptions is on. With Align alTop, a rect of
    // 0,0,200,100 becomes 14,0,200,100; with alLeft it becomes 0,14,200,100.
    if (panel_->GetAlign() == ui::alTop || panel_->GetAlign() == ui::alBottom) rect.left += kGrabberSize;
    else rect.top += kGrabberSize;
}

void TQzPanelDockManager::PaintDockFrame(ui::TCanvas* canvas, ui::TControl* control, const TRect& rect) {
    // With the captions off, the base dock tree draws its own grabber in the same strip.
    if (!panel_->GetShowDockClientCaptions()) {
        TDockTree::PaintDockFrame(canvas, control, rect);
        return;
    }
    const std::string caption = control->GetCaption();
    canvas->GetFont()->Assign(captionFont_.get());
    // A window control's bar shows whether it has the focus; any other control's looks active.
    auto* win = dynamic_cast<ui::TWinControl*>(control);
    const bool active = win == nullptr || win->Focused();
    canvas->GetBrush()->SetColor(active ? gdi::clActiveCaption : gdi::clInactiveCaption);
    canvas->GetFont()->SetColor(active ? gdi::clCaptionText : gdi::clInactiveCaptionText);
    const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    // Read after the font colour is set, so the close cross matches the caption's active or
    // inactive colour.
    const TColor glyph = canvas->GetFont()->GetColor();
    if (panel_->GetAlign() != ui::alTop && panel_->GetAlign() != ui::alBottom) {
        const gdi::RECT bar{L, T, R, T + kGrabberSize};
        canvas->TextRect(bar, L + 2, T, caption);
        PaintCloseCross(*canvas, {R - 15, T + 1, R - 2, T + 12}, glyph);
        return;
    }
    const gdi::RECT bar{L, T, L + kGrabberSize, B};
    canvas->FillRect(bar);
    // The caption runs upward along the bar, its baseline near the bar's right edge.
    gdi::HFONT rotated = CreateRotatedFont(*captionFont_, 90);
    gdi::HDC dc = canvas->GetHandle();
    // The rotated font must be out of the device context before DeleteObject, so the old font is
    // kept and selected back first.
    gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, rotated);
    gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clCaptionText));
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    // The canvas shares this device context, so the previous alignment is restored once the text
    // is out.
    const unsigned oldAlign = gdi::SetTextAlign(dc, gdi::TA_BASELINE);
    gdi::ExtTextOut(dc, bar.right - 2, bar.bottom - 3, gdi::ETO_CLIPPED, &bar, caption);
    gdi::SetTextAlign(dc, oldAlign);
    gdi::SelectObject(dc, oldFont);
    gdi::DeleteObject(rotated);
    PaintCloseCross(*canvas, {L + 1, T + 1, L + 12, T + 12}, glyph);
}

}  // namespace kit
