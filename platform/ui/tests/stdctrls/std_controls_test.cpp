// The standard controls of the class library on NullHost with the fixed-metric font engine (advance 7,
// tmHeight 12): the test form read from forms/std_controls.form, Enter and Esc on the default and cancel
// buttons, check box, radio button and radio group behaviour, the splitter's drag with its inverted
// checker line, the scroll bar's codes, and pixels of panels, bevels, labels, shapes and images. Expected
// values are derived by hand from platform/docs/gui-layer.md §4.1, §4.2, §4.8 and the form file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/base/test_support/scripted_services.h"
#include "platform/gdi/colors.h"
#include "platform/objects/filer.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/ui/test_support/std_test_form.h"
#include "platform/win/host.h"

namespace {

using namespace ui;
using namespace ui::win;
using gdi::ColorToRGB;
using ui::test::TStdTestForm;
using Log = std::vector<std::string>;

class StdControls : public ::testing::Test {
protected:
    StdControls() { ui::test::RegisterStdTestForm(); }

    TStdTestForm* ShowForm() {
        auto* form = Application().CreateForm<TStdTestForm>();
        form->Show();
        h.Drain();
        return form;
    }
    // A form made in code, 300 x 200 of client area, shown.
    TForm* PlainForm() {
        auto* form = Application().CreateForm<TForm>();
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 300, 200);
        return form;
    }
    static gdi::COLORREF C(gdi::TColor c) { return ColorToRGB(c); }

    ui::test::AppHarness h;
    plat::ScriptedServices services;
};

// ---- the form ----------------------------------------------------------------------------------------

TEST_F(StdControls, TheFormReadsLaysOutAndPaints) {
    TStdTestForm* form = ShowForm();
    ASSERT_NE(form->Choice, nullptr);
    // Aligned: the top panel across, the side panel and the splitter stacked from the left below it.
    EXPECT_EQ(form->Top->BoundsRect(), (TRect{0, 0, 320, 41}));
    EXPECT_EQ(form->Side->BoundsRect(), (TRect{0, 41, 80, 220}));
    EXPECT_EQ(form->Split->BoundsRect(), (TRect{80, 41, 83, 220}));
    // The label sized to "Name:" (the "&" is not drawn): 5 glyphs of 7, one line of 12.
    EXPECT_EQ(form->NameLabel->BoundsRect(), (TRect{8, 14, 43, 26}));
    // The radio group made a button per item: 3 in one column, (80 - 12 - 5) / 3 = 21 high from 13.
    ASSERT_EQ(form->Choice->ButtonCount(), 3);
    EXPECT_EQ(form->Choice->Buttons(0)->BoundsRect(), (TRect{8, 13, 148, 34}));
    EXPECT_EQ(form->Choice->Buttons(2)->BoundsRect(), (TRect{8, 55, 148, 76}));
    EXPECT_EQ(GetWindowText(form->Choice->Buttons(1)->Handle()), "Metal");
    EXPECT_EQ(form->Choice->GetItemIndex(), 1);
    EXPECT_EQ(SendMessage(form->Choice->Buttons(1)->Handle(), BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    EXPECT_EQ(SendMessage(form->Choice->Buttons(0)->Handle(), BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    // Loading ran no handler.
    EXPECT_TRUE(form->log.empty());
    // The default button looks it: its black ring.
    EXPECT_EQ(GetWindowLongPtr(form->OkButton->Handle(), GWL_STYLE) & BS_TYPEMASK, LONG_PTR(BS_DEFPUSHBUTTON));
    EXPECT_EQ(h.Pixel(form->OkButton->Handle(), 0, 0), C(gdi::clWindowFrame));

    // Pixels: the raised top panel (highlight top-left, shadow owning the right and bottom), the lowered
    // side panel and its centred caption ("Side", 28 wide, in 1..79 x 1..178: x 26, y (179 - 12) / 2 = 83),
    // the label's first glyph, the bevel's two lines.
    HWND top = form->Top->Handle(), side = form->Side->Handle();
    EXPECT_EQ(h.Pixel(top, 0, 0), C(gdi::clBtnHighlight));
    EXPECT_EQ(h.Pixel(top, 318, 0), C(gdi::clBtnHighlight));
    EXPECT_EQ(h.Pixel(top, 319, 0), C(gdi::clBtnShadow));
    EXPECT_EQ(h.Pixel(top, 0, 40), C(gdi::clBtnShadow));
    EXPECT_EQ(h.Pixel(top, 5, 5), C(gdi::clBtnFace));
    EXPECT_EQ(h.Pixel(side, 0, 0), C(gdi::clBtnShadow));
    EXPECT_EQ(h.Pixel(side, 79, 178), C(gdi::clBtnHighlight));
    EXPECT_EQ(h.Pixel(side, 26, 83), C(gdi::clWindowText));
    EXPECT_EQ(h.Pixel(side, 25, 83), C(gdi::clBtnFace));
    EXPECT_EQ(h.Pixel(top, 8, 14), C(gdi::clWindowText));
    EXPECT_EQ(h.Pixel(top, 7, 14), C(gdi::clBtnFace));
    EXPECT_EQ(h.Pixel(form->Handle(), 150, 140), C(gdi::clBtnShadow));
    EXPECT_EQ(h.Pixel(form->Handle(), 150, 141), C(gdi::clBtnHighlight));
    EXPECT_EQ(h.Pixel(form->Handle(), 150, 142), C(gdi::clBtnFace));
}

TEST_F(StdControls, WrittenBackTheFormKeepsItsValuesAndNotTheGroupsButtons) {
    TStdTestForm* form = ShowForm();
    std::string text = WriteComponentText(*form);
    for (const char* line : {"Items.Strings = (\"Concrete\" \"Metal\" \"Wood\")", "ItemIndex = 1", "Default = True",
                             "Cancel = True", "BevelOuter = bvLowered", "Shape = bsTopLine", "FocusControl = Check"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("TGroupButton"), std::string::npos);
    EXPECT_EQ(text.find("ResizeStyle"), std::string::npos);  // the default
}

TEST_F(StdControls, EnterClicksTheDefaultAndEscTheCancelButton) {
    auto* form = Application().CreateForm<TStdTestForm>();
    h.WhenIdle([&] { h.Key(VK_RETURN); });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(form->log, Log{"OkClick"});
    h.WhenIdle([&] { h.Key(VK_ESCAPE); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    // With the focus on a button, that button is the one Enter clicks, and it looks the default.
    h.WhenIdle([&] {
        form->CancelButton->SetFocus();
        h.Drain();
        EXPECT_EQ(GetWindowLongPtr(form->CancelButton->Handle(), GWL_STYLE) & BS_TYPEMASK, LONG_PTR(BS_DEFPUSHBUTTON));
        EXPECT_EQ(GetWindowLongPtr(form->OkButton->Handle(), GWL_STYLE) & BS_TYPEMASK, LONG_PTR(BS_PUSHBUTTON));
        h.Key(VK_RETURN);
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    // Back on the check box, Enter is the default button's again.
    h.WhenIdle([&] {
        form->Check->SetFocus();
        h.Key(VK_RETURN);
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(form->log, (Log{"OkClick", "OkClick"}));
}

TEST_F(StdControls, ACheckBoxTogglesOnClicksSpaceAndItsAcceleratorAndReportsStateChanges) {
    TStdTestForm* form = ShowForm();
    HWND check = form->Check->Handle();
    h.Click(check, 5, 5);
    h.Drain();
    EXPECT_EQ(form->Check->GetState(), cbChecked);
    EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    EXPECT_EQ(GetFocus(), check);
    h.Key(VK_SPACE);
    h.Drain();
    EXPECT_EQ(form->Check->GetState(), cbUnchecked);
    // Alt+C: the caption's accelerator toggles it; Alt+N: the label hands the focus to it.
    form->OkButton->SetFocus();
    h.Key('C', {ui::test::ssAlt});
    h.Drain();
    EXPECT_EQ(form->Check->GetState(), cbChecked);
    form->OkButton->SetFocus();
    h.Key('N', {ui::test::ssAlt});
    h.Drain();
    EXPECT_EQ(GetFocus(), check);
    EXPECT_EQ(form->Check->GetState(), cbChecked);
    // Set by code: a change runs OnClick too, as a click does; no change, no click.
    form->Check->SetChecked(false);
    form->Check->SetChecked(false);
    // AllowGrayed: unchecked -> grayed -> checked -> unchecked.
    form->Check->SetAllowGrayed(true);
    for (int i = 0; i < 3; ++i) h.Click(check, 5, 5), h.Drain(), h.Advance(600);
    EXPECT_EQ(form->log, (Log{"CheckClick 1", "CheckClick 0", "CheckClick 1", "CheckClick 0", "CheckClick 2",
                              "CheckClick 1", "CheckClick 0"}));
    EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
}

TEST_F(StdControls, TheRadioGroupFollowsClicksArrowsAndItems) {
    TStdTestForm* form = ShowForm();
    TCustomRadioGroup* g = form->Choice;
    auto checks = [&] {
        std::vector<bool> c;
        for (int i = 0; i < g->ButtonCount(); ++i) c.push_back(g->Buttons(i)->GetChecked());
        return c;
    };
    // A click on the third button: one click of the group, the second button off.
    h.Click(g->Buttons(2)->Handle(), 5, 5);
    h.Drain();
    EXPECT_EQ(g->GetItemIndex(), 2);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(form->log, Log{"ChoiceClick 2"});
    // Up moves the focus to the second button, which chooses itself.
    h.Key(VK_UP);
    h.Drain();
    EXPECT_EQ(GetFocus(), g->Buttons(1)->Handle());
    EXPECT_EQ(g->GetItemIndex(), 1);
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, false}));
    // By code, clamped to the items.
    g->SetItemIndex(7);
    EXPECT_EQ(g->GetItemIndex(), 2);
    g->SetItemIndex(-5);
    EXPECT_EQ(g->GetItemIndex(), -1);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(form->log, (Log{"ChoiceClick 2", "ChoiceClick 1", "ChoiceClick 2"}));
    // A fourth item and two columns: 2 per column, (150 - 10) / 2 = 70 wide, 63 / 2 = 31 high.
    g->GetItems()->Add("Stone");
    g->SetColumns(2);
    ASSERT_EQ(g->ButtonCount(), 4);
    EXPECT_EQ(g->Buttons(3)->BoundsRect(), (TRect{78, 44, 148, 75}));
    EXPECT_EQ(GetWindowText(g->Buttons(3)->Handle()), "Stone");
    g->GetItems()->Delete(0);
    EXPECT_EQ(g->ButtonCount(), 3);
}

TEST_F(StdControls, TheSplitterDrawsAnInvertedCheckerLineAndResizesOnRelease) {
    TStdTestForm* form = ShowForm();
    HWND f = form->Handle();
    const gdi::COLORREF face = C(gdi::clBtnFace), inverted = face ^ 0xFFFFFF;
    // Grab the splitter (x 80..83) and drag it 40 to the right: the line is drawn at 120..123 on the form,
    // white squares of the checker (x + y even) inverted; nothing is resized yet.
    h.Press(f, 81, 150);
    h.Move(f, 121, 150);
    h.Drain();
    EXPECT_EQ(h.Pixel(f, 120, 150), inverted);
    EXPECT_EQ(h.Pixel(f, 121, 150), face);
    EXPECT_EQ(h.Pixel(f, 122, 151), face);
    EXPECT_EQ(h.Pixel(f, 123, 151), face);
    EXPECT_EQ(form->Side->GetWidth(), 80);
    h.Release(f, 121, 150);
    h.Drain();
    EXPECT_EQ(form->Side->GetWidth(), 120);
    EXPECT_EQ(form->Split->GetLeft(), 120);
    EXPECT_EQ(h.Pixel(f, 120, 150), h.Pixel(f, 121, 150));  // the line is gone
    // Below MinSize (30) with AutoSnap the side panel closes.
    h.Press(f, 121, 150);
    h.Move(f, 21, 150);
    h.Release(f, 21, 150);
    h.Drain();
    EXPECT_EQ(form->Side->GetWidth(), 0);
    // At most the room the others leave: 320 - 30 - (0 + 3) + 0 = 287.
    h.Press(f, 1, 150);
    h.Move(f, 500, 150);
    h.Release(f, 500, 150);
    h.Drain();
    EXPECT_EQ(form->Side->GetWidth(), 287);
}

// Snapped shut and brought back, the side panel is on the splitter's left again: every later drag resizes
// it, and it can be closed and opened again as often as the user likes.
TEST_F(StdControls, TheSplitterStillDragsAfterItsControlSnappedShutAndCameBack) {
    TStdTestForm* form = ShowForm();
    HWND f = form->Handle();
    struct Step {
        int from, to, width;  // the drag (form coordinates), then the side panel's width
    } steps[] = {{81, 10, 0}, {1, 101, 100}, {101, 161, 160}, {161, 141, 140}, {141, 5, 0}, {1, 61, 60}, {61, 91, 90}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.from) + " -> " + std::to_string(s.to));
        h.Press(f, s.from, 150);
        h.Move(f, s.to, 150);
        h.Release(f, s.to, 150);
        h.Drain();
        EXPECT_EQ(form->Side->GetWidth(), s.width);
        EXPECT_EQ(form->Split->GetLeft(), s.width);
        EXPECT_EQ(win::GetCapture(), HWND{0});
    }
}

// A host whose screen holds only what the layer flushed to it: what a user sees, which may lag the back
// buffer when a drawing is not flushed.
class ScreenHost : public NullHost {
public:
    void Flush(HWND h, const gdi::Surface& buffer, const RECT& dirty, const RECT* caret) override {
        NullHost::Flush(h, buffer, dirty, caret);
        gdi::Surface& screen = screens_[h];
        if (screen.Width() != buffer.Width() || screen.Height() != buffer.Height())
            screen = gdi::Surface(buffer.Width(), buffer.Height());
        for (int y = std::max(0, int(dirty.top)); y < std::min(buffer.Height(), int(dirty.bottom)); ++y)
            for (int x = std::max(0, int(dirty.left)); x < std::min(buffer.Width(), int(dirty.right)); ++x)
                screen.Row(y)[x] = buffer.Row(y)[x];
    }
    // A pixel of h's client area as the screen shows it.
    gdi::COLORREF Pixel(HWND h, int x, int y) const {
        const HWND root = GetAncestorRoot(h);
        auto it = screens_.find(root);
        if (it == screens_.end()) return gdi::CLR_INVALID;
        POINT p{x, y};
        ClientToScreen(h, p);
        RECT r;
        GetWindowRect(root, r);
        return it->second.Contains(p.x - r.left, p.y - r.top) ? it->second.Get(p.x - r.left, p.y - r.top)
                                                               : gdi::CLR_INVALID;
    }

private:
    std::map<HWND, gdi::Surface> screens_;
};

// The line of a splitter drag is on the screen under the pointer at every move, not only where the drag
// began (the line is drawn with a DC the splitter keeps from press to release), and over the parent's
// child windows too, as the lists a splitter stands between are.
TEST(StdControlsOnScreen, TheSplitterLineFollowsThePointer) {
    auto host = std::make_unique<ScreenHost>();
    ScreenHost* screen = host.get();
    ui::test::AppHarness h(std::move(host));
    ui::test::RegisterStdTestForm();
    auto* form = Application().CreateForm<TStdTestForm>();
    form->Show();
    h.Drain();
    const HWND f = form->Handle();
    const gdi::COLORREF face = ColorToRGB(gdi::clBtnFace), inverted = face ^ 0xFFFFFF;
    ASSERT_EQ(screen->Pixel(f, 120, 150), face);
    // At y 100 the line crosses the radio group, a child window of the form: the line is drawn over it.
    const gdi::COLORREF overGroup[] = {screen->Pixel(f, 100, 100), screen->Pixel(f, 120, 100)};
    h.Press(f, 81, 150);
    h.Drain();
    EXPECT_EQ(screen->Pixel(f, 80, 150), inverted);  // the line at the splitter (x 80..83)
    // The line at 80 + 20 and then at 80 + 40, each time gone from where it was; squares with x + y even
    // are the inverted ones of the checker.
    for (int to : {101, 121}) {
        SCOPED_TRACE(to);
        h.Move(f, to, 150);
        h.Drain();
        EXPECT_EQ(screen->Pixel(f, to - 1, 150), inverted);
        EXPECT_EQ(screen->Pixel(f, to - 1, 151), face);
        EXPECT_EQ(screen->Pixel(f, to - 21, 150), face);
        EXPECT_EQ(screen->Pixel(f, to - 1, 100), overGroup[to == 101 ? 0 : 1] ^ 0xFFFFFF);
    }
    EXPECT_EQ(screen->Pixel(f, 100, 100), overGroup[0]);
    h.Release(f, 121, 150);
    h.Drain();
    EXPECT_EQ(form->Side->GetWidth(), 120);
    // Released where it began, the size stays and nothing redraws the place: the line goes all the same.
    h.Press(f, 121, 150);
    h.Move(f, 141, 150);
    h.Drain();
    ASSERT_EQ(screen->Pixel(f, 140, 150), inverted);
    h.Move(f, 121, 150);
    h.Release(f, 121, 150);
    h.Drain();
    EXPECT_EQ(form->Side->GetWidth(), 120);
    EXPECT_EQ(screen->Pixel(f, 140, 150), face);
    EXPECT_EQ(screen->Pixel(f, 120, 150), h.Pixel(f, 120, 150));
}

TEST_F(StdControls, TheScrollBarTurnsCodesIntoPositions) {
    TForm* form = PlainForm();
    auto* bar = NewComponent<TScrollBar>(form);
    bar->SetParent(form);
    bar->SetKind(sbVertical);  // 17 x 121
    EXPECT_EQ(bar->GetWidth(), 17);
    EXPECT_EQ(bar->GetHeight(), 121);
    bar->SetMax(50);
    bar->SetPageSize(10);
    bar->SetLargeChange(10);
    Log log;
    struct Sink : TObject {
        Log* log;
        TScrollBar* bar;
        void Scroll(TObject*, TScrollCode code, int& pos) {
            log->push_back("scroll " + std::to_string(int(code)) + " " + std::to_string(pos));
        }
        void Change(TObject*) { log->push_back("change " + std::to_string(bar->GetPosition())); }
    } sink;
    sink.log = &log;
    sink.bar = bar;
    bar->OnScroll = TScrollEvent::Of(&sink, &Sink::Scroll);
    bar->OnChange = TNotifyEvent::Of(&sink, &Sink::Change);
    form->Show();
    h.Drain();
    HWND hb = bar->Handle();
    // The down arrow held for 500 ms: at 0, 400 and 500; the release ends the scroll.
    h.Press(hb, 8, 115);
    h.Drain();
    h.Advance(500);
    h.Release(hb, 8, 115);
    h.Drain();
    EXPECT_EQ(log, (Log{"scroll 1 1", "change 1", "scroll 1 2", "change 2", "scroll 1 3", "change 3",
                        "scroll 8 3"}));
    // The track below the thumb: a page of 10.
    log.clear();
    h.Click(hb, 8, 90);
    h.Drain();
    EXPECT_EQ(log, (Log{"scroll 3 13", "change 13", "scroll 8 13"}));
    EXPECT_EQ(GetScrollPos(hb, SB_CTL), 13);
    // Keys on the focused bar: End, then Home.
    bar->SetFocus();
    log.clear();
    h.Key(VK_END);
    h.Drain();
    EXPECT_EQ(bar->GetPosition(), 50);
    h.Key(VK_HOME);
    h.Drain();
    EXPECT_EQ(bar->GetPosition(), 0);
    // Out of range.
    EXPECT_THROW(bar->SetMax(5), EInvalidOperation);  // below the page
    EXPECT_THROW(bar->SetParams(0, 10, 9), EInvalidOperation);
    bar->SetPosition(500);
    EXPECT_EQ(bar->GetPosition(), 50);
}

TEST_F(StdControls, ShapesBevelsAndImagesPaintWhereTheyAre) {
    TForm* form = PlainForm();
    form->SetColor(gdi::clWhite);
    auto* rect = NewComponent<TShape>(form);
    rect->SetParent(form);
    rect->SetBounds(10, 10, 30, 20);
    rect->GetBrush()->SetColor(gdi::clRed);
    auto* circle = NewComponent<TShape>(form);
    circle->SetParent(form);
    circle->SetBounds(50, 10, 21, 21);
    circle->SetShape(stCircle);
    circle->GetBrush()->SetColor(gdi::clBlue);
    auto* frame = NewComponent<TBevel>(form);
    frame->SetParent(form);
    frame->SetBounds(100, 10, 20, 20);
    frame->SetShape(bsFrame);
    auto* image = NewComponent<TImage>(form);
    image->SetParent(form);
    image->SetBounds(150, 10, 40, 40);
    TBitmap* bmp = image->GetPicture()->GetBitmap();
    bmp->SetSize(4, 4);
    bmp->Canvas()->GetBrush()->SetColor(gdi::clLime);
    bmp->Canvas()->FillRect({0, 0, 4, 4});
    form->Show();
    h.Drain();
    HWND f = form->Handle();
    // The rectangle: a black pen ring, the red brush inside.
    EXPECT_EQ(h.Pixel(f, 10, 10), C(gdi::clBlack));
    EXPECT_EQ(h.Pixel(f, 39, 29), C(gdi::clBlack));
    EXPECT_EQ(h.Pixel(f, 11, 11), C(gdi::clRed));
    EXPECT_EQ(h.Pixel(f, 40, 30), C(gdi::clWhite));
    // The circle: blue at its centre, the form's colour at its box's corner.
    EXPECT_EQ(h.Pixel(f, 60, 20), C(gdi::clBlue));
    EXPECT_EQ(h.Pixel(f, 50, 10), C(gdi::clWhite));
    // The lowered frame: shadow ring at (0, 0) - (18, 18), highlight ring at (1, 1) - (19, 19).
    EXPECT_EQ(h.Pixel(f, 100, 10), C(gdi::clBtnShadow));
    EXPECT_EQ(h.Pixel(f, 101, 11), C(gdi::clBtnHighlight));
    EXPECT_EQ(h.Pixel(f, 119, 19), C(gdi::clBtnHighlight));
    EXPECT_EQ(h.Pixel(f, 118, 18), C(gdi::clBtnShadow));
    // The image at its natural size, then stretched over the control.
    EXPECT_EQ(h.Pixel(f, 153, 13), C(gdi::clLime));
    EXPECT_EQ(h.Pixel(f, 154, 14), C(gdi::clWhite));
    image->SetStretch(true);
    h.Drain();
    EXPECT_EQ(h.Pixel(f, 189, 49), C(gdi::clLime));
}

TEST_F(StdControls, LabelsSizeAlignLayOutAndGreyTheirCaption) {
    TForm* form = PlainForm();
    form->SetColor(gdi::clWhite);
    // Word-wrapped in 30 x 40, centred both ways: lines "ab" and "cd" (14 wide, 24 together) from (8, 8).
    auto* wrapped = NewComponent<TLabel>(form);
    wrapped->SetParent(form);
    wrapped->SetAutoSize(false);
    wrapped->SetWordWrap(true);
    wrapped->SetAlignment(taCenter);
    wrapped->SetLayout(tlCenter);
    wrapped->SetBounds(10, 10, 30, 40);
    wrapped->SetCaption("ab cd");
    // Auto-sized and right-justified: the right edge (100 + 65) stays.
    auto* right = NewComponent<TLabel>(form);
    right->SetParent(form);
    right->SetAlignment(taRightJustify);
    right->SetBounds(100, 10, 65, 17);
    right->SetCaption("abc");
    // Without ShowAccelChar the "&" is a glyph of its own.
    auto* plain = NewComponent<TLabel>(form);
    plain->SetParent(form);
    plain->SetShowAccelChar(false);
    plain->SetBounds(100, 40, 65, 17);
    plain->SetCaption("&a");
    // Its own colour unless transparent; disabled, embossed.
    auto* coloured = NewComponent<TLabel>(form);
    coloured->SetParent(form);
    coloured->SetBounds(10, 80, 65, 17);
    coloured->SetCaption("x");
    coloured->SetParentColor(false);
    coloured->SetColor(gdi::clRed);
    form->Show();
    h.Drain();
    HWND f = form->Handle();
    EXPECT_EQ(h.Pixel(f, 10 + 8, 10 + 8), C(gdi::clWindowText));
    EXPECT_EQ(h.Pixel(f, 10 + 8, 10 + 7), C(gdi::clWhite));
    EXPECT_EQ(h.Pixel(f, 10 + 8, 10 + 20), C(gdi::clWindowText));
    EXPECT_EQ(right->BoundsRect(), (TRect{144, 10, 165, 22}));
    EXPECT_EQ(plain->GetWidth(), 14);
    EXPECT_EQ(h.Pixel(f, 10, 80), C(gdi::clWindowText));
    EXPECT_EQ(h.Pixel(f, 6 + 10, 80), C(gdi::clRed));
    coloured->SetTransparent(true);
    h.Drain();
    EXPECT_EQ(h.Pixel(f, 6 + 10, 80), C(gdi::clWhite));
    coloured->SetEnabled(false);
    h.Drain();
    EXPECT_EQ(h.Pixel(f, 10, 80), C(gdi::clBtnShadow));
    EXPECT_EQ(h.Pixel(f, 16, 81), C(gdi::clBtnHighlight));
}

TEST_F(StdControls, PanelBevelsAndBorderWidthFrameItsClientArea) {
    TForm* form = PlainForm();
    auto* panel = NewComponent<TPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 100, 50);
    panel->SetBorderWidth(2);
    panel->SetBevelInner(bvLowered);
    panel->SetColor(gdi::clYellow);
    panel->SetAlignment(taLeftJustify);
    panel->SetCaption("P");
    auto* inner = NewComponent<TPanel>(form);
    inner->SetParent(panel);
    inner->SetAlign(alClient);
    inner->SetBevelOuter(bvNone);
    inner->SetVisible(false);
    form->Show();
    h.Drain();
    // Outer raised ring at 0, two rings of Color, the lowered inner ring at 3, the inside from 4.
    HWND p = panel->Handle();
    EXPECT_EQ(h.Pixel(p, 0, 0), C(gdi::clBtnHighlight));
    EXPECT_EQ(h.Pixel(p, 1, 1), C(gdi::clYellow));
    EXPECT_EQ(h.Pixel(p, 2, 2), C(gdi::clYellow));
    EXPECT_EQ(h.Pixel(p, 3, 3), C(gdi::clBtnShadow));
    EXPECT_EQ(h.Pixel(p, 96, 46), C(gdi::clBtnHighlight));
    EXPECT_EQ(h.Pixel(p, 4, 4), C(gdi::clYellow));
    // The caption, left-aligned in the inside, one line centred: y (46 + 4 - 12) / 2 = 19.
    EXPECT_EQ(h.Pixel(p, 4, 19), C(gdi::clWindowText));
    EXPECT_EQ(h.Pixel(p, 4, 18), C(gdi::clYellow));
    // Shown, an alClient child fills the inside.
    inner->SetVisible(true);
    h.Drain();
    EXPECT_EQ(inner->BoundsRect(), (TRect{4, 4, 96, 46}));
}

TEST_F(StdControls, DraggingTheScrollBarsThumbTracksThePosition) {
    TForm* form = PlainForm();
    auto* bar = NewComponent<TScrollBar>(form);
    bar->SetParent(form);
    bar->SetKind(sbVertical);
    bar->SetMax(50);
    bar->SetPageSize(10);
    Log log;
    struct Sink : TObject {
        Log* log;
        TScrollBar* bar;
        void Scroll(TObject*, TScrollCode code, int& pos) {
            log->push_back("scroll " + std::to_string(int(code)) + " " + std::to_string(pos));
        }
        void Change(TObject*) { log->push_back("change " + std::to_string(bar->GetPosition())); }
    } sink;
    sink.log = &log;
    sink.bar = bar;
    bar->OnScroll = TScrollEvent::Of(&sink, &Sink::Scroll);
    bar->OnChange = TNotifyEvent::Of(&sink, &Sink::Change);
    form->Show();
    h.Drain();
    // Track 17..104 (87), range 0..50 with a page of 10: thumb max(8, 87 * 10 / 51) = 17, positions 0..41
    // over 70 pixels. Grabbed 3 pixels in and moved 35 down: (35 * 41 + 35) / 70 = 21.
    HWND hb = bar->Handle();
    h.Press(hb, 8, 20);
    h.Drain();
    h.Move(hb, 8, 55);
    h.Drain();
    EXPECT_EQ(bar->GetPosition(), 21);
    h.Release(hb, 8, 55);
    h.Drain();
    EXPECT_EQ(log, (Log{"scroll 5 0", "scroll 5 21", "change 21", "scroll 4 21", "scroll 8 21"}));
    EXPECT_EQ(GetScrollPos(hb, SB_CTL), 21);
}

TEST_F(StdControls, GroupBoxesFrameTheirInsideAndCheckBoxesMoveTheirBox) {
    TForm* form = PlainForm();
    auto* group = NewComponent<TGroupBox>(form);
    group->SetParent(form);
    group->SetBounds(10, 10, 150, 80);
    group->SetCaption("Group");
    auto* inside = NewComponent<TPanel>(form);
    inside->SetParent(group);
    inside->SetAlign(alClient);
    inside->SetVisible(false);
    auto* check = NewComponent<TCheckBox>(form);
    check->SetParent(form);
    check->SetBounds(10, 100, 100, 17);
    check->SetCaption("Left");
    check->SetChecked(true);
    form->Show();
    h.Drain();
    // The etched frame from tmHeight / 2 = 6; the caption at x 8 over the form's colour from 6 to 45.
    HWND g = group->Handle();
    EXPECT_EQ(h.Pixel(g, 100, 6), C(gdi::clBtnShadow));
    EXPECT_EQ(h.Pixel(g, 100, 7), C(gdi::clBtnHighlight));
    EXPECT_EQ(h.Pixel(g, 8, 2), C(gdi::clWindowText));
    EXPECT_EQ(h.Pixel(g, 44, 6), C(gdi::clBtnFace));
    EXPECT_EQ(h.Pixel(g, 45, 6), C(gdi::clBtnShadow));
    // Aligned inside: below the caption's line (12) and 2 in.
    inside->SetVisible(true);
    h.Drain();
    EXPECT_EQ(inside->BoundsRect(), (TRect{2, 14, 148, 78}));
    // taLeftJustify puts the box after the caption (BS_LEFTTEXT) and keeps the check across the re-creation.
    HWND c = check->Handle();
    EXPECT_EQ(h.Pixel(c, 3, 7), C(gdi::clWindowText));
    check->SetAlignment(taLeftJustify);
    h.Drain();
    EXPECT_TRUE(GetWindowLongPtr(check->Handle(), GWL_STYLE) & BS_LEFTTEXT);
    EXPECT_EQ(SendMessage(check->Handle(), BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    EXPECT_EQ(h.Pixel(check->Handle(), 87 + 3, 7), C(gdi::clWindowText));
}

}  // namespace
