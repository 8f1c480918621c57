// The panel, group box and spacer on a form shown on NullHost (fixed-metric fonts), probed at the pixels
// their drawing rules fix, with expected colours from the kit's colour functions and the band rule.
#include "kit/panels/groupbox.h"
#include "kit/panels/panel.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/graphics/colors.h"
#include "kit/kit.h"
#include "kit/services/themes.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/ui/test_support/app_harness.h"
#include "tools/testsupport/testsupport.h"

namespace kit {
namespace {

using gdi::ColorToRGB;
using gdi::RGB;

// Exposes the protected painting for recording-DC tests.
class PaintablePanel : public TQzPanel {
    KV_OBJECT(PaintablePanel, TQzPanel)
public:
    using TQzPanel::TQzPanel;
    void PaintNow() { Paint(); }
};

// A graphic control filled with one colour.
class Swatch : public ui::TGraphicControl {
    KV_OBJECT(Swatch, ui::TGraphicControl)
public:
    using ui::TGraphicControl::TGraphicControl;
    TColor colour = gdi::clLime;

protected:
    void Paint() override {
        Canvas()->GetBrush()->SetColor(colour);
        Canvas()->FillRect({0, 0, GetWidth(), GetHeight()});
    }
};

class KitPanel : public ::testing::Test {
protected:
    KitPanel() {
        RegisterKitClasses();
        form = ui::NewComponent<ui::TForm>(&ui::Application());
        form->SetBorderStyle(ui::bsNone);
        form->SetBounds(100, 100, 300, 200);
        form->Show();
        h.Drain();
    }
    template <class T> T* Add(ui::TWinControl* parent, int x, int y, int w, int ht) {
        T* c = ui::NewComponent<T>(form);
        c->SetParent(parent);
        c->SetBounds(x, y, w, ht);
        h.Drain();
        return c;
    }
    gdi::COLORREF At(ui::TWinControl* c, int x, int y) { return h.Pixel(c->Handle(), x, y); }
    int TextHeight(ui::TFont& font) {
        gdi::HDC dc = gdi::CreateCompatibleDC(0);
        gdi::SelectObject(dc, font.Handle());
        gdi::SIZE s;
        gdi::GetTextExtentPoint32(dc, "Pp", s);
        gdi::DeleteDC(dc);
        return s.cy;
    }
    ui::test::AppHarness h;
    ui::TForm* form = nullptr;
};

TEST_F(KitPanel, FlatInnerFrameOnTheRightOnly) {
    auto* p = Add<TQzPanel>(form, 10, 10, 40, 20);
    p->SetBorderOuter(fsNone);
    p->SetBorderInner(fsFlat);
    p->SetBorderSides(TSides{sdRight});
    h.Drain();
    const gdi::COLORREF line = ColorToRGB(ShiftLightness(gdi::clBtnShadow, 30));
    const gdi::COLORREF face = ColorToRGB(gdi::clBtnFace);
    for (int y : {0, 10, 19}) {
        EXPECT_EQ(At(p, 39, y), line) << y;
        EXPECT_EQ(At(p, 38, y), face) << y;
        EXPECT_EQ(At(p, 0, y), face) << y;
    }
    EXPECT_EQ(p->GetClientRect(), (TRect{0, 0, 39, 20}));
}

TEST_F(KitPanel, GradientFaces) {
    // Custom colours white -> clBtnFace over 20 rows: the bottom row is clBtnFace; the top row is step 19,
    // per channel ((255 - c) << 16) / 20 added 19 times: 212 -> 252.85, 208 -> 252.65, 200 -> 252.25.
    auto* p = Add<TQzPanel>(form, 0, 0, 40, 20);
    p->SetBorderOuter(fsNone);
    p->SetVisualStyle(vsGradient);
    p->SetGradientColorStyle(gcsCustom);
    h.Drain();
    EXPECT_EQ(At(p, 20, 19), ColorToRGB(gdi::clBtnFace));
    EXPECT_EQ(At(p, 20, 0), RGB(252, 252, 252));
    // System colours: clWindow toward clBtnFace darkened by 10, and the flat frame in the scheme's frame
    // colour (clBtnShadow lightened by 30) whatever FlatColor says.
    p->SetGradientColorStyle(gcsSystem);
    p->SetBorderOuter(fsFlat);
    p->SetFlatColor(gdi::clRed);
    h.Drain();
    EXPECT_EQ(At(p, 0, 0), ColorToRGB(LightenColor(gdi::clBtnShadow, 30)));
    EXPECT_EQ(At(p, 39, 19), ColorToRGB(LightenColor(gdi::clBtnShadow, 30)));
    EXPECT_EQ(At(p, 20, 18), ColorToRGB(DarkenColor(gdi::clBtnFace, 10)));
    const gdi::COLORREF top = At(p, 20, 1);
    EXPECT_GE(gdi::GetRValue(top), 250);
    EXPECT_GE(gdi::GetBValue(top), 250);
}

TEST_F(KitPanel, RoundedFrameCornersAndGrid) {
    auto* p = Add<TQzPanel>(form, 0, 0, 30, 20);
    p->SetBorderOuter(fsFlatRounded);
    p->SetShowGrid(true);
    p->SetGridXSize(10);
    p->SetGridYSize(5);
    h.Drain();
    const gdi::COLORREF flat = ColorToRGB(ShiftLightness(gdi::clBtnShadow, 30));
    // The rounded frame: the corner pixel (0, 0) keeps the parent's colour ring, (1, 1) the frame colour,
    // the face fill grows back by one pixel and its corners take the frame colour too.
    EXPECT_EQ(At(p, 0, 0), ColorToRGB(form->GetColor()));
    EXPECT_EQ(At(p, 1, 1), flat);
    EXPECT_EQ(At(p, 5, 0), flat);
    EXPECT_EQ(At(p, 0, 5), flat);
    EXPECT_EQ(At(p, 1, 5), ColorToRGB(gdi::clBtnFace));
    // Dots inside the frame's interior (2, 2, 28, 18): 26 / 10 = 2 columns, 16 / 5 = 3 rows, at
    // (2 + 10i - 1, 2 + 5j - 1).
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(At(p, 1 + 10 * i, 1 + 5 * j), ColorToRGB(gdi::clBtnShadow));
    EXPECT_EQ(At(p, 31 - 10, 6 + 1), ColorToRGB(gdi::clBtnFace));
}

TEST_F(KitPanel, EnabledListRemembersDisabledChildren) {
    auto* p = Add<TQzPanel>(form, 0, 0, 100, 60);
    auto* a = Add<TQzPanel>(p, 0, 0, 10, 10);
    auto* b = Add<TQzPanel>(p, 10, 0, 10, 10);
    auto* c = Add<TQzPanel>(p, 20, 0, 10, 10);
    b->SetEnabled(false);
    p->SetEnabled(false);
    EXPECT_FALSE(a->GetEnabled());
    EXPECT_FALSE(c->GetEnabled());
    ASSERT_EQ(p->EnabledList().size(), 3u);
    EXPECT_FALSE(p->EnabledList()[1].second);
    // A child freed while the panel is disabled leaves the list; one added meanwhile is enabled.
    ui::Free(c);
    EXPECT_EQ(p->EnabledList().size(), 2u);
    auto* d = Add<TQzPanel>(p, 30, 0, 10, 10);
    d->SetEnabled(false);
    p->SetEnabled(true);
    EXPECT_TRUE(a->GetEnabled());
    EXPECT_FALSE(b->GetEnabled());
    EXPECT_TRUE(d->GetEnabled());
}

TEST_F(KitPanel, BottomAndRightAlignedPanelsKeepTheirFarEdge) {
    TQzPanel p(nullptr);
    p.SetBounds(0, 100, 50, 41);
    p.SetAlign(ui::alBottom);
    p.SetHeight(60);
    EXPECT_EQ(p.GetTop() + p.GetHeight(), 141);
    TQzPanel q(nullptr);
    q.SetBounds(100, 0, 50, 41);
    q.SetAlign(ui::alRight);
    q.SetWidth(20);
    EXPECT_EQ(q.GetLeft() + q.GetWidth(), 150);
    TQzPanel r(nullptr);
    r.SetBounds(0, 100, 50, 41);
    r.SetHeight(60);
    EXPECT_EQ(r.GetTop(), 100);
}

TEST_F(KitPanel, CaptionPlacementByVerticalAlignment) {
    auto* p = Add<PaintablePanel>(form, 0, 0, 80, 40);
    p->SetBorderOuter(fsNone);
    p->SetCaption("Ab");
    p->SetAlignmentVertical(avBottom);
    const int th = TextHeight(*p->GetFont());
    ui::TBitmap bmp;
    bmp.SetSize(80, 40);
    const gdi::HDC dc = bmp.Canvas()->GetHandle();
    p->Canvas()->SetHandle(dc);
    auto rec = gdi::StartRecording(dc);
    p->PaintNow();
    // Bottom: top = 40 - h - 1.
    const std::string bottom = "DrawText(\"Ab\",0," + std::to_string(40 - th - 1) + ",80,40,$" ;
    bool found = false;
    for (const auto& call : rec->calls) found = found || call.rfind(bottom, 0) == 0;
    EXPECT_TRUE(found) << ::testing::PrintToString(rec->calls);
    // Never above the rectangle's top: a panel lower than the text.
    rec->calls.clear();
    p->SetBounds(0, 0, 80, th - 2);
    p->PaintNow();
    found = false;
    for (const auto& call : rec->calls) found = found || call.rfind("DrawText(\"Ab\",0,0,80,", 0) == 0;
    EXPECT_TRUE(found) << ::testing::PrintToString(rec->calls);
    // Centre with margins: top = (3 + 37 - h) div 2.
    rec->calls.clear();
    p->SetBounds(0, 0, 80, 40);
    p->SetAlignmentVertical(avCenter);
    p->SetTextMargin(5);
    p->SetTextMarginVertical(3);
    p->PaintNow();
    const int top = (3 + 37 - th) / 2;
    const std::string centre = "DrawText(\"Ab\",5," + std::to_string(top) + ",75," + std::to_string(top + th) + ",";
    found = false;
    for (const auto& call : rec->calls) found = found || call.rfind(centre, 0) == 0;
    EXPECT_TRUE(found) << ::testing::PrintToString(rec->calls);
    gdi::StopRecording(dc);
    p->Canvas()->SetHandle(0);
}

TEST_F(KitPanel, TransparentPanelShowsItsParentsBackground) {
    // A red panel with a green graphic control at (2, 2); a transparent child panel at (5, 5) shows the
    // parent's pixels shifted by (-5, -5).
    auto* parent = Add<TQzPanel>(form, 0, 0, 100, 60);
    parent->SetBorderOuter(fsNone);
    parent->SetColor(gdi::clRed);
    auto* swatch = Add<Swatch>(parent, 2, 2, 10, 10);
    (void)swatch;
    auto* child = Add<TQzPanel>(parent, 5, 5, 40, 30);
    child->SetBorderOuter(fsNone);
    child->SetTransparent(true);
    h.Drain();
    EXPECT_EQ(At(child, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(At(child, 6, 6), RGB(0, 255, 0));
    EXPECT_EQ(At(child, 7, 7), RGB(255, 0, 0));
    EXPECT_EQ(At(child, 30, 20), RGB(255, 0, 0));
    // Drawn straight into a memory DC, the same offset holds.
    ui::TBitmap bmp;
    bmp.SetSize(10, 10);
    PaintParentBackgroundDC(*child, bmp.Canvas()->GetHandle(), false);
    EXPECT_EQ(bmp.Canvas()->GetPixel(6, 6), RGB(0, 255, 0));
    EXPECT_EQ(bmp.Canvas()->GetPixel(7, 7), RGB(255, 0, 0));
    // Without PaintClientArea the background is erased the base way (the panel's own colour) and the
    // face gets no fill.
    child->SetColor(gdi::clBlue);
    child->SetPaintClientArea(false);
    child->Invalidate();
    h.Drain();
    EXPECT_EQ(At(child, 30, 20), RGB(0, 0, 255));
}

TEST_F(KitPanel, FrameControllerSettingsApplyWhenTheFrameIsVisible) {
    auto* p = Add<TQzPanel>(form, 0, 0, 40, 20);
    TQzFrameController fc(nullptr);
    fc.SetFrameStyle(fsGroove);
    fc.SetFrameColor(gdi::clRed);
    p->SetFrameController(&fc);
    EXPECT_EQ(p->GetBorderOuter(), fsRaised);  // FrameVisible is off
    fc.SetFrameVisible(true);
    EXPECT_EQ(p->GetBorderOuter(), fsGroove);
    EXPECT_EQ(p->GetFlatColor(), gdi::clRed);
    EXPECT_EQ(p->GetFlatColorAdjustment(), 0);
    EXPECT_EQ(p->GetColor(), gdi::clWindow);
    EXPECT_EQ(p->GetBorderHighlight(), LightenColor(gdi::clWindow, 100));
    EXPECT_EQ(p->GetBorderShadow(), DarkenColor(gdi::clWindow, 50));
    p->SetFrameController(nullptr);
    EXPECT_FALSE(fc.IsLinked(p));
}

TEST_F(KitPanel, FormRoundTripWithDefaultsOmittedAndObsoletePropertiesRead) {
    const std::string text = R"(TForm F {
  Left = 0  Top = 0  Width = 300  Height = 200
  TQzPanel P1 { Left = 0  Top = 0  Width = 200  Height = 41  Caption = "Заголовок"  BorderOuter = fsNone
    BorderInner = fsFlat  BorderSides = [sdBottom]  UseGradients = True  ThemeAware = False
    FrameSides = [sdLeft, sdTop]  GradientColorStyle = gcsCustom  GradientColorStop = clSilver
    TQzSpacer S1 { Left = 4  Top = 2  Width = 8  Height = 25  Grooved = True }
  }
  TQzGroupBox G1 { Left = 0  Top = 50  Width = 200  Height = 105  Caption = "&Группа"  BiDiMode = bdRightToLeft
    GroupStyle = gsBanner  DockSite = True  UseDockManager = False  ShowDockClientCaptions = False
    TQzSpacer S2 { Left = 4  Top = 30  Width = 25  Height = 8  Orientation = orVertical }
  }
}
)";
    auto* f = ui::NewComponent<ui::TForm>(&ui::Application());
    ui::ReadComponentText(*f, text, "panels.form");
    auto* p1 = dynamic_cast<TQzPanel*>(f->FindComponent("P1"));
    auto* g1 = dynamic_cast<TQzGroupBox*>(f->FindComponent("G1"));
    auto* s2 = dynamic_cast<TQzSpacer*>(f->FindComponent("S2"));
    ASSERT_TRUE(p1 && g1 && s2);
    EXPECT_EQ(p1->GetVisualStyle(), vsGradient);
    EXPECT_EQ(p1->GetBorderSides(), TSides{sdBottom});
    EXPECT_TRUE(g1->GetDockSite());
    // Read while loading, the orientation swaps nothing.
    EXPECT_EQ(s2->GetOrientation(), orVertical);
    EXPECT_EQ(s2->GetWidth(), 25);
    const std::string written = ui::WriteComponentText(*f);
    for (const char* absent : {"UseGradients", "ThemeAware", "FrameSides", "BevelOuter", "AlignmentVertical",
                               "Alignment ", "FlatColor", "Color = ", "GroupStyle = gsFlat", "WordWrap"})
        EXPECT_EQ(written.find(absent), std::string::npos) << absent << "\n" << written;
    for (const char* present : {"VisualStyle = vsGradient", "GradientColorStop = clSilver", "Grooved = True",
                                "GroupStyle = gsBanner", "DockSite = True", "UseDockManager = False",
                                "ShowDockClientCaptions = False", "Orientation = orVertical", "BorderInner = fsFlat",
                                "BorderOuter = fsNone", "BorderSides = [sdBottom]"})
        EXPECT_NE(written.find(present), std::string::npos) << present << "\n" << written;
    // The group box's own default of BorderOuter is fsNone: not written for it.
    const std::string group = written.substr(written.find("TQzGroupBox G1"));
    EXPECT_EQ(group.substr(0, group.find("TQzSpacer")).find("BorderOuter"), std::string::npos) << written;
    ui::Free(f);
    auto* copy = ui::NewComponent<ui::TForm>(&ui::Application());
    ui::ReadComponentText(*copy, written, "copy.form");
    EXPECT_EQ(ui::WriteComponentText(*copy), written);
    copy->Show();
    h.Drain();
    ui::Free(copy);
}

// ---- group box -------------------------------------------------------------------------------------------------
TEST_F(KitPanel, GroupBoxFlatFrameAndCaption) {
    auto* g = Add<TQzGroupBox>(form, 0, 0, 120, 60);
    g->SetCaption("Ab");
    g->SetBorderSides(TSides{sdTop});  // ignored by the flat frame
    h.Drain();
    const int th = TextHeight(*g->GetFont());
    const int t = th / 2 - 1;
    const gdi::COLORREF line = ColorToRGB(ShiftLightness(gdi::clBtnShadow, 30));
    const gdi::COLORREF face = ColorToRGB(gdi::clBtnFace);
    // Cut corners: the frame F = (0, t, 120, 60).
    EXPECT_EQ(At(g, 0, t), face);
    EXPECT_EQ(At(g, 1, t + 1), line);
    EXPECT_EQ(At(g, 2, t), line);
    EXPECT_EQ(At(g, 0, t + 2), line);
    EXPECT_EQ(At(g, 119, 30), line);
    EXPECT_EQ(At(g, 60, 59), line);
    EXPECT_EQ(At(g, 118, 58), line);
    // The caption strip from x = 8 hides the frame line; it is as wide as the caption's text.
    const int cx = g->Canvas()->TextWidth("Ab");
    EXPECT_EQ(g->CaptionRect(), (TRect{8, 0, cx + 8, th}));
    EXPECT_EQ(At(g, 7, t), line);
    EXPECT_EQ(At(g, cx + 7, t), face);
    EXPECT_EQ(At(g, cx + 8, t), line);
    // The children start below half the text height.
    const int a = th / 2 - 1;
    TRect r = g->GetClientRect();
    g->AdjustClientRect(r);
    EXPECT_EQ(r, (TRect{1, th + 1, 119, 59})) << a;
    // Right to left: the caption ends 8 pixels before the right edge.
    g->SetBiDiMode(ui::bdRightToLeft);
    g->Invalidate();
    h.Drain();
    EXPECT_EQ(g->CaptionRect(), (TRect{120 - cx - 8, 0, 112, th}));
    EXPECT_EQ(At(g, 112, t), line);
    EXPECT_EQ(At(g, 111, t), face);
}

TEST_F(KitPanel, GroupBoxBannerStandardAndAccelerator) {
    auto* g = Add<TQzGroupBox>(form, 0, 0, 120, 60);
    g->SetCaption("&Banner");
    g->SetGroupStyle(gsBanner);
    auto* inner = Add<TQzPanel>(g, 0, 0, 20, 20);
    inner->SetAlign(ui::alTop);
    h.Drain();
    const int th = TextHeight(*g->GetFont());
    EXPECT_EQ(g->CaptionRect(), (TRect{0, 0, 120, th + 6}));
    EXPECT_EQ(inner->GetTop(), th + 8);
    // The banner's cut-corner frame in the scheme's line colour and a gradient inside.
    TColor stop, start, lineColor;
    GetSchemeGroupBoxColors(gcsSystem, stop, start, lineColor);
    EXPECT_EQ(At(g, 0, 0), ColorToRGB(gdi::clBtnFace));
    EXPECT_EQ(At(g, 0, 1), ColorToRGB(lineColor));
    EXPECT_EQ(At(g, 1, 0), ColorToRGB(lineColor));
    EXPECT_EQ(At(g, 1, th + 4), ColorToRGB(stop));  // the gradient's bottom row
    // The accelerator of the caption moves the focus into the group box.
    auto* edit = Add<TQzPanel>(g, 0, 40, 20, 10);
    edit->SetTabStop(true);
    EXPECT_EQ(g->Perform(ui::win::CM_DIALOGCHAR, 'b', 0), 1);
    h.Drain();
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(g->Perform(ui::win::CM_DIALOGCHAR, 'x', 0), 0);
    // gsStandard with the default outer style: an etched frame starting at t.
    g->SetGroupStyle(gsStandard);
    h.Drain();
    const int t = th / 2 - 1;
    EXPECT_EQ(At(g, 0, 30), ColorToRGB(gdi::clBtnShadow));
    EXPECT_EQ(At(g, 1, 30), ColorToRGB(gdi::clBtnHighlight));
    EXPECT_EQ(At(g, 100, t), ColorToRGB(gdi::clBtnShadow));
    EXPECT_EQ(At(g, 100, t + 1), ColorToRGB(gdi::clBtnHighlight));
}

TEST_F(KitPanel, ThemedGroupBoxAsksForThePart) {
    auto* rec = new RecordingThemeService;  // owned by the scope below
    ScopedThemeService themes{std::unique_ptr<ThemeService>(rec)};
    auto* g = Add<TQzGroupBox>(form, 0, 0, 120, 60);
    g->SetCaption("Ab");
    h.Drain();
    const int t = TextHeight(*g->GetFont()) / 2 - 1;
    const std::string part = "DrawThemeBackground(BUTTON,4,1,0," + std::to_string(t) + ",120,60)";
    EXPECT_NE(std::find(rec->calls.begin(), rec->calls.end(), part), rec->calls.end())
        << ::testing::PrintToString(rec->calls);
    EXPECT_EQ(At(g, 60, 40), ColorToRGB(RecordingThemeService::ElementColor(BP_GROUPBOX, GBS_NORMAL)));
    // The caption rectangle is left out of the part.
    EXPECT_NE(At(g, 9, t), ColorToRGB(RecordingThemeService::ElementColor(BP_GROUPBOX, GBS_NORMAL)));
    rec->calls.clear();
    g->SetEnabled(false);
    h.Drain();
    const std::string disabled = "DrawThemeBackground(BUTTON,4,2,0," + std::to_string(t) + ",120,60)";
    EXPECT_NE(std::find(rec->calls.begin(), rec->calls.end(), disabled), rec->calls.end());
    ui::Free(g);
}

TEST_F(KitPanel, GroupBoxClientAreaByStyle) {
    auto* g = Add<TQzGroupBox>(form, 0, 0, 120, 80);
    g->SetCaption("Ab");
    const int h = TextHeight(*g->GetFont());  // "Yy" and "Pp" measure alike: the cell height
    const int a = h / 2 - 1;
    struct Case {
        TQzGroupBoxStyle style;
        int borderWidth;
        TRect expected;
    };
    const Case cases[] = {
        {gsFlat, 0, {1, h + 1, 119, 79}},
        {gsStandard, 0, {2, h + 2, 118, 78}},
        // a < BorderWidth: Top grows by a (after the border width the panel already took).
        {gsStandard, a + 1, {a + 3, (a + 1) + a + 2, 120 - (a + 3), 80 - (a + 3)}},
        {gsCustom, 0, {2, h + 2, 118, 78}},
        {gsTopLine, 0, {0, h, 120, 80}},
        {gsBanner, 0, {0, h + 8, 120, 80}},
        {gsUnderline, 0, {0, h + 4, 120, 80}},
    };
    for (const Case& k : cases) {
        g->SetGroupStyle(k.style);
        g->SetBorderWidth(k.borderWidth);
        TRect r = g->GetClientRect();
        g->AdjustClientRect(r);
        EXPECT_EQ(r, k.expected) << kGroupBoxStyleNames[k.style] << " " << k.borderWidth;
    }
    g->SetBorderWidth(0);
    g->SetGroupStyle(gsBanner);
    g->SetBannerHeight(30);
    TRect r = g->GetClientRect();
    g->AdjustClientRect(r);
    EXPECT_EQ(r.top, 30);
    // Without caption the custom style takes no caption row.
    g->SetGroupStyle(gsCustom);
    g->SetCaption("");
    r = g->GetClientRect();
    g->AdjustClientRect(r);
    EXPECT_EQ(r.top, 2);
}

TEST_F(KitPanel, GroupBoxTopLineUnderlineAndCustomFaces) {
    auto* g = Add<TQzGroupBox>(form, 0, 0, 120, 60);
    g->SetCaption("Ab");
    g->SetGroupStyle(gsTopLine);
    h.Drain();
    const int th = TextHeight(*g->GetFont());
    const int t = th / 2 - 1;
    const int cx = g->Canvas()->TextWidth("Ab");
    // Top line: an etched line along F.Top, hidden by the caption strip (0, 0, cx + 4, th).
    EXPECT_EQ(g->CaptionRect(), (TRect{0, 0, cx + 4, th}));
    EXPECT_EQ(At(g, 100, t), ColorToRGB(gdi::clBtnShadow));
    EXPECT_EQ(At(g, 100, t + 1), ColorToRGB(gdi::clBtnHighlight));
    EXPECT_EQ(At(g, cx + 2, t), ColorToRGB(gdi::clBtnFace));
    EXPECT_EQ(At(g, 0, 30), ColorToRGB(gdi::clBtnFace));  // no side lines
    // Flat bold top line: two rows in the flat colour from F.Left + 2 to F.Right - 2.
    g->SetBorderOuter(fsFlatBold);
    h.Drain();
    const gdi::COLORREF flat = ColorToRGB(ShiftLightness(gdi::clBtnShadow, 30));
    EXPECT_EQ(At(g, 117, t), flat);
    EXPECT_EQ(At(g, 117, t + 1), flat);
    EXPECT_EQ(At(g, 118, t), ColorToRGB(gdi::clBtnFace));
    // Underline: a line under the caption row (0, 0, Width, cy + 2) at y = cy + 2.
    g->SetGroupStyle(gsUnderline);
    h.Drain();
    EXPECT_EQ(g->CaptionRect(), (TRect{0, 0, 120, th + 2}));
    EXPECT_EQ(At(g, 100, th + 2), flat);
    EXPECT_EQ(At(g, 100, th + 3), ColorToRGB(gdi::clBtnFace));
    // Custom: the panel's face with its own frames, and the frame controller applies.
    g->SetGroupStyle(gsCustom);
    g->SetBorderOuter(fsFlat);
    h.Drain();
    EXPECT_EQ(At(g, 0, 0), flat);
    TQzFrameController fc(nullptr);
    fc.SetFrameVisible(true);
    fc.SetFrameStyle(fsGroove);
    g->SetFrameController(&fc);
    EXPECT_EQ(g->GetBorderOuter(), fsGroove);
    g->SetFrameController(nullptr);
    g->SetGroupStyle(gsFlat);
    g->SetBorderOuter(fsNone);
    g->SetFrameController(&fc);
    EXPECT_EQ(g->GetBorderOuter(), fsNone);  // other styles ignore the controller
    g->SetFrameController(nullptr);
}

TEST_F(KitPanel, ThemeChangeRereadsTheSchemeAndGradientChangesReachTransparentChildren) {
    kvtest::ScopedRestore scheme(CurrentXPScheme, SetCurrentXPScheme);
    auto* p = Add<TQzPanel>(form, 0, 0, 100, 60);
    SetCurrentXPScheme(2);
    p->Perform(ui::win::WM_THEMECHANGED, 0, 0);
    EXPECT_EQ(CurrentXPScheme(), 0);  // the test's settings store has no scheme
    auto* clear = Add<TQzPanel>(p, 0, 0, 20, 20);
    clear->SetTransparent(true);
    auto* solid = Add<TQzPanel>(p, 30, 0, 20, 20);
    h.Drain();
    TRect r;
    ASSERT_FALSE(ui::win::GetUpdateRect(clear->Handle(), &r, false));
    p->SetGradientDirection(gdVerticalEnd);
    ui::win::ValidateRect(p->Handle(), nullptr);
    ui::win::ValidateRect(solid->Handle(), nullptr);
    EXPECT_TRUE(ui::win::GetUpdateRect(clear->Handle(), &r, false));
    EXPECT_FALSE(ui::win::GetUpdateRect(solid->Handle(), &r, false));
    h.Drain();
}

TEST_F(KitPanel, SpacerGrooves) {
    auto* host = Add<TQzPanel>(form, 0, 0, 100, 60);
    host->SetBorderOuter(fsNone);
    auto* s = ui::NewComponent<TQzSpacer>(form);
    s->SetParent(host);
    s->SetBounds(10, 10, 20, 25);
    s->SetGrooved(true);
    h.Drain();
    // 20 x 25: x = 20 div 2 - 1 = 9 shadow, 10 highlight, rows 1..24.
    for (int y : {1, 12, 24}) {
        EXPECT_EQ(At(host, 10 + 9, 10 + y), ColorToRGB(gdi::clBtnShadow)) << y;
        EXPECT_EQ(At(host, 10 + 10, 10 + y), ColorToRGB(gdi::clBtnHighlight)) << y;
    }
    EXPECT_EQ(At(host, 10 + 9, 10), ColorToRGB(gdi::clBtnFace));
    // Orientation swaps the size outside loading; a wide spacer grooves horizontally.
    s->SetOrientation(orVertical);
    EXPECT_EQ(s->GetWidth(), 25);
    EXPECT_EQ(s->GetHeight(), 20);
    h.Drain();
    EXPECT_EQ(At(host, 10 + 1, 10 + 9), ColorToRGB(gdi::clBtnShadow));
    EXPECT_EQ(At(host, 10 + 24, 10 + 10), ColorToRGB(gdi::clBtnHighlight));
    EXPECT_EQ(At(host, 10, 10 + 9), ColorToRGB(gdi::clBtnFace));
}

}  // namespace
}  // namespace kit
