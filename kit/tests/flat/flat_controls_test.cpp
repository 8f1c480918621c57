// The flat controls on a form (AppHarness on NullHost, FakeClock, fixed-metric fonts: tmHeight 12 for
// the default font): the flat edit's rings by state and its colour rules, the flat speed button's
// glyph counts, groups and border by state, the spin button's auto-repeat on the fake clock and its
// keys, the spin edits' value rules, key filter, clamping on exit and layout. Pixels are read only where
// the controls fix them; expected colours come through ColorToRGB.
#include <gtest/gtest.h>

#include <clocale>
#include <iostream>
#include <stdexcept>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/flat/flat_spin_edit.h"
#include "kit/flat/hsl.h"
#include "kit/kit.h"
#include "kit/test_support/stored_png_codec.h"
#include "platform/base/number_text.h"
#include "platform/gdi/colors.h"
#include "platform/ui/actions/actions.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/ui/stdctrls/buttons.h"
#include "platform/ui/test_support/app_harness.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace ui;
using namespace ui::win;
using namespace kit::flat;

struct Sink : TObject {
    std::vector<std::int64_t> times;
    std::vector<std::string> log;
    ui::test::Harness* harness = nullptr;
    void Up(TObject*) {
        log.push_back("up");
        times.push_back(harness->Clock().NowMs());
    }
    void Down(TObject*) { log.push_back("down"); }
    void Click(TObject*) { log.push_back("click"); }
    void Failing(TObject*) {
        log.push_back("failing");
        throw std::runtime_error("step failed");
    }
    void Caught(TObject*, std::exception_ptr) { log.push_back("caught"); }
};

class KitFlatControls : public ::testing::Test {
protected:
    KitFlatControls() {
        kit::RegisterKitClasses();
        sink.harness = &h;
        form = NewComponent<TForm>(&Application());
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 400, 300);
        form->Show();
        h.Drain();
    }
    template <class T> T* Add(int x, int y, int w = 0, int ht = 0, TWinControl* parent = nullptr) {
        T* c = NewComponent<T>(form);
        c->SetParent(parent ? parent : form);
        c->SetBounds(x, y, w ? w : c->GetWidth(), ht ? ht : c->GetHeight());
        h.Drain();
        return c;
    }
    void Focus(TWinControl* c) {
        c->SetFocus();
        h.Drain();
    }
    void Type(const std::string& s) {
        h.Type(s);
        h.Drain();
    }
    void Key(int vk, ui::test::Modifiers m = {}) {
        h.Key(vk, m);
        h.Drain();
    }
    // A pixel of the form at a control's (x, y).
    gdi::COLORREF At(TControl* c, int x, int y) { return h.Pixel(form->Handle(), c->GetLeft() + x, c->GetTop() + y); }
    static gdi::COLORREF Rgb(TColor c) { return gdi::ColorToRGB(c); }

    kit::test::ScopedStoredPngCodec codec;
    ui::test::AppHarness h;
    TForm* form = nullptr;
    Sink sink;
};

// ---- flat edit ---------------------------------------------------------------------------------------

// The rings from the outside in at window offsets 0, 1, 2 (the client area starts 3 pixels in).
std::vector<gdi::COLORREF> Rings(ui::test::Harness& h, TWinControl* e) {
    return {h.Pixel(e->Handle(), -3, -3), h.Pixel(e->Handle(), -2, -2), h.Pixel(e->Handle(), -1, -1)};
}

TEST_F(KitFlatControls, KitFlatEditRingsFollowFocusHoverAndTheActiveControlsClass) {
    auto* e = Add<TFlatEdit>(10, 10);
    auto* other = Add<TFlatEdit>(10, 40);
    auto* button = Add<TButton>(10, 70, 75, 25);
    EXPECT_EQ(e->GetWidth(), 121);
    EXPECT_EQ(e->GetClientRect().Width(), 121 - 6);  // the border takes 3 pixels on every side
    TColor border = e->GetColorBorder(), flat = e->GetColorFlat(), focused = e->GetColorFocused();
    std::vector<gdi::COLORREF> idle{Rgb(border), Rgb(flat), Rgb(flat)};
    std::vector<gdi::COLORREF> hot{Rgb(border), Rgb(focused), Rgb(focused)};
    Focus(button);
    EXPECT_EQ(Rings(h, e), idle);
    EXPECT_EQ(e->GetColor(), flat);
    Focus(e);
    EXPECT_EQ(Rings(h, e), hot);
    EXPECT_EQ(e->GetColor(), focused);
    // Hovering while another flat edit has the focus leaves it idle ...
    Focus(other);
    EXPECT_EQ(Rings(h, e), idle);
    h.Move(e->Handle(), 5, 5);
    h.Drain();
    ASSERT_TRUE(e->MouseInControl());
    EXPECT_EQ(Rings(h, e), idle);
    // ... while a control of another class has it, hovering shows the focused colour.
    Focus(button);
    h.Move(form->Handle(), 300, 200);
    h.Drain();
    EXPECT_FALSE(e->MouseInControl());
    EXPECT_EQ(Rings(h, e), idle);
    h.Move(e->Handle(), 5, 5);
    h.Drain();
    EXPECT_EQ(Rings(h, e), hot);
}

TEST_F(KitFlatControls, KitFlatEditColourRulesAndHeightFromTheFont) {
    form->SetColor(gdi::clBtnFace);
    auto* e = Add<TFlatEdit>(10, 10);
    // The parent-colour flag is on at creation: ColorFlat follows the parent.
    EXPECT_TRUE(e->GetParentColor());
    EXPECT_EQ(e->GetColorFlat(), gdi::clBtnFace);
    form->SetColor(gdi::clAqua);
    h.Drain();
    EXPECT_EQ(e->GetColorFlat(), gdi::clAqua);
    // Writing ColorFlat turns the flag off; the parent's colour no longer reaches it.
    e->SetColorFlat(gdi::clWhite);
    EXPECT_FALSE(e->GetParentColor());
    form->SetColor(gdi::clYellow);
    h.Drain();
    EXPECT_EQ(e->GetColorFlat(), gdi::clWhite);
    EXPECT_EQ(h.Pixel(e->Handle(), -2, -2), Rgb(gdi::clWhite));
    // Advanced colours: ColorFlat takes the parent's colour, the focused colour its hue and saturation
    // with L + 10 + 10 (at most 100), the border L + 10 − 50 (at least 0).
    form->SetColor(gdi::RGB(0, 0, 128));  // L = round(240 · 64/255) = 60
    e->SetUseAdvColors(true);
    h.Drain();
    EXPECT_TRUE(e->GetParentColor());
    Hsl240 parent = ColorToHsl240(gdi::RGB(0, 0, 128));
    ASSERT_EQ(parent.l, 60);
    EXPECT_EQ(e->GetColorFocused(), ColorFromHsl240(parent.h, parent.s, 80));
    EXPECT_EQ(e->GetColorBorder(), ColorFromHsl240(parent.h, parent.s, 20));
    // A light parent yields a darker focused colour (the bound of 100 on the 0 … 240 scale).
    form->SetColor(gdi::clWhite);
    h.Drain();
    EXPECT_EQ(ColorToHsl240(e->GetColorFocused()).l, 100);
    EXPECT_EQ(ColorToHsl240(e->GetColorBorder()).l, 240 + 10 - 50);
    // The height follows the font: tmHeight + 6 (12 + 6 with the default font; a larger font more).
    e->GetFont()->SetHeight(-20);
    h.Drain();
    EXPECT_GT(e->GetHeight(), 18);
    e->GetFont()->SetHeight(-11);
    h.Drain();
    EXPECT_EQ(e->GetHeight(), 12 + 6);
}

// ---- flat speed button -------------------------------------------------------------------------------

TEST_F(KitFlatControls, KitFlatSpeedButtonGlyphCountsMarginAndDown) {
    auto* b = Add<TFlatSpeedButton>(10, 10);
    EXPECT_EQ(b->GetWidth(), 25);
    struct Case {
        int w, h;
        int want;
    } cases[] = {{64, 16, 4}, {80, 16, 1}, {32, 16, 2}, {20, 16, 2 /* unchanged: still the 32 × 16 count */}};
    b->SetNumGlyphs(1);
    for (auto c : cases) {
        TBitmap g;
        g.SetSize(c.w, c.h);
        b->SetGlyph(&g);
        EXPECT_EQ(b->GetNumGlyphs(), c.want) << c.w << "x" << c.h;
    }
    b->SetNumGlyphs(3);
    TBitmap odd;
    odd.SetSize(20, 16);
    b->SetGlyph(&odd);
    EXPECT_EQ(b->GetNumGlyphs(), 3);  // 20 × 16 leaves it
    b->SetMargin(-2);
    EXPECT_EQ(b->GetMargin(), -1);
    b->SetMargin(3);
    EXPECT_EQ(b->GetMargin(), 3);
    b->SetDown(true);  // no group: no effect
    EXPECT_FALSE(b->GetDown());
}

TEST_F(KitFlatControls, KitFlatSpeedButtonGroupSharesTheDownStateAndClosesAModalForm) {
    auto* a = Add<TFlatSpeedButton>(10, 10);
    auto* b = Add<TFlatSpeedButton>(40, 10);
    auto* c = Add<TFlatSpeedButton>(70, 10);  // another group
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    c->SetGroupIndex(2);
    c->SetDown(true);
    h.Click(form->Handle(), 15, 15);
    h.Drain();
    EXPECT_TRUE(a->GetDown());
    EXPECT_EQ(a->GetState(), bsExclusive);
    h.Click(form->Handle(), 45, 15);
    h.Drain();
    EXPECT_TRUE(b->GetDown());
    EXPECT_FALSE(a->GetDown());
    EXPECT_EQ(a->GetState(), bsUp);
    EXPECT_TRUE(c->GetDown());
    // Without AllowAllUp a down button stays down when clicked again; with it, it comes up.
    h.Click(form->Handle(), 45, 15);
    h.Drain();
    EXPECT_TRUE(b->GetDown());
    b->SetAllowAllUp(true);
    EXPECT_TRUE(a->GetAllowAllUp());  // the group copies it
    h.Click(form->Handle(), 45, 15);
    h.Drain();
    EXPECT_FALSE(b->GetDown());
    // The click sets the form's modal result.
    a->SetModalResult(mrOk);
    a->OnClick = TNotifyEvent::Of(&sink, &Sink::Click);
    h.Click(form->Handle(), 15, 15);
    h.Drain();
    EXPECT_EQ(form->GetModalResult(), mrOk);
    EXPECT_EQ(sink.log, std::vector<std::string>{"click"});
    // A press released outside is no click.
    h.Press(form->Handle(), 15, 15);
    h.Move(form->Handle(), 200, 200);
    h.Release(form->Handle(), 200, 200);
    h.Drain();
    EXPECT_EQ(sink.log.size(), 1u);
}

TEST_F(KitFlatControls, KitFlatSpeedButtonBorderAndFaceByState) {
    auto* b = Add<TFlatSpeedButton>(10, 10);
    b->SetParentColor(false);
    b->SetColor(gdi::clSilver);
    h.Drain();
    int w = b->GetWidth() - 1, ht = b->GetHeight() - 1;
    // Idle: the border colour all round, the face in Color.
    EXPECT_EQ(At(b, 0, 0), Rgb(b->GetColorBorder()));
    EXPECT_EQ(At(b, w, ht), Rgb(b->GetColorBorder()));
    EXPECT_EQ(At(b, 12, 12), Rgb(gdi::clSilver));
    // Hovered: highlight on the top-left, shadow on the bottom-right, the focused colour inside.
    b->SetColorFocused(gdi::clAqua);
    h.Move(form->Handle(), 20, 20);
    h.Drain();
    ASSERT_TRUE(b->MouseInControl());
    EXPECT_EQ(At(b, 0, 5), Rgb(b->GetColorHighLight()));
    EXPECT_EQ(At(b, 5, 0), Rgb(b->GetColorHighLight()));
    EXPECT_EQ(At(b, w, 5), Rgb(b->GetColorShadow()));
    EXPECT_EQ(At(b, 5, ht), Rgb(b->GetColorShadow()));
    EXPECT_EQ(At(b, 12, 12), Rgb(gdi::clAqua));
    // Pressed: the reverse, in ColorDown.
    h.Press(form->Handle(), 20, 20);
    h.Drain();
    EXPECT_EQ(b->GetState(), bsDown);
    EXPECT_EQ(At(b, 0, 5), Rgb(b->GetColorShadow()));
    EXPECT_EQ(At(b, w, 5), Rgb(b->GetColorHighLight()));
    EXPECT_EQ(At(b, 12, 12), Rgb(b->GetColorDown()));
    h.Release(form->Handle(), 20, 20);
    h.Drain();
    EXPECT_TRUE(b->MouseInControl());  // released over it: hovered again
    EXPECT_EQ(At(b, 0, 5), Rgb(b->GetColorHighLight()));
    // The hover ends on the shared 100 ms timer once the cursor is elsewhere.
    h.Move(form->Handle(), 300, 250);
    h.Drain();
    h.Advance(100);
    EXPECT_FALSE(b->MouseInControl());
    EXPECT_EQ(At(b, 0, 5), Rgb(b->GetColorBorder()));
    // Disabled: the disabled state, the border colour and Color.
    b->SetEnabled(false);
    h.Drain();
    EXPECT_EQ(b->GetState(), bsDisabled);
    EXPECT_EQ(At(b, 0, 5), Rgb(b->GetColorBorder()));
}

// The face by TransparentMode, idle and hovered: tmAlways never fills (the form shows through),
// tmNotFocused fills only under the mouse, tmNone always. An accelerator of the caption clicks.
TEST_F(KitFlatControls, KitFlatSpeedButtonTransparentModesAndAccelerator) {
    form->SetColor(gdi::clYellow);
    auto* b = Add<TFlatSpeedButton>(10, 10);
    b->SetParentColor(false);
    b->SetColor(gdi::clSilver);
    b->SetColorFocused(gdi::clAqua);
    struct Case {
        TTransparentMode mode;
        TColor idle, hovered;
    } cases[] = {{tmAlways, gdi::clYellow, gdi::clYellow},
                 {tmNotFocused, gdi::clYellow, gdi::clAqua},
                 {tmNone, gdi::clSilver, gdi::clAqua}};
    for (auto c : cases) {
        b->SetTransparentMode(c.mode);
        h.Move(form->Handle(), 300, 250);
        h.Advance(100);
        h.Drain();
        EXPECT_EQ(At(b, 12, 12), Rgb(c.idle)) << c.mode;
        h.Move(form->Handle(), 20, 20);
        h.Drain();
        EXPECT_EQ(At(b, 12, 12), Rgb(c.hovered)) << c.mode;
    }
    b->SetCaption("&Go");
    b->OnClick = TNotifyEvent::Of(&sink, &Sink::Click);
    Key('G', {ui::test::ssAlt});
    EXPECT_EQ(sink.log, std::vector<std::string>{"click"});
}

// ---- spin button -------------------------------------------------------------------------------------

class KitFlatSpinButton : public KitFlatControls {
protected:
    KitFlatSpinButton() {
        spin = Add<TSpinButton>(10, 10, 21, 10);
        spin->OnUpClick = TNotifyEvent::Of(&sink, &Sink::Up);
        spin->OnDownClick = TNotifyEvent::Of(&sink, &Sink::Down);
        start = h.Clock().NowMs();
    }
    std::vector<std::int64_t> Since() {
        std::vector<std::int64_t> out;
        for (auto t : sink.times) out.push_back(t - start);
        return out;
    }
    TSpinButton* spin = nullptr;
    std::int64_t start = 0;
};

TEST_F(KitFlatSpinButton, KitFlatSpinButtonRepeatsAt400ThenEvery100AndClicksAtTheRelease) {
    EXPECT_EQ(spin->UpButton()->BoundsRect(), (TRect{0, 0, 11, 10}));
    EXPECT_EQ(spin->DownButton()->BoundsRect(), (TRect{10, 0, 21, 10}));
    h.Press(spin->Handle(), 5, 5);
    h.Drain();
    EXPECT_TRUE(sink.times.empty());  // a press alone fires nothing
    h.Advance(1000);
    h.Release(spin->Handle(), 5, 5);
    h.Drain();
    EXPECT_EQ(Since(), (std::vector<std::int64_t>{400, 500, 600, 700, 800, 900, 1000, 1000}));
    // Nothing after the release.
    h.Advance(500);
    EXPECT_EQ(sink.times.size(), 8u);
}

TEST_F(KitFlatSpinButton, KitFlatSpinButtonDraggedOffStopsRepeatingUntilItComesBack) {
    h.Press(spin->Handle(), 5, 5);
    h.Drain();
    h.Advance(450);
    h.Move(spin->Handle(), 60, 40);  // off the button, still held
    h.Drain();
    h.Advance(720 - 450);
    h.Move(spin->Handle(), 5, 5);
    h.Drain();
    h.Advance(850 - 720);
    h.Release(spin->Handle(), 5, 5);
    h.Drain();
    EXPECT_EQ(Since(), (std::vector<std::int64_t>{400, 800, 850}));
    EXPECT_EQ(sink.log, (std::vector<std::string>{"up", "up", "up"}));
    // A short press: one click, at the release.
    sink.times.clear();
    start = h.Clock().NowMs();
    h.Press(spin->Handle(), 15, 5);
    h.Advance(50);
    h.Release(spin->Handle(), 15, 5);
    h.Drain();
    EXPECT_EQ(sink.log.back(), "down");
    EXPECT_EQ(sink.log.size(), 4u);
}

// A click that raises stops the repeats; the error goes on to the application.
TEST_F(KitFlatSpinButton, KitFlatSpinButtonRepeatThatRaisesStopsTheTimer) {
    spin->OnUpClick = TNotifyEvent::Of(&sink, &Sink::Failing);
    Application().OnException = TExceptionEvent::Of(&sink, &Sink::Caught);
    h.Press(spin->Handle(), 5, 5);
    h.Drain();
    h.Advance(1000);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"failing", "caught"}));
    h.Release(spin->Handle(), 5, 5);
    h.Drain();
    Application().OnException = {};
    // The focus control is forgotten when it goes.
    auto* edit = Add<TFlatEdit>(10, 40);
    spin->SetFocusControl(edit);
    Free(edit);
    EXPECT_EQ(spin->GetFocusControl(), nullptr);
}

TEST_F(KitFlatSpinButton, KitFlatSpinButtonKeysClickOncePerPress) {
    spin->SetTabStop(true);
    Focus(spin);
    Key(VK_UP);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"up"}));
    EXPECT_TRUE(spin->UpButton()->GetFocused());
    Key(VK_DOWN);
    Key(VK_SPACE);  // the button with the mark: now the down button
    EXPECT_EQ(sink.log, (std::vector<std::string>{"up", "down", "down"}));
    EXPECT_TRUE(spin->DownButton()->GetFocused());
    EXPECT_FALSE(spin->UpButton()->GetFocused());
}

// ---- spin edits --------------------------------------------------------------------------------------

TEST_F(KitFlatControls, KitFlatSpinEditIntegerValueRules) {
    auto* e = Add<TFlatSpinEditInteger>(10, 10, 80, 21);
    EXPECT_EQ(e->GetText(), "0");
    e->SetMinValue(1);
    e->SetMaxValue(10);
    e->SetValue(15);
    EXPECT_EQ(e->GetText(), "10");
    e->SetValue(-4);
    EXPECT_EQ(e->GetText(), "1");
    for (const char* bad : {"abc", "2.5", ""}) {
        e->SetText(bad);
        EXPECT_EQ(e->GetValue(), 1) << bad;
    }
    // Equal limits (the scale dialog's denominators): anything is kept, and an empty text reads 0.
    e->SetMinValue(0);
    e->SetMaxValue(0);
    e->SetValue(-7);
    EXPECT_EQ(e->GetText(), "-7");
    e->SetValue(2000);
    EXPECT_EQ(e->GetValue(), 2000);
    e->SetText("");
    EXPECT_EQ(e->GetValue(), 0);
    // Stepping by Increment from the spin button and the arrow keys; saturated at the integer range.
    e->SetValue(5);
    e->SetIncrement(3);
    h.Click(e->Button()->Handle(), 5, 3);
    h.Drain();
    EXPECT_EQ(e->GetText(), "8");
    Focus(e);
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(e->GetText(), "2");
    e->SetValue(2147483646);
    e->StepUp();
    EXPECT_EQ(e->GetText(), "2147483647");
}

TEST_F(KitFlatControls, KitFlatSpinEditFloatValueRulesAndSteps) {
    auto* e = Add<TFlatSpinEditFloat>(10, 10, 80, 21);
    EXPECT_EQ(e->GetText(), "0.00");
    EXPECT_EQ(e->GetIncrement(), 0.5L);
    for (auto [text, want] : std::vector<std::pair<const char*, long double>>{
             {"(12.5)", -12.5L}, {"1 000.5", 1000.5L}, {"x", 0.0L}, {"4", 4.0L}}) {
        e->SetText(text);
        EXPECT_EQ(e->GetValue(), want) << text;
    }
    e->SetMinValue(-100);
    e->SetMaxValue(1000);
    e->SetText("x");
    EXPECT_EQ(e->GetValue(), -100.0L);
    e->SetValue(1e6L);
    EXPECT_EQ(e->GetText(), "1000");
    // Ten steps of 0.1 up from 0 show "1".
    e->SetValue(0);
    e->SetIncrement(0.1L);
    for (int i = 0; i < 10; ++i) {
        h.Click(e->Button()->Handle(), 5, 3);
        h.Drain();
    }
    EXPECT_EQ(e->GetText(), "1");
    // A new format re-formats the current value.
    e->SetFloatFormat(ffFixed);
    EXPECT_EQ(e->GetText(), "1.00");
    e->SetDigits(3);
    EXPECT_EQ(e->GetText(), "1.000");
    // Read-only: the steps beep and change nothing.
    e->SetReadOnly(true);
    unsigned beeps = BeepCount();
    h.Click(e->Button()->Handle(), 5, 3);
    h.Drain();
    EXPECT_EQ(e->GetText(), "1.000");
    EXPECT_EQ(BeepCount(), beeps + 1);
}

TEST_F(KitFlatControls, KitFlatSpinEditKeyFilterPasteCutAndEditorEnabled) {
    auto* e = Add<TFlatSpinEditFloat>(10, 10, 80, 21);
    Focus(e);
    e->SetText("");
    struct Case {
        const char* typed;
        bool accepted;
    } cases[] = {{"5", true}, {".", true}, {"-", true}, {"+", true}, {"a", false}, {",", false}, {" ", false}};
    for (auto c : cases) {
        e->SetText("");
        unsigned beeps = BeepCount();
        Type(c.typed);
        EXPECT_EQ(e->GetText(), c.accepted ? c.typed : "") << c.typed;
        EXPECT_EQ(BeepCount(), beeps + (c.accepted ? 0 : 1)) << c.typed;
    }
    // Enter is refused with a beep; Backspace passes.
    e->SetText("12");
    e->SelectAll();
    e->SetSelStart(2);
    unsigned beeps = BeepCount();
    Key(VK_RETURN);
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(e->GetText(), "12");
    Key(VK_BACK);
    EXPECT_EQ(e->GetText(), "1");
    // Paste and cut work while the editor is enabled ...
    Clipboard().SetAsText("34");
    e->SetSelStart(1);
    Key('V', {ui::test::ssCtrl});
    EXPECT_EQ(e->GetText(), "134");
    // ... and not without it; typing neither, but the arrows and the spin button still step.
    e->SetEditorEnabled(false);
    e->SelectAll();
    Key('X', {ui::test::ssCtrl});
    EXPECT_EQ(e->GetText(), "134");
    e->SetSelStart(3);
    Key('V', {ui::test::ssCtrl});
    Key(VK_INSERT, {ui::test::ssShift});
    Key(VK_DELETE, {ui::test::ssShift});
    EXPECT_EQ(e->GetText(), "134");
    beeps = BeepCount();
    Type("7");
    Key(VK_BACK);
    EXPECT_EQ(e->GetText(), "134");
    EXPECT_EQ(BeepCount(), beeps + 2);
    Key(VK_UP);
    EXPECT_EQ(e->GetText(), "134.5");
    h.Click(e->Button()->Handle(), 15, 3);
    h.Drain();
    EXPECT_EQ(e->GetText(), "134");
}

TEST_F(KitFlatControls, KitFlatSpinEditClampsOnExitSelectsOnEnterAndLaysOutItsButton) {
    auto* e = Add<TFlatSpinEditInteger>(10, 10, 80, 25);
    auto* other = Add<TFlatEdit>(10, 60);
    e->SetMinValue(1);
    e->SetMaxValue(10);
    e->SetText("50");
    Focus(e);
    EXPECT_EQ(e->GetSelLength(), 2);  // AutoSelect
    Focus(other);
    EXPECT_EQ(e->GetText(), "10");
    // The spin button sits at (width − 22 − 5, 0), height − 6; the edit rectangle ends 25 pixels before
    // the client's right edge.
    EXPECT_EQ(e->Button()->BoundsRect(), (TRect{80 - 22 - 5, 0, 80 - 5, 25 - 6}));
    RECT r{};
    SendMessage(e->Handle(), EM_GETRECT, 0, LPARAM(&r));
    EXPECT_EQ(r.right, e->GetClientRect().Width() - 25);
    // Too low a height is raised to tmHeight + 7.
    e->SetHeight(10);
    h.Drain();
    EXPECT_EQ(e->GetHeight(), 12 + 7);
}

// The pointer leaves the window straight from a flat speed button or either half of a spin edit's
// button, with no move elsewhere inside the window first: the shared timer sees it gone and the raised
// border goes back to the border colour.
TEST_F(KitFlatControls, KitFlatHoverEndsWhenThePointerLeavesTheWindowFromTheButton) {
    auto* b = Add<TFlatSpeedButton>(10, 10);
    auto* e = Add<TFlatSpinEditInteger>(60, 10, 80, 25);
    struct Case {
        const char* what;
        TFlatSpeedButton* button;
    };
    for (const Case& c : {Case{"speed button", b}, Case{"spin up", e->Button()->UpButton()},
                          Case{"spin down", e->Button()->DownButton()}}) {
        SCOPED_TRACE(c.what);
        TFlatSpeedButton* button = c.button;
        const TPoint p = form->ScreenToClient(button->ClientToScreen({button->GetWidth() / 2, button->GetHeight() / 2}));
        h.Move(form->Handle(), p.x, p.y);
        h.Drain();
        ASSERT_TRUE(button->MouseInControl());
        const TPoint corner = form->ScreenToClient(button->ClientToScreen({0, 0}));
        ASSERT_EQ(h.Pixel(form->Handle(), corner.x, corner.y + 3), Rgb(button->GetColorHighLight()));
        h.PointerLeave(form->Handle(), {700, 600});  // the form covers (100, 100)-(500, 400)
        h.Drain();
        h.Advance(100);
        EXPECT_FALSE(button->MouseInControl());
        EXPECT_EQ(h.Pixel(form->Handle(), corner.x, corner.y + 3), Rgb(button->GetColorBorder()));
    }
}

// Run in-process and again by the child of KitFlatSpinValue.ValueRulesHoldUnderTheRussianLocale with
// the C library's locale switched to ru_RU.UTF-8 (decimal point ","): a typed "12.5" is 12.5.
TEST_F(KitFlatControls, KitFlatSpinEditReadsTwelveAndAHalfUnderTheProcessLocale) {
    std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "");
    kvtest::ScopedRestore thousands{plat::ThousandSeparator, plat::SetThousandSeparator};
    auto* e = Add<TFlatSpinEditFloat>(10, 10, 80, 21);
    Focus(e);
    e->SelectAll();
    Type("12.5");
    EXPECT_EQ(e->GetText(), "12.5");
    EXPECT_EQ(e->GetValue(), 12.5L);
    e->SetValue(0.25L);
    EXPECT_EQ(e->GetText(), "0.25");
    // Settings whose thousands separator is the decimal point: still 12.5, never 125.
    plat::SetThousandSeparator('.');
    e->SetText("12.5");
    EXPECT_EQ(e->GetValue(), 12.5L);
    auto* n = Add<TFlatSpinEditInteger>(10, 40, 80, 21);
    n->SetText("2000");
    EXPECT_EQ(n->GetValue(), 2000);
    std::setlocale(LC_ALL, before.c_str());
}

// ---- the looks, for review -------------------------------------------------------------------------------

TEST_F(KitFlatControls, KitFlatSnapshotOfTheFlatControls) {
    form->SetColor(gdi::clBtnFace);
    auto* idle = Add<TFlatEdit>(10, 10);
    idle->SetText("idle");
    auto* focused = Add<TFlatEdit>(10, 40);
    focused->SetText("focused");
    auto* white = Add<TFlatEdit>(10, 70);
    white->SetColorFlat(gdi::clWhite);
    white->SetText("ColorFlat white");
    std::vector<TFlatSpeedButton*> buttons;
    for (int i = 0; i < 4; ++i) {
        auto* b = Add<TFlatSpeedButton>(150 + 40 * i, 10, 36, 36);
        b->SetCaption("B");
        b->SetLayout(blGlyphLeft);
        b->SetGlyph(LoadFlatGlyph("FlatUp").get());
        buttons.push_back(b);
    }
    buttons[2]->SetGroupIndex(1);
    buttons[2]->SetDown(true);
    buttons[3]->SetEnabled(false);
    auto* spin = Add<TSpinButton>(150, 60, 21, 10);
    auto* big = Add<TSpinButton>(180, 60, 21, 16);
    auto* ni = Add<TFlatSpinEditInteger>(150, 90, 80, 21);
    ni->SetValue(2000);
    auto* nf = Add<TFlatSpinEditFloat>(240, 90, 80, 21);
    nf->SetValue(12.5L);
    auto* nw = Add<TFlatSpinEditFloat>(150, 120, 80, 21);
    nw->SetColorFlat(gdi::clWhite);
    nw->SetValue(-100);
    Focus(focused);
    h.Move(form->Handle(), 150 + 40 + 5, 15);  // hover the second button
    h.Drain();
    (void)spin;
    (void)big;
    ASSERT_FALSE(LoadFlatGlyph("FlatUp")->Empty());
    std::string path = kit::test::WriteSnapshot(h.Snapshot(form->Handle()), "flat/flat_controls");
    std::cout << "snapshot: " << path << "\n";
    // The glyph's arrow is drawn, its black background is not: the up button's arrow tip pixel.
    auto* up = spin->UpButton();
    gdi::POINT g = up->GlyphPos();
    EXPECT_EQ(h.Pixel(spin->Handle(), g.x + 4, g.y), gdi::RGB(0x40, 0x40, 0x40));
    EXPECT_NE(h.Pixel(spin->Handle(), g.x, g.y), gdi::RGB(0, 0, 0));
}

}  // namespace

namespace {

// The flat controls as the programs' forms set them: read from a form file, laid out, navigated with
// Tab, and written back without their inner spin buttons.
TEST_F(KitFlatControls, KitFlatSpinEditReadFromAFormFileAsTheWindowsSetThem) {
    const std::string text = R"(TForm F {
  Left = 0  Top = 0  Width = 300  Height = 200  Color = clBtnFace
  TFlatEdit Name { Left = 8  Top = 8  Width = 120  Height = 21  ColorFlat = clWhite  TabOrder = 0  Text = "Опора 1" }
  TFlatSpinEditFloat Temp { Left = 8  Top = 40  Width = 80  Height = 21  Digits = 2  Precision = 9
    FloatFormat = ffGeneral  AutoSize = False  Increment = 0.1  ColorFlat = clWhite  MaxValue = 1000
    MinValue = -100  Value = 4  TabOrder = 1 }
  TFlatSpinEditInteger MG { Left = 8  Top = 70  Width = 80  Height = 21  AutoSize = False  ColorFlat = clBtnHighlight
    MaxValue = 0  MinValue = 0  ParentColor = True  Value = 2000  TabOrder = 2 }
}
)";
    auto* f = NewComponent<TForm>(&Application());
    ReadComponentText(*f, text, "flat.form");
    auto* name = dynamic_cast<TFlatEdit*>(f->FindComponent("Name"));
    auto* temp = dynamic_cast<TFlatSpinEditFloat*>(f->FindComponent("Temp"));
    auto* mg = dynamic_cast<TFlatSpinEditInteger*>(f->FindComponent("MG"));
    ASSERT_TRUE(name && temp && mg);
    f->Show();
    h.Drain();
    EXPECT_EQ(name->GetColorFlat(), gdi::clWhite);
    EXPECT_FALSE(name->GetParentColor());
    EXPECT_EQ(name->GetText(), "Опора 1");
    // Loaded fits the heights to the font: tmHeight + 6 for the edit, at least tmHeight + 7 for the spin edits.
    EXPECT_EQ(name->GetHeight(), 12 + 6);
    EXPECT_EQ(temp->GetHeight(), 12 + 7);
    EXPECT_EQ(temp->GetText(), "4");
    EXPECT_EQ(temp->GetValue(), 4.0L);
    EXPECT_EQ(temp->GetIncrement(), 0.1L);
    EXPECT_EQ(temp->GetMaxValue(), 1000.0L);
    EXPECT_EQ(temp->GetMinValue(), -100.0L);
    EXPECT_EQ(mg->GetValue(), 2000);
    EXPECT_TRUE(mg->GetParentColor());
    EXPECT_EQ(mg->GetColorFlat(), gdi::clBtnFace);  // the form's colour, ParentColor read after ColorFlat
    // Tab goes on from a spin edit (a multi-line edit inside) to the next control.
    temp->SetFocus();
    h.Drain();
    Key(VK_TAB);
    EXPECT_TRUE(mg->Focused());
    Key(VK_TAB, {ui::test::ssShift});
    EXPECT_TRUE(temp->Focused());
    // Written back: the properties, not the inner spin buttons.
    std::string written = WriteComponentText(*f);
    EXPECT_NE(written.find("TFlatSpinEditFloat Temp"), std::string::npos);
    EXPECT_NE(written.find("Increment = 0.1"), std::string::npos) << written;
    EXPECT_EQ(written.find("TSpinButton"), std::string::npos) << written;
    EXPECT_EQ(written.find("TTimerSpeedButton"), std::string::npos) << written;
}

}  // namespace

namespace {

// A flat edit that follows its parent's colour keeps doing so through a write and a read: the text
// written from the read form is the text written before, whichever order the file had.
TEST_F(KitFlatControls, KitFlatEditsKeepParentColorThroughAFormsWriteAndRead) {
    const std::string text = R"(TForm F {
  Left = 0  Top = 0  Width = 300  Height = 200  Color = clMoneyGreen
  TFlatEdit Follows { Left = 8  Top = 8  Width = 120  Height = 21  ColorFlat = clWhite  ParentColor = True }
  TFlatEdit Own { Left = 8  Top = 40  Width = 120  Height = 21  ColorFlat = clAqua }
  TFlatSpinEditInteger Spin { Left = 8  Top = 70  Width = 80  Height = 21  ParentColor = True  ColorFlat = clRed }
}
)";
    auto read = [&](const std::string& form) {
        auto* f = NewComponent<TForm>(&Application());
        ReadComponentText(*f, form, "flat.form");
        return f;
    };
    TForm* first = read(text);
    const std::string once = WriteComponentText(*first);
    first->SetName("Written");  // the text's root name goes to the form that reads it
    TForm* second = read(once);
    const std::string twice = WriteComponentText(*second);
    EXPECT_EQ(twice, once);
    auto* follows = dynamic_cast<TFlatEdit*>(second->FindComponent("Follows"));
    auto* own = dynamic_cast<TFlatEdit*>(second->FindComponent("Own"));
    auto* spin = dynamic_cast<TFlatSpinEditInteger*>(second->FindComponent("Spin"));
    ASSERT_TRUE(follows && own && spin);
    EXPECT_TRUE(follows->GetParentColor());
    EXPECT_EQ(follows->GetColorFlat(), gdi::clMoneyGreen);
    EXPECT_FALSE(own->GetParentColor());
    EXPECT_EQ(own->GetColorFlat(), gdi::clAqua);
    // ColorFlat read after ParentColor in the file is the edit's own colour, as read.
    EXPECT_FALSE(spin->GetParentColor());
    EXPECT_EQ(spin->GetColorFlat(), gdi::clRed);
    // The parent's colour reaches the following edit, not the other.
    second->SetColor(gdi::clSkyBlue);
    EXPECT_EQ(follows->GetColorFlat(), gdi::clSkyBlue);
    EXPECT_EQ(own->GetColorFlat(), gdi::clAqua);
}

TEST_F(KitFlatControls, KitFlatSpeedButtonTakesItsActionsCaptionStateClickAndImage) {
    auto* images = NewComponent<TImageList>(form);
    images->SetWidth(8);
    images->SetHeight(8);
    TBitmap red;
    red.SetSize(8, 8);
    red.Canvas()->GetBrush()->SetColor(gdi::clRed);
    red.Canvas()->FillRect({0, 0, 8, 8});
    // The image's left column is its transparent colour: the glyph shows magenta there.
    red.Canvas()->GetBrush()->SetColor(gdi::clLime);
    red.Canvas()->FillRect({0, 0, 1, 8});
    images->AddMasked(&red, gdi::clLime);
    auto* actions = NewComponent<TActionList>(form);
    actions->SetImages(images);
    auto* action = NewComponent<TAction>(form);
    action->SetActionList(actions);
    action->SetCaption("Run");
    action->SetImageIndex(0);
    action->SetEnabled(false);
    auto* b = Add<TFlatSpeedButton>(10, 10);
    b->SetAction(action);
    EXPECT_EQ(b->GetCaption(), "Run");
    EXPECT_FALSE(b->GetEnabled());
    ASSERT_FALSE(b->GetGlyph()->Empty());
    EXPECT_EQ(b->GetGlyph()->GetWidth(), 8);
    EXPECT_EQ(b->GetNumGlyphs(), 1);
    EXPECT_EQ(b->GetGlyph()->Canvas()->GetPixel(0, 3), gdi::RGB(255, 0, 255));
    EXPECT_EQ(b->GetGlyph()->Canvas()->GetPixel(4, 3), gdi::RGB(255, 0, 0));
    // A button with a glyph of its own keeps it.
    auto* other = Add<TFlatSpeedButton>(50, 10);
    TBitmap own;
    own.SetSize(16, 16);
    other->SetGlyph(&own);
    other->SetAction(action);
    EXPECT_EQ(other->GetGlyph()->GetWidth(), 16);
    // The action's state follows; its click runs the action.
    action->SetEnabled(true);
    EXPECT_TRUE(b->GetEnabled());
    int runs = 0;
    struct Counter : TObject {
        int* runs = nullptr;
        void Run(TObject*) { ++*runs; }
    } counter;
    counter.runs = &runs;
    action->SetOnExecute(TNotifyEvent::Of(&counter, &Counter::Run));
    b->Click();
    EXPECT_EQ(runs, 1);
}

}  // namespace
