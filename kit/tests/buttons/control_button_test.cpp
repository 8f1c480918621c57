// The control button: auto repeat on the fake clock (first repeat after 400 ms, then every 100 ms, one
// more click on a release inside), the glyph's cell count and the cell drawn per state, the classic
// arrow face, form streaming, and the reviewed snapshots of its looks.
#include <gtest/gtest.h>

#include "kit/buttons/button.h"
#include "kit/buttons/control_button.h"
#include "kit/services/themes.h"
#include "kit/kit.h"
#include "kit/tests/buttons/button_test_util.h"
#include "platform/gdi/colors.h"
#include "platform/objects/filer.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzControlButton;

// Logs each click as milliseconds on the harness clock since start. A test that checks times sets
// start just before its press; one that only counts clicks can leave it at 0.
class Stamps : public TObject {
public:
    explicit Stamps(test::AppHarness& h) : h_(h) {}
    void Click(TObject*) { times.push_back(h_.Clock().NowMs() - start); }
    std::vector<std::int64_t> times;
    std::int64_t start = 0;

private:
    test::AppHarness& h_;
};

// The member order matters: form is created through h, and stamps keeps a reference to h, so h has
// to be declared first. Input is sent to the form's window, so points are form coordinates: with
// the button at (20, 20), the point (25, 25) is (5, 5) inside it.
class KitControlButton : public ::testing::Test {
protected:
    KitControlButton() { kit::RegisterKitClasses(); }
    // No size is set, so the button keeps the constructor's 17 x 21 and by default covers x 20 to
    // 36 and y 20 to 40 of the form.
    TQzControlButton* Make(int left = 20, int top = 20) {
        auto* b = NewComponent<TQzControlButton>(form);
        b->SetParent(form);
        b->SetLeft(left);
        b->SetTop(top);
        b->OnClick = TNotifyEvent::Of(&stamps, &Stamps::Click);
        h.Drain();
        return b;
    }
    // Drains first, so a repaint still pending from a state change is on the surface before the
    // pixel is read.
    gdi::COLORREF P(int x, int y) {
        h.Drain();
        return h.Pixel(form->Handle(), x, y);
    }
    static gdi::COLORREF C(gdi::TColor c) { return gdi::ColorToRGB(c); }

    test::AppHarness h;
    TForm* form = kit::test::ShownForm(h);
    Stamps stamps{h};
};

TEST_F(KitControlButton, ConstructorValues) {
    TQzControlButton b(nullptr);
    EXPECT_EQ(b.GetWidth(), 17);
    EXPECT_EQ(b.GetHeight(), 21);
    EXPECT_EQ(b.GetColor(), gdi::clBtnFace);
    EXPECT_EQ(b.GetInitialDelay(), 400);
    EXPECT_EQ(b.GetDelay(), 100);
    // Compared as a whole set, so an extra style flag fails here as well as a missing one.
    EXPECT_EQ(b.ControlStyle(), TControlStyle{csCaptureMouse});
    EXPECT_EQ(b.RepeatTimer(), nullptr);
}

TEST_F(KitControlButton, HeldForASecondItRepeatsFrom400EveryHundredAndClicksOnceMoreOnRelease) {
    TQzControlButton* b = Make();
    b->SetRepeatClicks(true);
    HWND f = form->Handle();
    // Taken before the press, as the repeat delays count from there and the expected times are
    // relative to it.
    stamps.start = h.Clock().NowMs();
    h.Press(f, 25, 25);
    h.Drain();
    EXPECT_TRUE(b->Down());
    h.Advance(1000);
    // The first repeat at 400 and six more at steps of 100 end exactly on 1000, so a tick due at
    // the end of the advance is included.
    EXPECT_EQ(stamps.times, (std::vector<std::int64_t>{400, 500, 600, 700, 800, 900, 1000}));
    h.Release(f, 25, 25);
    h.Drain();
    // Seven repeats plus the one click of the release inside.
    EXPECT_EQ(stamps.times.size(), 8u);
    EXPECT_FALSE(b->Down());
    // The timer stops with the release.
    h.Advance(1000);
    EXPECT_EQ(stamps.times.size(), 8u);
}

TEST_F(KitControlButton, HeldAndMovedOffItKeepsRepeatingAndReleasingOutsideGivesNoLastClick) {
    TQzControlButton* b = Make();
    b->SetRepeatClicks(true);
    HWND f = form->Handle();
    stamps.start = h.Clock().NowMs();
    h.Press(f, 25, 25);
    h.Advance(450);
    h.Move(f, 150, 150);
    // 450 + 250 = 700 ms in all: the click at 400 came before the move, those at 500, 600 and 700
    // with the pointer already off the button.
    h.Advance(250);
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(stamps.times, (std::vector<std::int64_t>{400, 500, 600, 700}));
    h.Release(f, 150, 150);
    h.Drain();
    EXPECT_EQ(stamps.times.size(), 4u);
    // Without RepeatClicks: one click, on the release inside.
    b->SetRepeatClicks(false);
    h.Press(f, 25, 25);
    h.Advance(1000);
    h.Release(f, 36, 40);  // (16, 20): the last pixel of the button
    h.Drain();
    // Four from the repeating part plus one: the 1000 ms of holding added nothing with
    // RepeatClicks off.
    EXPECT_EQ(stamps.times.size(), 5u);
    // A release at x = ClientWidth is outside.
    h.Press(f, 25, 25);
    h.Release(f, 37, 25);
    h.Drain();
    EXPECT_EQ(stamps.times.size(), 5u);
}

TEST_F(KitControlButton, TheGlyphSetsItsCellCountAndEachStateDrawsItsCell) {
    TQzControlButton* b = Make();
    TBitmap glyph;
    glyph.SetSize(48, 16);
    // Three cells in red, green and blue; the bottom-left pixel (the transparent colour) fuchsia.
    const gdi::TColor cells[] = {gdi::clRed, gdi::clLime, gdi::clBlue};
    // Cell i spans x from i * 16 up to, but not including, i * 16 + 16, so the blue one is 32 to
    // 47.
    for (int i = 0; i < 3; ++i) {
        glyph.Canvas()->GetBrush()->SetColor(cells[i]);
        glyph.Canvas()->FillRect({i * 16, 0, i * 16 + 16, 16});
    }
    // Set after the fills, which would otherwise paint over it. Left red, this pixel would make
    // red the transparent colour and the first cell would vanish.
    glyph.Canvas()->SetPixel(0, 15, gdi::clFuchsia);
    b->SetGlyph(&glyph);
    // Nothing sets the count by hand: it comes from width over height, 48 / 16 = 3.
    EXPECT_EQ(b->GetNumGlyphs(), 3);
    // Centred in (1, 1, 16, 20): left = (1 + 16 - 16) / 2 = 0, top = (1 + 20 - 16) / 2 = 2; form (20, 22).
    EXPECT_EQ(P(28, 30), C(gdi::clRed));
    b->SetEnabled(false);
    EXPECT_EQ(P(28, 30), C(gdi::clLime));
    b->SetEnabled(true);
    h.Press(form->Handle(), 25, 25);
    // Down: the third cell, moved by (1, 1).
    EXPECT_EQ(P(28, 30), C(gdi::clBlue));
    // With the shift the cell starts at (21, 23), so this is its last pixel, (15, 15). Unshifted
    // it would end at (35, 37) and this point would miss it.
    EXPECT_EQ(P(36, 38), C(gdi::clBlue));
    h.Release(form->Handle(), 25, 25);
    // Widths that are no multiple keep the count; counts above 4 give 1.
    glyph.SetSize(30, 16);
    // 30 is no multiple of 16, so the 3 from before stays. Below, 80 / 16 = 5 is over the limit
    // and gives 1, while 64 / 16 = 4 is still accepted.
    b->SetGlyph(&glyph);
    EXPECT_EQ(b->GetNumGlyphs(), 3);
    glyph.SetSize(80, 16);
    b->SetGlyph(&glyph);
    EXPECT_EQ(b->GetNumGlyphs(), 1);
    glyph.SetSize(64, 16);
    b->SetGlyph(&glyph);
    EXPECT_EQ(b->GetNumGlyphs(), 4);
}

TEST_F(KitControlButton, TheClassicDownArrowFace) {
    TQzControlButton* b = Make();
    b->SetStyle(kit::cbsDown);
    // fsButtonUp takes two rings: inside (2, 2, 15, 19). Centre x = 2 + 13 / 2 = 8, y = 2 + 17 / 2 = 10
    // (odd height), plus 1 for the plain form: the apex (8, 11), rows of 3, 5, 7 above it.
    const int L = 20, T = 20;
    EXPECT_EQ(P(L + 8, T + 11), C(gdi::clBlack));
    EXPECT_EQ(P(L + 7, T + 11), C(gdi::clBtnFace));
    // The widest row, y = 8, runs from 8 - 3 = 5 to 8 + 3 = 11. The pixels checked next, one to
    // its left and one above it, must still be face colour.
    EXPECT_EQ(P(L + 5, T + 8), C(gdi::clBlack));
    EXPECT_EQ(P(L + 11, T + 8), C(gdi::clBlack));
    EXPECT_EQ(P(L + 4, T + 8), C(gdi::clBtnFace));
    EXPECT_EQ(P(L + 8, T + 7), C(gdi::clBtnFace));
    // Disabled: the arrow in clBtnShadow.
    b->SetEnabled(false);
    EXPECT_EQ(P(L + 8, T + 11), C(gdi::clBtnShadow));
}

TEST_F(KitControlButton, FlatFollowsThePointerAndStreams) {
    TQzControlButton* b = Make();
    b->SetFlat(true);
    h.Move(form->Handle(), 25, 25);
    h.Drain();
    EXPECT_TRUE(b->MouseInControl());
    h.Press(form->Handle(), 25, 25);
    h.Release(form->Handle(), 25, 25);
    h.Drain();
    // Synchronised after the release: still over it.
    EXPECT_TRUE(b->MouseInControl());
    h.Move(form->Handle(), 150, 150);
    h.Drain();
    EXPECT_FALSE(b->MouseInControl());

    b->SetName("Spin");
    b->OnClick = {};
    std::string text = WriteComponentText(*b);
    // The search is for a plain substring of the whole text, so "Delay" also catches
    // "InitialDelay".
    for (const char* absent : {"InitialDelay", "Delay", "RepeatClicks", "NumGlyphs", "Style"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    b->SetStyle(kit::cbsDropDown);
    b->SetRepeatClicks(true);
    b->SetDelay(50);
    text = WriteComponentText(*b);
    for (const char* line : {"Flat = True", "Style = cbsDropDown", "RepeatClicks = True", "Delay = 50"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    TQzControlButton copy(nullptr);
    ReadComponentText(copy, text, "copy.form");
    EXPECT_EQ(WriteComponentText(copy), text);
}

TEST_F(KitControlButton, ReviewSnapshotsOfEachLook) {
    std::vector<gdi::Surface> shots;
    // The button is drawn on the form's surface, so its picture is cut out of the form's snapshot
    // at the button's Left and Top.
    auto grab = [&](TQzControlButton* b) {
        h.Drain();
        gdi::Surface all = h.Snapshot(form->Handle());
        gdi::Surface one(b->GetWidth(), b->GetHeight());
        for (int y = 0; y < one.Height(); ++y)
            for (int x = 0; x < one.Width(); ++x) one.Set(x, y, all.Get(b->GetLeft() + x, b->GetTop() + y));
        shots.push_back(one);
    };
    int left = 10;
    for (auto style : {kit::cbsUp, kit::cbsDown, kit::cbsLeft, kit::cbsRight, kit::cbsDropDown}) {
        for (bool flat : {false, true}) {
            TQzControlButton* b = Make(left, 10);
            // Steps of 20 leave 3 pixels between buttons 17 wide. The ten stand at 10 to 190, so
            // the last ends inside the form's width of 300.
            left += 20;
            b->SetStyle(style);
            b->SetFlat(flat);
            grab(b);  // normal
            h.Move(form->Handle(), b->GetLeft() + 5, 15);
            grab(b);  // hot
            h.Press(form->Handle(), b->GetLeft() + 5, 15);
            grab(b);  // pressed
            h.Release(form->Handle(), b->GetLeft() + 5, 15);
            // Parks the pointer clear of the row, so the disabled shot and the next button's
            // normal shot are not taken hot.
            h.Move(form->Handle(), 290, 190);
            b->SetEnabled(false);
            grab(b);  // disabled
        }
    }
    kit::test::WriteReviewSnapshot("control_button", shots);
    // Five styles, flat or not, in four states: 5 * 2 * 4. The looks themselves are not compared,
    // only written out.
    EXPECT_EQ(shots.size(), 40u);
}

}  // namespace

namespace {

// With visual styles on (a recording service), the elements and states asked for.
TEST(KitControlButtonThemed, AFlatArrowDrawsNoSpinElementUntilItIsHotOrDown) {
    kit::RegisterKitClasses();
    auto service = std::make_unique<kit::RecordingThemeService>();
    // The plain pointer has to be fetched before the move below, which leaves service empty. As
    // scoped is declared before the harness, it also outlives it, and the form can still paint
    // while being torn down.
    kit::RecordingThemeService* themes = service.get();
    kit::ScopedThemeService scoped(std::move(service));
    test::AppHarness h;
    TForm* form = kit::test::ShownForm(h);
    auto* b = NewComponent<TQzControlButton>(form);
    b->SetParent(form);
    b->SetBounds(20, 20, 17, 21);
    b->SetStyle(kit::cbsUp);
    b->SetFlat(true);
    h.Drain();
    // rfind with position 0 matches only at the start of the string, so this counts the calls that
    // begin with the SPIN prefix.
    auto spins = [&] {
        int n = 0;
        for (const auto& c : themes->calls) n += c.rfind("DrawThemeBackground(SPIN", 0) == 0;
        return n;
    };
    EXPECT_EQ(spins(), 0);
    themes->calls.clear();
    h.Move(form->Handle(), 25, 25);
    h.Drain();
    // An assertion that ends the test, because back() on an empty list would be undefined.
    ASSERT_GT(spins(), 0);
    EXPECT_EQ(themes->calls.back(), "DrawThemeBackground(SPIN,1,2,0,0,17,21)");
    h.Press(form->Handle(), 25, 25);
    h.Drain();
    EXPECT_EQ(themes->calls.back(), "DrawThemeBackground(SPIN,1,3,0,0,17,21)");
    h.Release(form->Handle(), 25, 25);
}

TEST(KitButtonThemed, ThePushButtonElementStateFollowsTheButton) {
    kit::RegisterKitClasses();
    auto service = std::make_unique<kit::RecordingThemeService>();
    kit::RecordingThemeService* themes = service.get();
    kit::ScopedThemeService scoped(std::move(service));
    test::AppHarness h;
    TForm* form = kit::test::ShownForm(h);
    auto* b = NewComponent<kit::TQzButton>(form);
    b->SetParent(form);
    b->SetBounds(10, 10, 75, 25);
    auto* other = NewComponent<kit::TQzButton>(form);
    other->SetParent(form);
    other->SetBounds(100, 10, 70, 25);  // another size: its calls differ
    // Takes the focus away from b, so that b starts in state 1 and not in the focused state 5.
    other->SetFocus();
    h.Drain();
    // Walks the log backwards to the newest push button call of b's size and returns its one-digit
    // state, or -1 if there is none. The log is never cleared, so a missed repaint returns the
    // previous state; no two successive expectations are equal, so that shows up.
    auto last = [&] {
        h.Drain();
        for (auto it = themes->calls.rbegin(); it != themes->calls.rend(); ++it)
            if (it->rfind("DrawThemeBackground(BUTTON,1,", 0) == 0 && it->find(",0,0,75,25)") != std::string::npos)
                return (*it)[std::string("DrawThemeBackground(BUTTON,1,").size()] - '0';
        return -1;
    };
    b->Invalidate();
    EXPECT_EQ(last(), 1);  // normal
    // Sent to b's own window, so the point is relative to b and not to the form.
    h.Move(b->Handle(), 5, 5);
    EXPECT_EQ(last(), 2);  // hot
    h.Press(b->Handle(), 5, 5);
    EXPECT_EQ(last(), 3);  // pressed
    h.Release(b->Handle(), 5, 5);
    // The press gave b the focus, yet with the pointer still over it hot wins over defaulted. Only
    // moving off, below, brings out state 5.
    EXPECT_EQ(last(), 2);  // focused but hot
    h.Move(form->Handle(), 250, 150);
    EXPECT_EQ(last(), 5);  // focused: defaulted
    b->SetEnabled(false);
    EXPECT_EQ(last(), 4);  // disabled
}

}  // namespace
