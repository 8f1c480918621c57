// The kit's label and link label on NullHost with the fixed-metric font engine ("MS Sans Serif" -11:
// advance 7, ascent 9, tmHeight 12; a glyph is a box 6 wide from the cell top to the baseline). The text
// passes are read from a recording DC (where each pass is drawn) and from pixels (in which colour);
// expected rectangles and pixels are worked out by hand from the label's description.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/graphics/colors.h"
#include "kit/labels/label.h"
#include "kit/services/frame_controller.h"
#include "kit/test_support/stored_png_codec.h"
#include "platform/base/test_support/scripted_services.h"
#include "platform/base/ui_language.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/forms.h"
#include "platform/win/messages.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using namespace kit;
using gdi::ColorToRGB;

class KitLabel : public ::testing::Test {
protected:
    KitLabel() {
        RegisterKitClasses();
        form = Application().CreateForm<TForm>();
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 200, 100);
        form->SetColor(gdi::clWhite);
    }
    TQzLabel* Label(int left, int top, int width, int height, const std::string& caption) {
        auto* l = NewComponent<TQzLabel>(form);
        l->SetParent(form);
        l->SetAutoSize(false);
        l->SetBounds(left, top, width, height);
        l->SetCaption(caption);
        l->SetColor(gdi::clYellow);
        return l;
    }
    // The label's text output when the form paints into a recording DC: the DrawText and TextOut calls.
    std::vector<std::string> TextCalls() {
        gdi::HDC dc = gdi::CreateCompatibleDC(0);
        gdi::HBITMAP bmp = gdi::CreateBitmap(200, 100, 1, 32);
        gdi::HGDIOBJ old = gdi::SelectObject(dc, bmp);
        auto rec = gdi::StartRecording(dc);
        win::SendMessage(form->Handle(), win::WM_PRINTCLIENT, win::WPARAM(dc), win::PRF_CLIENT);
        gdi::StopRecording(dc);
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(bmp);
        gdi::DeleteDC(dc);
        std::vector<std::string> out;
        for (const auto& c : rec->calls)
            if (c.rfind("DrawText", 0) == 0 || c.rfind("TextOut", 0) == 0 || c.rfind("ExtTextOut", 0) == 0)
                out.push_back(c);
        return out;
    }
    gdi::COLORREF Px(int x, int y) { return h.Pixel(form->Handle(), x, y); }
    void Show() {
        form->Show();
        h.Drain();
    }
    static gdi::COLORREF C(gdi::TColor c) { return ColorToRGB(c); }

    ui::test::AppHarness h;
    TForm* form = nullptr;
};

// ---- writers -----------------------------------------------------------------------------------------

TEST_F(KitLabel, AngleAndRotationWritersFollowTheirRules) {
    TQzLabel* l = Label(0, 0, 50, 20, "x");
    struct Case {
        int set;
        int stored;
    };
    // Negative angles (whole turns included) land in 0..359.
    for (Case c : {Case{-90, 270}, Case{450, 90}, Case{-450, 270}, Case{720, 0}, Case{359, 359}}) {
        l->SetAngle(c.set);
        EXPECT_EQ(l->GetAngle(), c.stored) << c.set;
    }
    // A turned label becomes roFlat, and its raster face gives way to one that can be turned.
    EXPECT_EQ(l->GetRotation(), roFlat);
    EXPECT_EQ(l->GetFont()->GetName(), "Verdana");
    l->SetAngle(0);
    EXPECT_EQ(l->GetRotation(), roFlat);

    l->SetRotation(roCurve);
    l->SetAngle(45);
    l->SetCenterPoint(cpLowerLeft);
    l->SetRotation(roCurve);  // unchanged: nothing reset
    EXPECT_EQ(l->GetAngle(), 45);
    l->SetRotation(roFlat);
    EXPECT_EQ(l->GetAngle(), 0);
    EXPECT_EQ(l->GetCenterPoint(), cpCenter);
    l->SetRotation(roCurve);
    l->SetAngle(30);
    l->SetCenterPoint(cpUpperRight);
    l->SetRotation(roNone);
    EXPECT_EQ(l->GetAngle(), 0);
    EXPECT_EQ(l->GetCenterPoint(), cpUpperRight);

    // A change to a raster font takes the angle back to 0.
    l->SetRotation(roFlat);
    l->SetAngle(90);
    l->GetFont()->SetName("MS Sans Serif");
    EXPECT_EQ(l->GetAngle(), 0);
    // A shortened caption cannot size itself.
    l->SetAutoSize(true);
    l->SetCondenseCaption(ccAtEnd);
    EXPECT_FALSE(l->GetAutoSize());
}

// ---- text passes -------------------------------------------------------------------------------------

TEST_F(KitLabel, RaisedAndRecessedPassesAreDrawnOffsetInTheirColours) {
    // Margin 2: the text area is (2, 2, 38, 18) in a label at (10, 10).
    TQzLabel* l = Label(10, 10, 40, 20, "I");
    l->SetTextMargin(2);
    l->SetHighlightColor(gdi::clRed);
    l->SetShadowColor(gdi::clBlue);
    l->SetTextStyle(tsRecessed);
    l->SetLightTextStyle(true);
    Show();
    // Only the highlight copy at +1, +1, then the main text.
    EXPECT_EQ(TextCalls(), (std::vector<std::string>{"DrawText(\"I\",3,3,39,19,$00000040)",
                                                     "DrawText(\"I\",2,2,38,18,$00000040)"}));
    // Main glyph 2..7 x 2..10 (label coordinates), the highlight box one further right and down.
    EXPECT_EQ(Px(10 + 2, 10 + 2), C(gdi::clWindowText));
    EXPECT_EQ(Px(10 + 8, 10 + 11), C(gdi::clRed));
    EXPECT_EQ(Px(10 + 1, 10 + 1), C(gdi::clYellow));

    l->SetLightTextStyle(false);
    h.Drain();
    EXPECT_EQ(TextCalls(), (std::vector<std::string>{"DrawText(\"I\",3,3,39,19,$00000040)",
                                                     "DrawText(\"I\",1,1,37,17,$00000040)",
                                                     "DrawText(\"I\",2,2,38,18,$00000040)"}));
    EXPECT_EQ(Px(10 + 1, 10 + 1), C(gdi::clBlue));
    EXPECT_EQ(Px(10 + 8, 10 + 11), C(gdi::clRed));

    // Raised: the shadow colour below right, the highlight above left; light: only the highlight.
    l->SetTextStyle(tsRaised);
    h.Drain();
    EXPECT_EQ(Px(10 + 8, 10 + 11), C(gdi::clBlue));
    EXPECT_EQ(Px(10 + 1, 10 + 1), C(gdi::clRed));
    l->SetLightTextStyle(true);
    EXPECT_EQ(TextCalls(), (std::vector<std::string>{"DrawText(\"I\",1,1,37,17,$00000040)",
                                                     "DrawText(\"I\",2,2,38,18,$00000040)"}));
}

TEST_F(KitLabel, ShadowFitsARightAlignedLabelAndDisabledIsOneGreyPass) {
    TQzLabel* l = Label(10, 10, 40, 20, "I");
    l->SetAlignment(taRightJustify);
    l->SetTextStyle(tsShadow);
    l->SetShadowColor(gdi::clBlue);
    Show();
    // Every pass moves 2 to the left: the main glyph ends at 38 - 1, its shadow at 40 - 1.
    EXPECT_EQ(TextCalls(), (std::vector<std::string>{"DrawText(\"I\",0,2,40,22,$00000042)",
                                                     "DrawText(\"I\",-2,0,38,20,$00000042)"}));
    EXPECT_EQ(Px(10 + 31, 10), C(gdi::clWindowText));
    EXPECT_EQ(Px(10 + 38, 10 + 10), C(gdi::clBlue));
    EXPECT_EQ(Px(10 + 39, 10 + 10), C(gdi::clYellow));

    l->SetEnabled(false);
    h.Drain();
    EXPECT_EQ(TextCalls(), (std::vector<std::string>{"DrawText(\"I\",-2,0,38,20,$00000042)"}));
    EXPECT_EQ(Px(10 + 31, 10), C(gdi::clGrayText));
    EXPECT_EQ(Px(10 + 38, 10 + 10), C(gdi::clYellow));
}

TEST_F(KitLabel, LayoutMovesTheTextDownByTheFreeHeight) {
    // One line of 12 in 20: tlCenter moves 4 down, tlBottom 8, and with a shadow 2 back up.
    TQzLabel* l = Label(10, 10, 40, 20, "I");
    l->SetLayout(tlCenter);
    Show();
    auto calls = TextCalls();
    ASSERT_EQ(calls.size(), 2u);  // measuring, then drawing
    EXPECT_EQ(calls[1], "DrawText(\"I\",0,4,40,24,$00000040)");
    l->SetLayout(tlBottom);
    l->SetTextStyle(tsShadow);
    calls = TextCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "DrawText(\"I\",2,8,42,28,$00000040)");
    EXPECT_EQ(calls[2], "DrawText(\"I\",0,6,40,26,$00000040)");
}

TEST_F(KitLabel, TurnedTextIsPlacedAboutTheCentreByAngle) {
    // 60 x 40 at (10, 10): reference point (30, 20); q = TextHeight("Pp") / 4 = 3; "ab" is 14 wide.
    TQzLabel* l = Label(10, 10, 60, 40, "ab");
    l->SetAngle(90);
    Show();
    struct Case {
        int angle;
        TAlignment alignment;
        TTextStyle style;
        std::vector<std::string> calls;
    };
    // a = Angle + 90 degrees: x -= round(cos a * q), and for other angles y += round(sin a * q).
    std::vector<Case> cases{
        {90, taLeftJustify, tsNormal, {"ExtTextOut(33,40,4,0,0,60,40,\"ab\",$00000000,24,900)"}},
        {90, taCenter, tsNormal, {"ExtTextOut(33,27,4,0,0,60,40,\"ab\",$00000000,24,900)"}},
        {0, taCenter, tsNormal, {"ExtTextOut(30,14,4,0,0,60,40,\"ab\",$00000000,6,0)"}},
        {0, taRightJustify, tsNormal, {"ExtTextOut(46,14,4,0,0,60,40,\"ab\",$00000000,0,0)"}},
        {180, taLeftJustify, tsNormal, {"ExtTextOut(60,17,4,0,0,60,40,\"ab\",$00000000,24,1800)"}},
        {270, taRightJustify, tsNormal, {"ExtTextOut(27,26,4,0,0,60,40,\"ab\",$00000000,24,2700)"}},
        {45, taLeftJustify, tsNormal, {"ExtTextOut(32,22,4,0,0,60,40,\"ab\",$00000000,30,450)"}},
        // e = ShadowDepth div 2 = 1: the shadow one down right, the main text one up left; W = 15.
        {0, taLeftJustify, tsShadow,
         {"ExtTextOut(2,15,4,1,1,61,41,\"ab\",$00808080,0,0)", "ExtTextOut(0,13,4,-1,-1,59,39,\"ab\",$00000000,0,0)"}},
    };
    for (const Case& c : cases) {
        l->SetAngle(c.angle);
        l->SetAlignment(c.alignment);
        l->SetTextStyle(c.style);
        EXPECT_EQ(TextCalls(), c.calls) << c.angle << " " << c.alignment;
    }
    EXPECT_EQ(l->GetRotation(), roFlat);
}

TEST_F(KitLabel, CurvedTextRunsClockwiseOneCharacterAtATime) {
    // 100 x 100, centre (50, 50), radii 50; h = TextHeight("Yy") = 12, each character turns by
    // (TextWidth("w") + 2) / 50 = 0.18 rad: the second at 50 - round(sin(-0.18) * 38) = 57,
    // 50 - round(cos(0.18) * 38) = 13, escapement round(-0.18 * 1800 / pi) = -103.
    TQzLabel* l = Label(10, 10, 100, 100, "ab");
    l->SetRotation(roCurve);
    Show();
    EXPECT_EQ(TextCalls(), (std::vector<std::string>{"TextOut(50,12,\"a\",$00000000,30,0)",
                                                     "TextOut(57,13,\"b\",$00000000,30,-103)"}));
    // Disabled: each character twice, highlight one down right, then the shadow colour.
    l->SetCaption("a");
    l->SetEnabled(false);
    EXPECT_EQ(TextCalls(), (std::vector<std::string>{"TextOut(51,13,\"a\",$00FFFFFF,30,0)",
                                                     "TextOut(50,12,\"a\",$00808080,30,0)"}));
    // The centre point moves the arc: lower centre (50, 100), radii (50, 100).
    l->SetEnabled(true);
    l->SetCenterPoint(cpLowerCenter);
    EXPECT_EQ(TextCalls(), (std::vector<std::string>{"TextOut(50,12,\"a\",$00000000,30,0)"}));
}

TEST_F(KitLabel, BordersFrameTheTextAreaAndTheControllerSetsThem) {
    TQzLabel* l = Label(10, 10, 40, 20, "I");
    l->SetBorderOuter(fsFlat);
    l->SetBorderWidth(2);
    l->SetBorderColor(gdi::clRed);
    l->SetBorderSides(TSides{sdLeft, sdTop});
    Show();
    // The flat ring (ShiftLightness(clBtnShadow, 30)) then the 2-pixel band on the left and top; the text
    // starts inside both at (3, 3).
    EXPECT_EQ(Px(10, 10), C(ShiftLightness(gdi::clBtnShadow, 30)));
    EXPECT_EQ(Px(11, 11), C(gdi::clRed));
    EXPECT_EQ(Px(12, 12), C(gdi::clRed));
    EXPECT_EQ(Px(13, 13), C(gdi::clWindowText));
    EXPECT_EQ(TextCalls(), (std::vector<std::string>{"DrawText(\"I\",3,3,40,20,$00000040)"}));
    EXPECT_EQ(Px(10 + 39, 10 + 19), C(gdi::clYellow));

    // A frame controller pushes its frame style, sides, colour and face colour (with the 3-D colours).
    auto* fc = NewComponent<TQzFrameController>(form);
    fc->SetFrameVisible(true);
    fc->SetFrameStyle(fsLowered);
    fc->SetFrameSides(TSides{sdBottom});
    fc->SetFrameColor(gdi::clGreen);
    fc->SetColor(gdi::clSilver);
    l->SetFrameControllerNotifications(kAllFrameControllerNotifications - TQzFrameControllerNotifications{fcpParentColor});
    l->SetFrameController(fc);
    EXPECT_EQ(l->GetBorderOuter(), fsLowered);
    EXPECT_EQ(l->GetBorderSides(), TSides{sdBottom});
    EXPECT_EQ(l->GetFlatColor(), gdi::clGreen);
    EXPECT_EQ(l->GetFlatColorAdjustment(), 0);
    EXPECT_EQ(l->GetColor(), gdi::clSilver);
    EXPECT_EQ(l->GetBorderHighlight(), LightenColor(gdi::clSilver, 100));
    EXPECT_EQ(l->GetBorderShadow(), DarkenColor(gdi::clSilver, 50));
    // Freed: the label lets go of it.
    Free(fc);
    EXPECT_EQ(l->GetFrameController(), nullptr);
}

// ---- auto size ---------------------------------------------------------------------------------------

TEST_F(KitLabel, AutoSizeAddsFramesBorderShadowAndTurns) {
    // "ab" measures 14 x 12.
    struct Case {
        const char* what;
        std::function<void(TQzLabel*)> set;
        int width, height;
    };
    std::vector<Case> cases{
        {"plain", [](TQzLabel*) {}, 14, 12},
        {"border width on left and top",
         [](TQzLabel* l) {
             l->SetBorderSides(TSides{sdLeft, sdTop});
             l->SetBorderWidth(1);
         },
         15, 13},
        {"flat outer on all sides, margin 3",
         [](TQzLabel* l) {
             l->SetBorderOuter(fsFlat);
             l->SetTextMargin(3);
         },
         14 + 2 + 6, 12 + 2 + 6},
        {"status inner with bevel 2 on left only",
         [](TQzLabel* l) {
             l->SetBorderSides(TSides{sdLeft});
             l->SetBorderInner(fsStatus);
             l->SetBevelWidth(2);
         },
         16, 12},
        {"shadow", [](TQzLabel* l) { l->SetTextStyle(tsShadow); }, 16, 14},
        {"turned 90", [](TQzLabel* l) { l->SetAngle(90); }, 12, 14},
        // cos 30 * 14 + sin 30 * 12 = 18.12; sin 30 * 14 + cos 30 * 12 = 17.39.
        {"turned 30", [](TQzLabel* l) { l->SetAngle(30); }, 18, 17},
        // The second quarter: the box of the text turned by 120 degrees, 17.39 x 18.12.
        {"turned 120", [](TQzLabel* l) { l->SetAngle(120); }, 17, 18},
        {"turned 180", [](TQzLabel* l) { l->SetAngle(180); }, 14, 12},
    };
    for (const Case& c : cases) {
        auto* l = NewComponent<TQzLabel>(form);
        l->SetParent(form);
        l->SetBounds(5, 5, 60, 30);
        c.set(l);
        l->SetCaption("ab");
        EXPECT_EQ(l->GetWidth(), c.width) << c.what;
        EXPECT_EQ(l->GetHeight(), c.height) << c.what;
    }
    // Right-justified: the right edge stays where it was.
    auto* r = NewComponent<TQzLabel>(form);
    r->SetParent(form);
    r->SetAlignment(taRightJustify);
    r->SetBounds(100, 5, 60, 30);
    r->SetCaption("abc");
    EXPECT_EQ(r->BoundsRect(), (gdi::RECT{139, 5, 160, 17}));
}

// ---- fly-by and colours ------------------------------------------------------------------------------

TEST_F(KitLabel, FlyByColourShowsWhileThePointerIsOver) {
    TQzLabel* l = Label(10, 10, 40, 20, "I");
    l->GetFont()->SetColor(gdi::clGreen);
    l->SetFlyByEnabled(true);
    l->SetFlyByColor(gdi::clRed);
    int entered = 0, left = 0;
    struct Counter : TObject {
        int* n = nullptr;
        void Hit(TObject*) { ++*n; }
    } ce, cl;
    ce.n = &entered;
    cl.n = &left;
    l->OnMouseEnter = TNotifyEvent::Of(&ce, &Counter::Hit);
    l->OnMouseLeave = TNotifyEvent::Of(&cl, &Counter::Hit);
    Show();
    h.Move(form->Handle(), 150, 80);
    h.Move(form->Handle(), 12, 12);
    h.Drain();
    EXPECT_EQ(l->GetFont()->GetColor(), gdi::clRed);
    EXPECT_EQ(l->CurrentTextColor(), gdi::clRed);
    EXPECT_EQ(Px(10, 10), C(gdi::clRed));
    EXPECT_EQ(entered, 1);
    h.Move(form->Handle(), 150, 80);
    h.Drain();
    EXPECT_EQ(l->GetFont()->GetColor(), gdi::clGreen);
    EXPECT_EQ(Px(10, 10), C(gdi::clGreen));
    EXPECT_EQ(left, 1);

    // Switched off while the pointer is over: the saved colour comes back at once.
    h.Move(form->Handle(), 12, 12);
    h.Drain();
    l->SetFlyByEnabled(false);
    EXPECT_EQ(l->GetFont()->GetColor(), gdi::clGreen);
    // Switched on and off again without the pointer entering: the font keeps its colour (the colour
    // saved "before the first entry" is no colour the label ever had).
    h.Move(form->Handle(), 150, 80);
    h.Drain();
    auto* other = Label(60, 10, 40, 20, "J");
    other->GetFont()->SetColor(gdi::clBlue);
    other->SetFlyByEnabled(true);
    other->SetFlyByEnabled(false);
    EXPECT_EQ(other->GetFont()->GetColor(), gdi::clBlue);
}

// ---- blinking ----------------------------------------------------------------------------------------

TEST_F(KitLabel, BlinkingFollowsTheSharedTimerOnTheFakeClock) {
    TQzLabel* l = Label(10, 10, 40, 20, "I");
    l->GetFont()->SetColor(gdi::clGreen);
    l->SetBlinkColor(gdi::clRed);
    TQzLabel* still = Label(60, 10, 40, 20, "I");
    still->GetFont()->SetColor(gdi::clGreen);
    l->SetBlinking(true);
    Show();
    // The timer starts in the on state (1), so its first tick (500 ms) is the off phase.
    h.Advance(500);
    EXPECT_FALSE(l->BlinkOnPhase());
    EXPECT_EQ(Px(10, 10), C(gdi::clGreen));
    h.Advance(500);
    EXPECT_TRUE(l->BlinkOnPhase());
    EXPECT_EQ(Px(10, 10), C(gdi::clRed));
    EXPECT_EQ(Px(60, 10), C(gdi::clGreen));
    // The on phase lasts BlinkIntervalOn, the off phase BlinkIntervalOff, for every label at once.
    l->SetBlinkIntervalOff(200);
    still->SetBlinkIntervalOn(300);
    EXPECT_EQ(l->GetBlinkIntervalOn(), 300);
    EXPECT_EQ(still->GetBlinkIntervalOff(), 200);
    h.Advance(299);
    EXPECT_EQ(Px(10, 10), C(gdi::clRed));
    h.Advance(1);
    EXPECT_EQ(Px(10, 10), C(gdi::clGreen));
    h.Advance(199);
    EXPECT_EQ(Px(10, 10), C(gdi::clGreen));
    h.Advance(1);
    EXPECT_EQ(Px(10, 10), C(gdi::clRed));
    // A font change while blinking keeps the blink colour; switching off returns to the font's colour.
    l->GetFont()->SetColor(gdi::clBlue);
    EXPECT_EQ(l->CurrentTextColor(), gdi::clRed);
    l->SetBlinking(false);
    EXPECT_EQ(l->CurrentTextColor(), gdi::clGreen);
    h.Drain();
    EXPECT_EQ(Px(10, 10), C(gdi::clGreen));
    h.Advance(1000);
    EXPECT_EQ(Px(10, 10), C(gdi::clGreen));
    l->SetBlinkIntervalOff(500);
    l->SetBlinkIntervalOn(500);
}

// ---- link label --------------------------------------------------------------------------------------

TEST_F(KitLabel, LinkLabelOpensItsAddressAfterOnClick) {
    auto* link = NewComponent<TQzURLLabel>(form);
    link->SetParent(form);
    link->SetAutoSize(false);
    link->SetBounds(10, 10, 80, 20);
    EXPECT_EQ(link->GetCursor(), crQzHandPoint);
    EXPECT_EQ(Screen().Cursors(crQzHandPoint), int(crHandPoint));
    EXPECT_EQ(link->GetFont()->GetColor(), gdi::clHighlight);
    EXPECT_TRUE(link->GetFont()->GetStyle().Contains(fsUnderline));
    auto& shell = *h.Services().shell;
    std::size_t openedBeforeClick = 99;
    struct Probe : TObject {
        plat::ScriptedShell::Log* shell = nullptr;
        std::size_t* seen = nullptr;
        void Click(TObject*) { *seen = shell->opened.size(); }
    } probe;
    probe.shell = &shell;
    probe.seen = &openedBeforeClick;
    link->OnClick = TNotifyEvent::Of(&probe, &Probe::Click);
    Show();

    // Blank address and blank caption: nothing is opened, OnClick still runs.
    link->SetCaption("  ");
    h.Click(form->Handle(), 20, 15);
    h.Drain();
    EXPECT_EQ(openedBeforeClick, 0u);
    EXPECT_TRUE(shell.opened.empty());
    // No address: the caption is opened, after OnClick; success marks the link visited.
    link->SetCaption("https://example.org/");
    h.Advance(1000);  // not a double click
    openedBeforeClick = 99;
    h.Click(form->Handle(), 20, 15);
    h.Drain();
    EXPECT_EQ(openedBeforeClick, 0u);
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"https://example.org/"}));
    EXPECT_TRUE(link->GetVisited());
    EXPECT_EQ(link->GetFont()->GetColor(), gdi::clPurple);
    // A failed page tries the desktop's chooser for web pages; without one, and for any other failure,
    // an error message names the target.
    link->SetVisited(false);
    EXPECT_EQ(link->GetFont()->GetColor(), gdi::clHighlight);
    auto& dialogs = *h.Services().dialogs;
    dialogs.answers = {plat::MsgResult::Ok, plat::MsgResult::Ok};
    shell.result = false;
    link->SetURL("/docs/x.htm");
    link->Click();
    link->SetURL("/docs/y.txt");
    link->Click();
    EXPECT_EQ(shell.opened.back(), "/docs/y.txt");
    EXPECT_EQ(shell.openedWith, (std::vector<std::string>{"*.htm"}));
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0].text, "Cannot open \"/docs/x.htm\": no program to open it was found.");
    EXPECT_EQ(dialogs.calls[0].icon, plat::MsgIcon::Error);
    EXPECT_EQ(dialogs.calls[0].caption, "Error");
    EXPECT_EQ(dialogs.calls[1].text, "Cannot open \"/docs/y.txt\": no program to open it was found.");
    EXPECT_FALSE(link->GetVisited());
    // The message follows the language the program set for the platform's boxes.
    plat::SetUiLanguageQuery([] { return plat::UiLanguage::Russian; });
    dialogs.answers = {plat::MsgResult::Ok};
    link->Click();
    plat::SetUiLanguageQuery({});
    ASSERT_EQ(dialogs.calls.size(), 3u);
    EXPECT_EQ(dialogs.calls[2].text,
              "Не удаётся открыть \"/docs/y.txt\": не найдена программа, которая его открывает.");
    EXPECT_EQ(dialogs.calls[2].caption, "Ошибка");  // the title too
    dialogs.calls.pop_back();
    // A desktop whose chooser started needs no message.
    shell.openWithResult = true;
    link->SetURL("/docs/x.htm");
    link->Click();
    EXPECT_EQ(shell.openedWith.size(), 2u);
    EXPECT_EQ(dialogs.calls.size(), 2u);
}

// ---- reviewed looks ---------------------------------------------------------------------------------

TEST_F(KitLabel, LooksForReview) {
    // One label per look in a 4 x 3 grid of 48 x 30 cells (text boxes of the fixed-metric engine).
    form->SetBounds(100, 100, 200, 100);
    form->SetColor(gdi::clBtnFace);
    struct Look {
        const char* caption;
        std::function<void(TQzLabel*)> set;
    };
    std::vector<Look> looks{
        {"Ab", [](TQzLabel*) {}},
        {"Ab", [](TQzLabel* l) { l->SetTextStyle(tsRaised); }},
        {"Ab", [](TQzLabel* l) { l->SetTextStyle(tsRecessed); }},
        {"Ab", [](TQzLabel* l) { l->SetTextStyle(tsShadow); }},
        {"Ab", [](TQzLabel* l) { l->SetEnabled(false); }},
        {"Ab",
         [](TQzLabel* l) {
             l->SetBorderOuter(fsFlat);
             l->SetBorderInner(fsStatus);
             l->SetBorderWidth(1);
         }},
        {"Ab",
         [](TQzLabel* l) {
             l->SetBorderSides(TSides{sdLeft, sdTop});
             l->SetBorderOuter(fsLowered);
             l->SetLayout(tlCenter);
             l->SetAlignment(taCenter);
         }},
        {"Ab", [](TQzLabel* l) { l->SetFlyByEnabled(true); }},
        {"Ab", [](TQzLabel* l) { l->SetAngle(90); }},
        {"Ab", [](TQzLabel* l) { l->SetAngle(45); }},
        {"Abc", [](TQzLabel* l) { l->SetRotation(roCurve); }},
        {"Ab", [](TQzLabel* l) { l->SetBlinking(true); }},
    };
    std::vector<TQzLabel*> made;
    for (std::size_t i = 0; i < looks.size(); ++i) {
        TQzLabel* l = Label(int(i % 4) * 50 + 1, int(i / 4) * 33 + 1, 48, 30, looks[i].caption);
        l->SetParentColor(true);
        l->SetShadowColor(gdi::clBtnShadow);
        looks[i].set(l);
        made.push_back(l);
    }
    Show();
    // The fly-by label (8th) is hot, the blinking one (12th) in its on phase.
    h.Move(form->Handle(), 199, 99);
    h.Move(form->Handle(), 3 * 50 + 1 + 10, 33 + 1 + 5);
    h.Advance(1000);
    h.Drain();
    gdi::Surface shot = h.Snapshot(form->Handle());
    ASSERT_EQ(shot.Width(), 200);
    EXPECT_EQ(made[7]->GetFont()->GetColor(), gdi::clHighlight);
    EXPECT_EQ(shot.Get(3 * 50 + 1, 1 * 33 + 1), C(gdi::clHighlight));
    EXPECT_EQ(shot.Get(3 * 50 + 1, 2 * 33 + 1), C(gdi::clHighlight));
    kit::test::WriteSnapshot(shot, "labels/label_looks", 4);
}

}  // namespace

namespace {

// ---- right to left -----------------------------------------------------------------------------------

TEST_F(KitLabel, RightToLeftMirrorsTheAlignmentAndKeepsTheRightEdgeWhenSized) {
    // Margin 2: the text area is (2, 2, 38, 18) in a label at (10, 10); "I" is 7 wide.
    TQzLabel* l = Label(10, 10, 40, 20, "I");
    l->SetTextMargin(2);
    l->SetBiDiMode(bdRightToLeft);
    Show();
    // Left justified places at the right: DT_RIGHT (2) with DT_RTLREADING ($20000) and DT_EXPANDTABS.
    EXPECT_EQ(TextCalls(), (std::vector<std::string>{"DrawText(\"I\",2,2,38,18,$00020042)"}));
    EXPECT_EQ(Px(10 + 33, 10 + 5), C(gdi::clWindowText));
    EXPECT_EQ(Px(10 + 3, 10 + 5), C(gdi::clYellow));
    // Right justified places at the left; reading order alone mirrors nothing.
    l->SetAlignment(taRightJustify);
    EXPECT_EQ(TextCalls(), (std::vector<std::string>{"DrawText(\"I\",2,2,38,18,$00020040)"}));
    l->SetBiDiMode(bdRightToLeftReadingOnly);
    l->SetAlignment(taLeftJustify);
    EXPECT_EQ(TextCalls(), (std::vector<std::string>{"DrawText(\"I\",2,2,38,18,$00020040)"}));
    l->SetAlignment(taCenter);
    l->SetBiDiMode(bdRightToLeft);
    EXPECT_EQ(TextCalls(), (std::vector<std::string>{"DrawText(\"I\",2,2,38,18,$00020041)"}));
    // Sized to its text, a mirrored left-justified label keeps its right edge where it was.
    l->SetAlignment(taLeftJustify);
    l->SetAutoSize(true);
    EXPECT_EQ(l->GetLeft() + l->GetWidth(), 50);
    EXPECT_EQ(l->GetWidth(), 7 + 2 * 2);
}

}  // namespace
