// TQzBitBtn and TQzMenuButton: see bitbtn.h.
#include "kit/buttons/bitbtn.h"

#include <algorithm>
#include <array>
#include <optional>

#include "kit/graphics/colors.h"
#include "kit/services/system.h"
#include "kit/services/themes.h"
#include "platform/gdi/colors.h"
#include "platform/base/exceptions.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/actions/actions.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/resources.h"

namespace kit {

using namespace ui;
using namespace ui::win;

namespace {
// Rows are picked by the numeric value of TBitBtnKind, so their order must match the enum. A row
// holds the glyph resource, caption, Default flag, Cancel flag and ModalResult; the Yes row, for
// example, makes a default button that returns 6.
const std::array<BitBtnKindInfo, 11> kKinds{{
    {"", "", false, false, 0},
    {"QZCOMMON_OK", "OK", true, false, 1},
    {"QZCOMMON_CANCEL", "Cancel", false, true, 2},
    {"QZCOMMON_HELP", "&Help", false, false, 0},
    {"QZCOMMON_YES", "&Yes", true, false, 6},
    {"QZCOMMON_NO", "&No", false, true, 7},
    {"QZCOMMON_CLOSE", "&Close", false, false, 0},
    {"QZCOMMON_ABORT", "Abort", false, false, 3},
    {"QZCOMMON_RETRY", "&Retry", false, false, 4},
    {"QZCOMMON_IGNORE", "&Ignore", false, false, 5},
    {"QZCOMMON_ALL", "&All", false, false, 8},
}};

// The kinds' glyphs, loaded on first use and shared by every button (each copies its own).
const gdi::Surface& KindGlyph(TBitBtnKind kind) {
    // One slot for each row of kKinds. A filled slot is never emptied, so the returned reference
    // stays valid for later callers.
    static std::array<std::optional<gdi::Surface>, 11> cache;
    auto& slot = cache[std::size_t(kind)];
    if (!slot) {
        const std::string name = KindGlyphResource(kind);
        std::string_view bytes = LoadResource(name);  // EResNotFound when missing
        TBitmap bitmap;
        if (!bitmap.LoadFromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())))
            throw EResNotFound("Resource " + name + " is no picture");
        // The slot is filled last: if loading or decoding throws, it stays empty and the next call
        // tries again.
        slot = *bitmap.Pixels();
    }
    return *slot;
}

bool Loading(const TComponent& c) { return (c.ComponentState() & (csLoading | csReading)) != 0; }
TRect Moved(TRect r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
}  // namespace

// at() throws std::out_of_range for a value outside 0..10 instead of reading past the table.
const BitBtnKindInfo& KindInfo(TBitBtnKind kind) { return kKinds.at(std::size_t(kind)); }

// The row with resource QZCOMMON_OK gives "kit/resources/buttons/QZCOMMON_OK.png".
std::string KindGlyphResource(TBitBtnKind kind) {
    return std::string("kit/resources/buttons/") + KindInfo(kind).resource + ".png";
}

// ---- TQzBitBtn --------------------------------------------------------------------------------------------

TQzBitBtn::TQzBitBtn(TComponent* owner)
    : TQzButton(owner), glyph_(std::make_unique<TBitmap>()), imagesLink_(std::make_unique<TChangeLink>()) {
    glyph_->OnChange = TNotifyEvent::Of(this, &TQzBitBtn::GlyphChanged);
    imagesLink_->OnChange = TNotifyEvent::Of(this, &TQzBitBtn::ImagesChanged);
}

TQzBitBtn::~TQzBitBtn() {
    // The list must drop its pointer to the link before imagesLink_ is destroyed. Notification has
    // already cleared images_ if the list went first.
    if (images_ != nullptr) images_->UnRegisterChanges(imagesLink_.get());
}

void TQzBitBtn::Describe(ClassBuilder<TQzBitBtn>& c) {
    // Redeclared: stored only while Kind is bkCustom (the kind supplies them otherwise).
    c.Property("Cancel", &TQzBitBtn::GetCancel, &TQzBitBtn::SetCancel).Default(false).Stored(&TQzBitBtn::IsCustom);
    c.Property("Default", &TQzBitBtn::GetDefault, &TQzBitBtn::SetDefault).Default(false).Stored(&TQzBitBtn::IsCustom);
    c.Property("ModalResult", &TQzBitBtn::GetModalResult, &TQzBitBtn::SetModalResult)
        .Default(0)
        .Stored(&TQzBitBtn::IsCustom);
    // Caption has its own test: a button with a standard kind still writes a caption that differs
    // from the kind's.
    c.Property("Caption", &TQzBitBtn::GetCaption, &TQzBitBtn::SetCaption).Stored(&TQzBitBtn::IsCaptionStored);
    c.Property("NumGlyphs", &TQzBitBtn::GetNumGlyphs, &TQzBitBtn::SetNumGlyphs).Default(1).Stored(&TQzBitBtn::IsCustom);
    c.Property("Glyph", &TQzBitBtn::GetGlyph, &TQzBitBtn::SetGlyph).Stored(&TQzBitBtn::IsCustom);
    c.Property("DisabledIndex", &TQzBitBtn::GetDisabledIndex, &TQzBitBtn::SetDisabledIndex).Default(-1);
    c.Property("ImageIndex", &TQzBitBtn::GetImageIndex, &TQzBitBtn::SetImageIndex).Default(-1);
    c.Property("Images", &TQzBitBtn::GetImages, &TQzBitBtn::SetImages);
    c.Property("Kind", &TQzBitBtn::GetKind, &TQzBitBtn::SetKind).Enum(kBitBtnKindNames).Default(bkCustom);
    c.Property("Layout", &TQzBitBtn::GetLayout, &TQzBitBtn::SetLayout).Enum(kButtonLayoutNames).Default(blGlyphLeft);
    c.Property("Margin", &TQzBitBtn::GetMargin, &TQzBitBtn::SetMargin).Default(2);
    c.Property("Spacing", &TQzBitBtn::GetSpacing, &TQzBitBtn::SetSpacing).Default(4);
}

// The flag makes the next GetKind fall back to bkCustom. SetKind avoids this by assigning to
// glyph_ directly.
void TQzBitBtn::SetGlyph(TBitmap* v) {
    glyph_->Assign(v);
    glyphModified_ = true;
}

// Derives the cell count from the picture's shape, taking cells as square: 64x16 gives 4, while
// 80x16 gives 5, which is out of range and becomes 1. A width that is no multiple of the height,
// such as 20x16, leaves the count as it was. The zero test guards the division.
void TQzBitBtn::GlyphChanged(TObject*) {
    const int w = glyph_->GetWidth(), h = glyph_->GetHeight();
    if (h != 0 && w % h == 0) {
        const int n = w / h;
        numGlyphs_ = n >= 1 && n <= 4 ? n : 1;
    }
    Invalidate();
}

// The kind is checked when read, not when its parts change. If Default, Cancel or ModalResult no
// longer match the row, or the glyph was replaced, kind_ itself turns to bkCustom and stays so
// until SetKind. An OK button given ModalResult 2 thus reads as bkCustom; a changed caption alone
// does not do this.
TBitBtnKind TQzBitBtn::GetKind() const {
    if (kind_ != bkCustom) {
        const BitBtnKindInfo& k = KindInfo(kind_);
        if (GetDefault() != k.isDefault || GetCancel() != k.isCancel || GetModalResult() != k.modalResult ||
            glyphModified_)
            kind_ = bkCustom;
    }
    return kind_;
}

// Choosing bkCustom keeps the present caption, flags and glyph. Another kind overwrites them from
// its row, except for the caption case below.
void TQzBitBtn::SetKind(TBitBtnKind v) {
    if (v != bkCustom) {
        const BitBtnKindInfo& k = KindInfo(v);
        SetDefault(k.isDefault);
        SetCancel(k.isCancel);
        // A form being read keeps the caption it supplies.
        if (!(Loading(*this) && !GetCaption().empty())) SetCaption(k.caption);
        SetModalResult(k.modalResult);
        // The picture is copied through a local bitmap so that later edits of this button's glyph
        // cannot reach the shared cache.
        const gdi::Surface& picture = KindGlyph(v);
        TBitmap copy;
        copy.SetSize(picture.Width(), picture.Height());
        *copy.Pixels() = picture;
        glyph_->Assign(&copy);
        // Set after Assign, because GlyphChanged may work out another count from the picture's
        // shape.
        numGlyphs_ = 2;
        glyphModified_ = false;
    }
    // Written last: a GetKind call made while the setters above run is judged against the old kind
    // and cannot turn the new one into bkCustom.
    kind_ = v;
    Invalidate();
}

bool TQzBitBtn::IsCaptionStored() const {
    const TBitBtnKind kind = GetKind();
    return kind == bkCustom || GetCaption() != KindInfo(kind).caption;
}

void TQzBitBtn::SetLayout(TButtonLayout v) {
    if (layout_ == v) return;
    layout_ = v;
    Invalidate();
}

// Values below -1 are ignored without an error. A negative margin switches CaptionRect and
// PictureRect to centring picture and caption as a group when the picture is above or below.
void TQzBitBtn::SetMargin(int v) {
    if (v < -1 || margin_ == v) return;
    margin_ = v;
    Invalidate();
}

// Unlike SetMargin this throws on a bad value. PictureSize divides by the count and PaintGlyphCell
// picks cells 0..3 by it.
void TQzBitBtn::SetNumGlyphs(int v) {
    if (v < 1 || v > 4) throw plat::ERangeError("NumGlyphs must lie in 1..4");
    if (numGlyphs_ == v) return;
    numGlyphs_ = v;
    Invalidate();
}

void TQzBitBtn::SetSpacing(int v) {
    if (spacing_ == v) return;
    spacing_ = v;
    Invalidate();
}

void TQzBitBtn::SetImageIndex(int v) {
    if (imageIndex_ == v) return;
    imageIndex_ = v;
    Invalidate();
}

void TQzBitBtn::SetDisabledIndex(int v) {
    if (disabledIndex_ == v) return;
    disabledIndex_ = v;
    Invalidate();
}

void TQzBitBtn::SetImages(TCustomImageList* v) {
    if (ui::SwapImageList(images_, v, *imagesLink_, *this)) Invalidate();
}

void TQzBitBtn::Notification(TComponent* component, TOperation operation) {
    TQzButton::Notification(component, operation);
    // A list freed elsewhere must be forgotten here, or painting and the destructor would use a
    // dead pointer.
    if (operation == opRemove && component == images_) {
        images_ = nullptr;
        Invalidate();
    }
}

void TQzBitBtn::ActionChange(TObject* sender, bool checkDefaults) {
    TQzButton::ActionChange(sender, checkDefaults);
    // With checkDefaults set, an ImageIndex already chosen for the button wins over the action's;
    // without it the action's index replaces it.
    if (auto* action = dynamic_cast<TCustomAction*>(sender))
        if (!checkDefaults || imageIndex_ == -1) SetImageIndex(action->GetImageIndex());
}

void TQzBitBtn::ChangeScale(int m, int d) {
    TQzButton::ChangeScale(m, d);
    if (d == 0) return;
    // Scales by m/d and rounds halves away from zero: a margin of 2 at 120/96 gives (240 + 48) /
    // 96 = 3. The sign test makes negative values round the same way.
    margin_ = int((std::int64_t(margin_) * m + (margin_ * m >= 0 ? d / 2 : -d / 2)) / d);
    spacing_ = int((std::int64_t(spacing_) * m + (spacing_ * m >= 0 ? d / 2 : -d / 2)) / d);
}

// ---- layout -----------------------------------------------------------------------------------------------

gdi::SIZE TQzBitBtn::PictureSize() const {
    if (HasListImage()) return {images_->GetWidth(), images_->GetHeight()};
    // A glyph holds its cells side by side, so one cell is the width over the count: 32x16 with
    // two cells gives 16x16.
    return {glyph_->GetWidth() / std::max(numGlyphs_, 1), glyph_->GetHeight()};
}

// Right-to-left reading mirrors only blGlyphLeft; the other layouts stay where they were set.
TButtonLayout TQzBitBtn::EffectiveLayout() const {
    return GetBiDiMode() == bdRightToLeft && layout_ == blGlyphLeft ? blGlyphRight : layout_;
}

// Measures the wrapped caption without drawing it: DT_CALCRECT makes DrawText write the needed
// size into calc, hence the copy of r. A narrower r can give more lines and a greater height.
int TQzBitBtn::CaptionHeight(const TRect& r) {
    TRect calc = r;
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, GetFont()->Handle());
    gdi::DrawText(dc, GetCaption(), -1, calc,
                  gdi::DT_CALCRECT | gdi::DT_EXPANDTABS | gdi::DT_WORDBREAK | gdi::DT_VCENTER | gdi::DT_CENTER);
    // The font must be selected out before the memory DC is deleted.
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
    return calc.Height();
}

// Takes the picture's share off the base rectangle. It must keep to the same arithmetic as
// PictureRect, or caption and picture drift apart.
TRect TQzBitBtn::CaptionRect() {
    TRect r = TQzButton::CaptionRect();
    if (!HasListImage() && glyph_->Empty()) return r;
    const gdi::SIZE p = PictureSize();
    const TButtonLayout layout = EffectiveLayout();
    // With margin 2, a 16 pixel wide picture and spacing 4, a left picture moves the caption's
    // left edge in by 22.
    if (margin_ >= 0) {
        switch (layout) {
            case blGlyphLeft: r.left += margin_ + p.cx + spacing_; break;
            case blGlyphRight: r.right -= margin_ + p.cx + spacing_; break;
            case blGlyphTop: r.top += margin_ + p.cy + spacing_; break;
            case blGlyphBottom: r.bottom -= margin_ + p.cy + spacing_; break;
        }
        return r;
    }
    // The height is measured before r is narrowed, as PictureRect does, so both get the same t. In
    // a button 60 high with picture 16, caption 13 and spacing 4, g is (60 - 33) / 2 = 13.
    const int t = CaptionHeight(r);
    const int g = (GetHeight() - (p.cy + t + spacing_)) / 2;
    switch (layout) {
        case blGlyphLeft: r.left += margin_ + p.cx + spacing_; break;
        case blGlyphRight: r.right -= margin_ + p.cx + spacing_; break;
        case blGlyphTop:
            r.top += g + p.cy;
            r.bottom = r.top + t;
            break;
        case blGlyphBottom:
            r.top += g;
            r.bottom = r.top + t;
            break;
    }
    return r;
}

// Finds the place of one cell: first the edge given by the layout, then centring on the other
// axis, then the exact cell size.
TRect TQzBitBtn::PictureRect() {
    TRect r = TQzButton::CaptionRect();
    const bool themes = UseThemes();
    // This offset and the one at the end belong together. For an edge taken from r they add up to
    // one pixel right with themes and to nothing without.
    if (pressed_) r = themes ? Moved(r, -1, 0) : Moved(r, -1, -1);
    const gdi::SIZE p = PictureSize();
    const TButtonLayout layout = EffectiveLayout();
    if (margin_ >= 0) {
        switch (layout) {
            case blGlyphLeft: r.left += margin_; break;
            case blGlyphRight: r.left = r.right - margin_ - p.cx; break;
            case blGlyphTop: r.top += margin_; break;
            case blGlyphBottom: r.top = r.bottom - margin_ - p.cy; break;
        }
    } else {
        // The base class's rectangle is named explicitly because the virtual CaptionRect has
        // already given up room for the picture.
        const int t = CaptionHeight(TQzButton::CaptionRect());
        const int g = (GetHeight() - (p.cy + t + spacing_)) / 2;
        switch (layout) {
            case blGlyphLeft: break;
            case blGlyphRight: r.left = r.right - p.cx; break;
            case blGlyphTop: r.top = g; break;
            // The picture starts at r.top + g + t, just where CaptionRect ends the caption.
            case blGlyphBottom: r.top += t + g; break;
        }
    }
    // The added 1 rounds an odd gap up: a picture 16 high in 25 pixels gets (9 + 1) / 2 = 5 above
    // it.
    if (layout == blGlyphLeft || layout == blGlyphRight) r.top += (r.bottom - r.top - p.cy + 1) / 2;
    else r.left += (r.right - r.left - p.cx + 1) / 2;
    // The far edges are rebuilt from the cell size, so PaintGlyphCell copies the background
    // without scaling.
    r.right = r.left + p.cx;
    r.bottom = r.top + p.cy;
    if (pressed_) r = themes ? Moved(r, 2, 0) : Moved(r, 1, 1);
    return r;
}

// ---- painting -----------------------------------------------------------------------------------------------

void TQzBitBtn::PaintContent(TCanvas& canvas) {
    TQzButton::PaintContent(canvas);
    const TRect r = PictureRect();
    // GetKind is asked rather than kind_, so a button whose parts were changed already counts as
    // custom. A standard kind shows its glyph even when an image list is set.
    if (GetKind() == bkCustom && HasListImage()) PaintImage(canvas, r);
    else if (!glyph_->Empty()) PaintGlyphCell(canvas, r);
}

void TQzBitBtn::PaintImage(TCanvas& canvas, const TRect& r) {
    if (images_ == nullptr) return;
    // Without a DisabledIndex one image serves both states and Draw is told whether the button is
    // enabled. With one, the disabled state has its own picture, drawn as if enabled; index -1
    // draws nothing.
    if (disabledIndex_ == -1) {
        if (imageIndex_ != -1) images_->Draw(&canvas, r.left, r.top, imageIndex_, GetEnabled());
    } else {
        const int index = GetEnabled() ? imageIndex_ : disabledIndex_;
        if (index != -1) images_->Draw(&canvas, r.left, r.top, index, true);
    }
}

void TQzBitBtn::PaintGlyphCell(TCanvas& canvas, const TRect& r) {
    const gdi::SIZE p = PictureSize();
    if (p.cx <= 0 || p.cy <= 0) return;
    int index = 0;
    // The order decides when several states hold: a grouped button that is down comes before
    // pressed, and pressed before disabled. A state without its own cell falls through, so with
    // two cells a pressed, enabled button keeps cell 0.
    if (numGlyphs_ == 4 && GetGroupIndex() != 0 && GetDown()) index = 3;
    else if (numGlyphs_ >= 3 && pressed_) index = 2;
    else if (numGlyphs_ >= 2 && !GetEnabled()) index = 1;
    // What lies under the picture is copied out, the cell laid over it without the glyph's transparent
    // colour, and the result drawn at the picture's place.
    TBitmap under;
    under.SetSize(p.cx, p.cy);
    under.Canvas()->CopyRect({0, 0, p.cx, p.cy}, &canvas, r);
    StretchBitmapTransparent(*under.Canvas(), *glyph_, {0, 0, p.cx, p.cy}, glyph_->GetTransparentColor(),
                             {index * p.cx, 0, (index + 1) * p.cx, p.cy});
    canvas.Draw(r.left, r.top, &under);
}

// ---- TQzMenuButton --------------------------------------------------------------------------------------------

TQzMenuButton::TQzMenuButton(TComponent* owner) : TQzBitBtn(owner) {
    controlStyle_.Exclude(csDoubleClicks);
    SetDragMode(dmManual);
    SetWidth(110);
}

TQzMenuButton::~TQzMenuButton() = default;

void TQzMenuButton::Describe(ClassBuilder<TQzMenuButton>& c) {
    // The default must equal the width set in the constructor, since a width equal to it need not
    // be stored.
    c.Property("Width", &TQzMenuButton::GetWidth, &TQzMenuButton::SetWidth)
        .Default(110)
        .Stored(&TQzMenuButton::IsSizeStored);
    c.Property("DropDownMenu", &TQzMenuButton::GetDropDownMenu, &TQzMenuButton::SetDropDownMenu);
    c.Property("ShowArrow", &TQzMenuButton::GetShowArrow, &TQzMenuButton::SetShowArrow).Default(true);
    c.Event("OnDropDown", &TQzMenuButton::OnDropDown);
    c.Message(WM_KEYDOWN, &TQzMenuButton::WMKeyDown);
}

void TQzMenuButton::SetDropDownMenu(TPopupMenu* v) {
    if (dropDownMenu_ == v) return;
    if (dropDownMenu_ != nullptr) dropDownMenu_->RemoveFreeNotification(this);
    dropDownMenu_ = v;
    // The menu may belong to another owner, so the button asks to hear of its destruction;
    // Notification then clears the pointer.
    if (v != nullptr) v->FreeNotification(this);
}

void TQzMenuButton::SetShowArrow(bool v) {
    if (showArrow_ == v) return;
    showArrow_ = v;
    Invalidate();
}

void TQzMenuButton::Notification(TComponent* component, TOperation operation) {
    TQzBitBtn::Notification(component, operation);
    if (operation == opRemove && component == dropDownMenu_) dropDownMenu_ = nullptr;
}

// Keeps a strip of 14 pixels free for the arrow, on the left in right-to-left reading.
TRect TQzMenuButton::CaptionRect() {
    TRect r = TQzBitBtn::CaptionRect();
    if (showArrow_) {
        if (GetBiDiMode() == bdRightToLeft) r.left += 14;
        else r.right -= 14;
    }
    return r;
}

// The base places the picture without knowing of the arrow strip. A picture at the right moves by
// the full 14 pixels, a centred one by 7, half the width lost.
TRect TQzMenuButton::PictureRect() {
    TRect r = TQzBitBtn::PictureRect();
    if (!showArrow_) return r;
    const TButtonLayout layout = EffectiveLayout();
    if (layout == blGlyphRight) r = Moved(r, -14, 0);
    else if (layout == blGlyphTop || layout == blGlyphBottom) r = Moved(r, -7, 0);
    return r;
}

void TQzMenuButton::Paint() {
    TQzBitBtn::Paint();
    if (!showArrow_) return;
    TCanvas& canvas = *Canvas();
    const TRect client = GetClientRect();
    const TColor color = GetEnabled() ? gdi::clWindowText : gdi::clBtnShadow;
    // x and y are the arrow's lower tip. In a client area of 110x25, read left to right, the
    // points are (98, 14), (95, 11) and (101, 11).
    int x = GetBiDiMode() == bdRightToLeft ? 8 : client.right - 12;
    int y = client.Height() / 2 + client.top + 2;
    if (pressed_) {
        ++x;
        ++y;
    }
    canvas.GetPen()->SetColor(color);
    canvas.GetBrush()->SetStyle(bsSolid);
    canvas.GetBrush()->SetColor(color);
    canvas.Polygon({{x, y}, {x - 3, y - 3}, {x + 3, y - 3}});
}

void TQzMenuButton::DoDropDown() {
    if (OnDropDown) OnDropDown(dropDownMenu_);
}

void TQzMenuButton::DropMenu() {
    if (dropDownMenu_ == nullptr) return;
    // The handler runs before the menu is measured, so items it adds count towards the width.
    DoDropDown();
    if (dropDownMenu_ == nullptr) return;  // the handler may have taken it away
    TPoint p = ClientToScreen({GetBiDiMode() == bdRightToLeft ? GetWidth() : 0, GetHeight()});
    // The menu's width: its widest caption in the menu font, plus room for check marks and sub-menu arrows.
    int widest = 0;
    {
        gdi::HDC dc = gdi::CreateCompatibleDC(0);
        gdi::HGDIOBJ old = gdi::SelectObject(dc, Screen().MenuFont()->Handle());
        TMenuItem* items = dropDownMenu_->Items();
        for (int i = 0; i < items->Count(); ++i) {
            gdi::SIZE size{};
            // Accelerator marks are stripped because they take no room when drawn.
            gdi::GetTextExtentPoint32(dc, StripAccelChars(items->Items(i)->GetCaption()), size);
            widest = std::max(widest, int(size.cx));
        }
        gdi::SelectObject(dc, old);
        gdi::DeleteDC(dc);
    }
    // Used only to place the menu. With a widest caption of 100 it is 156; a button 110 wide at x
    // 1800 on a work area ending at 1920 would overrun, so the menu moves to 1754 and ends at
    // 1910.
    const int menuWidth = widest + 56;
    int right;
    if (auto monitor = FindMonitorAt(p)) right = MonitorWorkRect(*monitor).right;
    else right = GetParent() != nullptr ? WorkAreaWidthFor(*GetParent()) : WorkAreaWidthFor(*this);
    // Near the right edge the menu ends at the button's right edge.
    if (p.x + menuWidth > right) p.x += GetWidth() - menuWidth;
    dropDownMenu_->PopupComponent = this;
    // A press on the button while its menu is up only closes the menu.
    const TPoint tl = ClientToScreen({0, 0});
    dropDownMenu_->DropDown(p.x, p.y, {tl.x, tl.y, tl.x + GetWidth(), tl.y + GetHeight()});
}

void TQzMenuButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TQzCustomButton::MouseDown(button, shift, x, y);
    // The shift state must be the left button alone: with Ctrl or Shift held, the press stays an
    // ordinary one.
    if (dropDownMenu_ == nullptr || !(shift == TShiftState{ssLeft})) return;
    const std::uint32_t now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps past zero. A lastDropTick_ of
    // 0 means there is no recent drop to compare with.
    if (lastDropTick_ != 0 && now - lastDropTick_ < 100) {
        // The press that closed the menu comes back to the button: it must not open it again.
        skipNextClick_ = true;
        // Cleared so that the next press opens the menu again however soon it comes.
        lastDropTick_ = 0;
        ReleaseCapture();
    } else {
        DropMenu();
        skipNextClick_ = true;
        // Taken after DropMenu returns, so time spent inside it does not count towards the 100 ms.
        lastDropTick_ = GetTickCount();
    }
    // The press ends here; its click is swallowed by the skip flag.
    TQzCustomButton::MouseUp(mbLeft, shift, x, y);
}

void TQzMenuButton::Click() {
    // The flag covers one click and is cleared at once, so the next one works normally.
    if (skipNextClick_) {
        skipNextClick_ = false;
        return;
    }
    if (dropDownMenu_ == nullptr || EnterWithoutDropDown()) {
        TQzBitBtn::Click();
        return;
    }
    // A click by the keyboard drops the menu as a press would (a press made in code: no capture).
    MouseDown(mbLeft, TShiftState{ssLeft}, 0, 0);
}

void TQzMenuButton::WMKeyDown(TMessage& m) {
    // F4 goes straight to DropMenu and leaves the tick and the skip flag alone. The key is still
    // passed on afterwards.
    if (m.WParam == VK_F4) DropMenu();
    Inherited(m);
}

void TQzMenuButton::WndProc(TMessage& m) {
    // TrackMouseEvent reports one leave per request, so tracking is asked for again on the first
    // move after each leave. If the request fails, tracked_ stays false and the next move retries.
    // HandleAllocated keeps a mere message from creating the window.
    if (m.Msg == WM_MOUSEMOVE && !tracked_ && HandleAllocated()) {
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = Handle();
        tracked_ = TrackMouseEvent(tme);
    } else if (m.Msg == WM_MOUSELEAVE) {
        tracked_ = false;
        Perform(CM_MOUSELEAVE);
    }
    TQzBitBtn::WndProc(m);
}

}  // namespace kit
