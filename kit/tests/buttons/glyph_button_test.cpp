// The check box and the radio button: sibling radio buttons, read-only spreading, checking by keyboard
// focus but not by the press's own focus, the check box's state cycle and keys, an action driving
// Checked, auto size with the fixed-metric font (advance 7, cells 12 high), custom glyph strips, Enter
// moving on, form streaming, the glyph at its place, and the reviewed snapshots of each look.
#include <gtest/gtest.h>

#include "kit/buttons/glyph_button.h"
#include "kit/graphics/colors.h"
#include "kit/graphics/frames.h"
#include "kit/kit.h"
#include "kit/tests/buttons/button_test_util.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/actions/actions.h"
#include "platform/objects/filer.h"
#include "platform/ui/stdctrls/edits.h"
#include "platform/ui/stdctrls/extctrls.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzCheckBox;
using kit::TQzRadioButton;
using Lines = std::vector<std::string>;

// Runs a check box and a radio button through a headless application and compares their state,
// click order, size, streamed text and pixels with worked-out values. Tests build controls on the
// fixture's shown form through Make, which names each one and hooks it to a shared log, so clicks
// can be compared as a list of names. Input goes in through the harness, and the message queue is
// drained before a result that depends on it is read. The drawing tests paint a glyph by itself
// into a bitmap and compare it with the control's own pixels.
class KitGlyphButton : public ::testing::Test {
protected:
    // Members are initialised before this body, so the form already exists here. Registration
    // still comes before any test body reads form text that names the kit's classes.
    KitGlyphButton() { kit::RegisterKitClasses(); }
    // The form owns the control even when another parent holds it. The caption is the name, so
    // with auto size the length of the name sets the width. OnClick is hooked up after the other
    // properties, so setting them logs nothing, and the drain settles the control before the test
    // sends input.
    template <class T> T* Make(TWinControl* parent, const std::string& name, int left, int top) {
        auto* b = NewComponent<T>(form);
        b->SetName(name);
        b->SetParent(parent);
        b->SetLeft(left);
        b->SetTop(top);
        b->SetCaption(name);
        b->OnClick = log.NamedEvent();
        h.Drain();
        return b;
    }
    // Turns a colour constant, which may stand for a system colour, into the RGB value that a
    // pixel read gives back.
    static gdi::COLORREF C(gdi::TColor c) { return gdi::ColorToRGB(c); }

    // The form is made from the harness, and members are built in the order they are declared, so
    // h has to stay above form.
    test::AppHarness h;
    TForm* form = kit::test::ShownForm(h);
    kit::test::EventLog log;
};

TEST_F(KitGlyphButton, ConstructorValues) {
    // No owner and no parent: the values read below come from the constructors alone, not from a
    // form or a container.
    TQzRadioButton r(nullptr);
    TQzCheckBox c(nullptr);
    // A radio button starts outside the tab order. Being checked brings it in and being unchecked
    // takes it out, as the sibling test shows.
    EXPECT_FALSE(r.GetTabStop());
    EXPECT_TRUE(c.GetTabStop());
    EXPECT_EQ(r.NumGlyphs(), 6);
    EXPECT_EQ(c.NumGlyphs(), 9);
    for (kit::TQzCustomGlyphButton* b : {static_cast<kit::TQzCustomGlyphButton*>(&r), static_cast<kit::TQzCustomGlyphButton*>(&c)}) {
        EXPECT_EQ(b->GlyphWidth(), 13);
        EXPECT_EQ(b->GetAlignmentVertical(), kit::avTop);
        EXPECT_EQ(b->GetAlignment(), taRightJustify);
        EXPECT_TRUE(b->GetAutoSize());
        EXPECT_EQ(b->GetColor(), gdi::clWindow);
        EXPECT_TRUE(b->GetParentColor());
        EXPECT_EQ(b->GetFrameColor(), gdi::clBtnShadow);
        EXPECT_EQ(b->GetTransparentColor(), gdi::clTeal);
        EXPECT_EQ(b->GetWinMaskColor(), gdi::clLime);
        EXPECT_EQ(b->GetReadOnlyColor(), gdi::clInfoBk);
    }
}

TEST_F(KitGlyphButton, CheckingOneRadioButtonUnchecksItsSiblingsWithOneClick) {
    auto* r1 = Make<TQzRadioButton>(form, "R1", 10, 10);
    auto* r2 = Make<TQzRadioButton>(form, "R2", 10, 40);
    auto* panel = NewComponent<TPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(150, 0, 150, 100);
    // R3 has the panel as its parent, so it belongs to another group than R1 and R2 although the
    // form owns all three.
    auto* r3 = Make<TQzRadioButton>(panel, "R3", 10, 10);
    r3->SetChecked(true);
    // Drops whatever checking R3 from code put in the log, so the lists below hold only what the
    // input causes.
    log.lines.clear();
    // A press does not check through the focus it gives: the release does.
    h.Press(r1->Handle(), 3, 5);
    // Draining between the press and the release lets the focus change be handled while the mouse
    // button is still down, which is the moment the next two checks look at.
    h.Drain();
    EXPECT_TRUE(r1->Focused());
    EXPECT_FALSE(r1->GetChecked());
    h.Release(r1->Handle(), 3, 5);
    h.Drain();
    EXPECT_TRUE(r1->GetChecked());
    EXPECT_TRUE(r1->GetTabStop());
    EXPECT_EQ(log.lines, Lines{"R1"});
    h.Click(r2->Handle(), 3, 5);
    h.Drain();
    EXPECT_TRUE(r2->GetChecked());
    EXPECT_FALSE(r1->GetChecked());
    EXPECT_FALSE(r1->GetTabStop());
    // Only R2 was added: R1 lost its check without an OnClick of its own.
    EXPECT_EQ(log.lines, (Lines{"R1", "R2"}));
    EXPECT_TRUE(r3->GetChecked());
    // Clicking the checked one again changes nothing.
    h.Click(r2->Handle(), 3, 5);
    h.Drain();
    EXPECT_EQ(log.lines.size(), 2u);
    // BM_GETCHECK answers 1 for checked and 0 for unchecked, so code that talks to the window by
    // messages sees the same state.
    EXPECT_EQ(r2->Perform(BM_GETCHECK), 1);
    EXPECT_EQ(r1->Perform(BM_GETCHECK), 0);
    // The focus by keyboard (or by program) checks it.
    r1->SetFocus();
    h.Drain();
    EXPECT_TRUE(r1->GetChecked());
    EXPECT_EQ(log.lines, (Lines{"R1", "R2", "R1"}));
}

TEST_F(KitGlyphButton, ReadOnlySpreadsToTheSiblingsWhichIgnoreClicksAndFocus) {
    auto* r1 = Make<TQzRadioButton>(form, "R1", 10, 10);
    auto* r2 = Make<TQzRadioButton>(form, "R2", 10, 40);
    auto* box = Make<TQzCheckBox>(form, "Box", 10, 70);
    // Set on R1 alone. R2 follows because it is a radio button with the same parent; the check box
    // shares that parent too but is left as it was.
    r1->SetReadOnly(true);
    EXPECT_TRUE(r2->GetReadOnly());
    EXPECT_FALSE(box->GetReadOnly());
    // Tries both ways of checking, a click on R2 and focus on R1, before looking at either.
    h.Click(r2->Handle(), 3, 5);
    r1->SetFocus();
    h.Drain();
    EXPECT_FALSE(r1->GetChecked());
    EXPECT_FALSE(r2->GetChecked());
    EXPECT_TRUE(log.lines.empty());
    // A read-only check box ignores the mouse and keys.
    box->SetReadOnly(true);
    h.Click(box->Handle(), 3, 5);
    h.Key(VK_SPACE);
    h.Drain();
    EXPECT_EQ(box->GetState(), cbUnchecked);
    // The program still sets it.
    r2->SetChecked(true);
    EXPECT_TRUE(r2->GetChecked());
}

TEST_F(KitGlyphButton, TheCheckBoxCyclesAndAnswersItsKeys) {
    auto* box = Make<TQzCheckBox>(form, "Box", 10, 10);
    // One full click, drained, giving back the state it led to, so the checks below read as a
    // sequence of states.
    auto click = [&] {
        h.Click(box->Handle(), 3, 5);
        h.Drain();
        return box->GetState();
    };
    EXPECT_EQ(click(), cbChecked);
    EXPECT_EQ(click(), cbUnchecked);
    // With AllowGrayed on, the cycle goes from unchecked to grayed, then to checked, then back to
    // unchecked. Without it a click swaps checked and unchecked.
    box->SetAllowGrayed(true);
    EXPECT_EQ(click(), cbGrayed);
    // 2 is the message's value for the indeterminate state.
    EXPECT_EQ(box->Perform(BM_GETCHECK), 2);
    EXPECT_EQ(click(), cbChecked);
    EXPECT_EQ(click(), cbUnchecked);
    box->SetAllowGrayed(false);
    // Code may set the grayed state even with AllowGrayed off. A click then leaves it for checked,
    // not for unchecked.
    box->SetState(cbGrayed);
    EXPECT_EQ(click(), cbChecked);
    // Six clicks were made, two before AllowGrayed, three with it and one after. The seventh entry
    // comes from SetState(cbGrayed), which raises OnClick as well.
    EXPECT_EQ(log.lines.size(), 7u);
    // Space toggles on its release; Esc in between cancels.
    h.KeyDown(VK_SPACE);
    h.Drain();
    EXPECT_TRUE(box->ShowingPressed());
    h.KeyUp(VK_SPACE);
    h.Drain();
    // The box was checked by the last click, so the completed press of Space takes it to
    // unchecked.
    EXPECT_EQ(box->GetState(), cbUnchecked);
    // Escape arrives while Space is still down, so the later release finds no press to finish and
    // the state stays unchecked.
    h.KeyDown(VK_SPACE);
    h.Key(VK_ESCAPE);
    h.KeyUp(VK_SPACE);
    h.Drain();
    EXPECT_EQ(box->GetState(), cbUnchecked);
    EXPECT_FALSE(box->ShowingPressed());
    // The accelerator focuses and toggles.
    box->SetCaption("&Box");
    auto* edit = NewComponent<TEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(100, 100, 80, 21);
    auto* other = Make<TQzCheckBox>(form, "Other", 10, 60);
    // The focus is put on another check box, which takes no text, so a plain "b" without Alt can
    // act as the accelerator. It also lets the test see the focus move.
    other->SetFocus();
    h.Type("b");
    h.Drain();
    EXPECT_TRUE(box->Focused());
    EXPECT_EQ(box->GetState(), cbChecked);
}

TEST_F(KitGlyphButton, AnActionChecksTheBoxWithoutAClick) {
    auto* list = NewComponent<TActionList>(form);
    auto* action = NewComponent<TAction>(list);
    action->SetActionList(list);
    action->SetCaption("Show");
    auto* box = Make<TQzCheckBox>(form, "Box", 10, 10);
    box->SetAction(action);
    // Set again after the action is linked, so the log is sure to hear a click if the linked
    // change raised one.
    box->OnClick = log.NamedEvent();
    // Checked travels from the action to the box. Unlike SetState in the cycle test, this path
    // leaves the log empty.
    action->SetChecked(true);
    EXPECT_TRUE(box->GetChecked());
    EXPECT_TRUE(log.lines.empty());
    // Driven by the action, Checked is not written.
    EXPECT_FALSE(box->IsCheckedStored());
    action->SetChecked(false);
    EXPECT_FALSE(box->GetChecked());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(KitGlyphButton, AutoSizeKeepsTheEdgeAwayFromTheGlyph) {
    // The edges follow from the size: 50 + 33 = 83 on the right and 10 + 15 = 25 at the bottom.
    auto* box = Make<TQzCheckBox>(form, "Ab", 50, 10);
    // "Ab": 14 wide, one line of 12: width 14 + 13 + 6, height max(13 + 2, 12 + 2).
    EXPECT_EQ(box->BoundsRect(), (TRect{50, 10, 83, 25}));
    box->SetCaption("Abcd");
    // Four letters are 28 wide, so the width is 28 + 13 + 6 = 47 and the right edge moves to 97.
    // The left edge, where the glyph is, stays at 50.
    EXPECT_EQ(box->BoundsRect(), (TRect{50, 10, 97, 25}));
    box->SetAlignment(taLeftJustify);
    box->SetCaption("Ab");
    // With the glyph on the right it is the right edge that holds still: the width falls back to
    // 33, so the left edge becomes 97 - 33 = 64.
    EXPECT_EQ(box->BoundsRect(), (TRect{64, 10, 97, 25}));
    // The glyph sits at the right then, the caption left of it.
    EXPECT_EQ(box->GlyphPos().x, 33 - 13);
    // The text starts one pixel in and is 14 wide, so it ends at 15. The glyph starts at 20, which
    // leaves 5 between them; with the first pixel that makes up the 6 in the width.
    EXPECT_EQ(box->TextRect(), (TRect{1, 1, 15, 14}));
    box->SetAutoSize(false);
    // Eight letters would need 56 + 13 + 6 = 75, so an unchanged 33 shows that auto size is really
    // off.
    box->SetCaption("Abcdefgh");
    EXPECT_EQ(box->GetWidth(), 33);
}

TEST_F(KitGlyphButton, ACustomStripSetsTheGlyphSize) {
    auto* radio = Make<TQzRadioButton>(form, "R", 10, 10);
    TBitmap strip;
    // A radio strip holds 6 glyphs side by side, so 78 / 6 = 13 is the width of one glyph.
    strip.SetSize(78, 13);
    radio->SetCustomGlyphs(&strip);
    // Handing over a strip that is not empty turns UseCustomGlyphs on by itself.
    EXPECT_TRUE(radio->GetUseCustomGlyphs());
    EXPECT_EQ(radio->GlyphWidth(), 13);
    EXPECT_EQ(radio->GlyphHeight(), 13);
    // Now 120 / 6 = 20 wide and 20 high. The strip is handed over again after the resize, so the
    // control works out the new size.
    strip.SetSize(120, 20);
    radio->SetCustomGlyphs(&strip);
    EXPECT_EQ(radio->GlyphWidth(), 20);
    EXPECT_EQ(radio->GlyphHeight(), 20);
    // Auto size followed: 7 + 20 + 6 by max(22, 14).
    EXPECT_EQ(radio->GetWidth(), 33);
    EXPECT_EQ(radio->GetHeight(), 22);
    // An empty bitmap means no strip: UseCustomGlyphs goes off and the glyph is 13 wide again.
    TBitmap none;
    radio->SetCustomGlyphs(&none);
    EXPECT_FALSE(radio->GetUseCustomGlyphs());
    EXPECT_EQ(radio->GlyphWidth(), 13);
}

TEST_F(KitGlyphButton, AVisibleFrameControllerTurnsHotTrackingOnAndPushesItsColours) {
    auto* controller = NewComponent<kit::TQzFrameController>(form);
    controller->SetFrameColor(gdi::clRed);
    controller->SetFrameHotTrack(true);
    controller->SetFrameHotColor(gdi::clBlue);
    controller->SetFocusColor(gdi::clYellow);
    auto* box = Make<TQzCheckBox>(form, "Box", 10, 10);
    auto* other = Make<TQzCheckBox>(form, "Other", 10, 40);
    // Limits what the box takes from the controller to three properties. The focus colour is left
    // out on purpose, and the other box keeps its default set for comparison.
    box->SetFrameControllerNotifications(kit::TQzFrameControllerNotifications{kit::fcpFrameColor, kit::fcpFrameHotTrack,
                                                                              kit::fcpFrameHotColor});
    // Hidden before it is attached: FrameHotTrack is already true, yet the box must not start hot
    // tracking while the controller's frame is invisible.
    controller->SetFrameVisible(false);
    box->SetFrameController(controller);
    EXPECT_FALSE(box->GetHotTrack());
    controller->SetFrameVisible(true);
    other->SetFrameController(controller);
    box->ApplyFrameController();
    EXPECT_TRUE(box->GetHotTrack());
    EXPECT_EQ(box->GetFrameColor(), gdi::clRed);
    EXPECT_EQ(box->GetHotTrackStyle(), kit::htsFrame);
    EXPECT_EQ(box->GetHotTrackColor(), gdi::clBlue);
    // Not in its notifications: the focus colour stays; the other box takes everything.
    EXPECT_EQ(box->GetFocusColor(), gdi::clWindow);
    EXPECT_EQ(other->GetFocusColor(), gdi::clYellow);
    // The controller going clears the reference.
    Free(controller);
    EXPECT_EQ(box->GetFrameController(), nullptr);
}

TEST_F(KitGlyphButton, TabOnEnterMovesTheFocusOn) {
    auto* box = Make<TQzCheckBox>(form, "Box", 10, 10);
    auto* next = Make<TQzCheckBox>(form, "Next", 10, 40);
    box->SetTabOnEnter(true);
    box->SetFocus();
    // Enter moves the focus but does not toggle, so the box is still unchecked afterwards.
    h.Key(VK_RETURN);
    h.Drain();
    EXPECT_TRUE(next->Focused());
    EXPECT_EQ(box->GetState(), cbUnchecked);
    // Without it Enter stays.
    h.Key(VK_RETURN);
    h.Drain();
    EXPECT_TRUE(next->Focused());
}

TEST_F(KitGlyphButton, StreamsWithStateAlwaysAndReadsTheOldFlat) {
    auto* box = Make<TQzCheckBox>(form, "Box", 10, 10);
    // Removes the log's handler, so that the text written holds the control's own properties and
    // no event.
    box->OnClick = {};
    std::string text = WriteComponentText(*box);
    EXPECT_NE(text.find("State = cbUnchecked"), std::string::npos) << text;
    // The search respects case, so "Checked" does not match inside "cbUnchecked". "Color" and
    // "Alignment" also match longer names, so they cover the other colours and the vertical
    // alignment too.
    for (const char* absent : {"Checked", "AutoSize", "Alignment", "FrameColor", "TransparentColor", "HotTrack",
                               "ReadOnly", "UseCustomGlyphs", "TabStop", "Color"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
    box->SetAllowGrayed(true);
    box->SetState(cbGrayed);
    box->SetTextStyle(kit::tsRecessed);
    box->SetTextShadowColor(gdi::clBtnFace);
    box->SetReadOnly(true);
    text = WriteComponentText(*box);
    for (const char* line : {"State = cbGrayed", "AllowGrayed = True", "TextStyle = tsRecessed",
                             "TextShadowColor = clBtnFace", "ReadOnly = True"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    TQzCheckBox copy(nullptr);
    ReadComponentText(copy, text, "copy.form");
    // The text sets ReadOnly as well, which does not keep State from being loaded: read-only holds
    // off the user, not the streaming.
    EXPECT_EQ(copy.GetState(), cbGrayed);

    TQzRadioButton old(nullptr);
    ReadComponentText(old, "TQzRadioButton Old {\n  Flat = True\n  Checked = True\n}\n", "old.form");
    // The old Flat property is read into HotTrack. Writing the control again leaves the name Flat
    // out, so an old form is converted once it is saved.
    EXPECT_TRUE(old.GetHotTrack());
    EXPECT_TRUE(old.GetChecked());
    std::string written = WriteComponentText(old);
    EXPECT_EQ(written.find("Flat"), std::string::npos);
    EXPECT_NE(written.find("Checked = True"), std::string::npos);
}

// The glyph area of the control equals the glyph drawn alone: the layer's classic picture with the
// transparent colour replaced by Color, or the kit's flat radio painter.
// Radio buttons and check boxes are drawn on their parent's colour, unless the form gives them their own;
// a form writes neither ParentColor nor Color for the ones that follow their parent.
TEST_F(KitGlyphButton, DrawnOnTheParentsColourUnlessTheFormSaysOtherwise) {
    // Follows names no colour and so keeps ParentColor; the Color given for Own is what switches
    // it off there. AutoSize is off to keep both 120 wide, which leaves bare background at x =
    // 115.
    const std::string text = R"(TForm Boxes {
  Left = 0  Top = 0  Width = 300  Height = 200  Color = clMoneyGreen
  TQzCheckBox Follows { Left = 8  Top = 8  Width = 120  Height = 20  AutoSize = False  Caption = "A" }
  TQzRadioButton Own { Left = 8  Top = 40  Width = 120  Height = 20  AutoSize = False  Color = clAqua  Caption = "B" }
}
)";
    auto* f = NewComponent<TForm>(&Application());
    ReadComponentText(*f, text, "boxes.form");
    auto* follows = dynamic_cast<TQzCheckBox*>(f->FindComponent("Follows"));
    auto* own = dynamic_cast<TQzRadioButton*>(f->FindComponent("Own"));
    ASSERT_TRUE(follows && own);
    f->Show();
    h.Drain();
    EXPECT_TRUE(follows->GetParentColor());
    EXPECT_FALSE(own->GetParentColor());
    // The right end of each control, far from its glyph and caption.
    EXPECT_EQ(h.Pixel(follows->Handle(), 115, 10), C(gdi::clMoneyGreen));
    EXPECT_EQ(h.Pixel(own->Handle(), 115, 10), C(gdi::clAqua));
    // Recolouring the form at run time must repaint the control that follows it and leave the
    // other alone.
    f->SetColor(gdi::clSkyBlue);
    h.Drain();
    EXPECT_EQ(h.Pixel(follows->Handle(), 115, 10), C(gdi::clSkyBlue));
    EXPECT_EQ(h.Pixel(own->Handle(), 115, 10), C(gdi::clAqua));
    const std::string written = WriteComponentText(*f);
    const std::size_t followsAt = written.find("TQzCheckBox Follows");
    const std::size_t ownAt = written.find("TQzRadioButton Own");
    ASSERT_TRUE(followsAt != std::string::npos && ownAt != std::string::npos && followsAt < ownAt) << written;
    // Looks only at the text between the two controls, so the form's own Color and Own's cannot
    // match. That needs Follows to be written first, which the assertion above makes sure of.
    // "Color" also finds "ParentColor".
    EXPECT_EQ(written.substr(followsAt, ownAt - followsAt).find("Color"), std::string::npos) << written;
    EXPECT_NE(written.find("Color = clAqua", ownAt), std::string::npos) << written;
}

TEST_F(KitGlyphButton, TheGlyphIsDrawnAtItsPlace) {
    auto* radio = Make<TQzRadioButton>(form, "R", 10, 10);
    radio->SetChecked(true);
    auto* box = Make<TQzCheckBox>(form, "B", 10, 40);
    box->SetState(cbChecked);
    h.Drain();
    // Compares the 13 by 13 pixels at the control's glyph position with the wanted bitmap.
    // Differences are counted, so a failure gives one number out of 169 instead of a message for
    // each pixel.
    auto expectGlyph = [&](kit::TQzCustomGlyphButton* b, const TBitmap& want, const char* what) {
        h.Drain();
        TPoint p = b->GlyphPos();
        int wrong = 0;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x) wrong += h.Pixel(b->Handle(), p.x + x, p.y + y) != const_cast<TBitmap&>(want).Pixels()->Get(x, y);
        EXPECT_EQ(wrong, 0) << what;
    };
    // y = 2 with avTop, x = 0 with the caption on the right.
    EXPECT_EQ(radio->GlyphPos().x, 0);
    EXPECT_EQ(radio->GlyphPos().y, 2);
    TBitmap radioWant;
    {
        TBitmap raw;
        raw.SetSize(13, 13);
        radioWant.SetSize(13, 13);
        // Teal is the controls' default transparent colour. The picture is drawn over it, and
        // BrushCopy then swaps the teal that is left for the brush colour, here clWindow.
        raw.Canvas()->GetBrush()->SetColor(gdi::clTeal);
        raw.Canvas()->FillRect({0, 0, 13, 13});
        TRect r{0, 0, 13, 13};
        // DFCS_TRANSPARENT leaves the pixels round the circle untouched, so they stay teal and are
        // replaced in the copy below.
        gdi::DrawFrameControl(raw.Canvas()->GetHandle(), r, gdi::DFC_BUTTON,
                              gdi::DFCS_BUTTONRADIO | gdi::DFCS_CHECKED | gdi::DFCS_TRANSPARENT);
        radioWant.Canvas()->GetBrush()->SetColor(gdi::clWindow);
        gdi::BrushCopy(radioWant.Canvas()->GetHandle(), {0, 0, 13, 13}, raw.Canvas()->GetHandle(), {0, 0, 13, 13},
                       gdi::ColorToRGB(gdi::clTeal));
    }
    expectGlyph(radio, radioWant, "classic radio");
    TBitmap boxWant;
    {
        TBitmap raw;
        raw.SetSize(13, 13);
        boxWant.SetSize(13, 13);
        raw.Canvas()->GetBrush()->SetColor(gdi::clTeal);
        raw.Canvas()->FillRect({0, 0, 13, 13});
        TRect r{0, 0, 13, 13};
        gdi::DrawFrameControl(raw.Canvas()->GetHandle(), r, gdi::DFC_BUTTON, gdi::DFCS_BUTTONCHECK | gdi::DFCS_CHECKED);
        boxWant.Canvas()->GetBrush()->SetColor(gdi::clWindow);
        gdi::BrushCopy(boxWant.Canvas()->GetHandle(), {0, 0, 13, 13}, raw.Canvas()->GetHandle(), {0, 0, 13, 13},
                       gdi::ColorToRGB(gdi::clTeal));
    }
    expectGlyph(box, boxWant, "classic check box");
    // Hot tracking: the kit's radio painter, checked, normal, unfocused.
    radio->SetHotTrack(true);
    TBitmap flatWant;
    {
        TBitmap raw;
        raw.SetSize(13, 13);
        flatWant.SetSize(13, 13);
        kit::PaintRadioGlyph(*raw.Canvas(), {0, 0, 13, 13}, true, 0, false, kit::htsInterior, gdi::clBtnShadow,
                             gdi::clHighlight, gdi::clWindow, gdi::clWindow, gdi::clBtnFace,
                             kit::MixColors(gdi::clWhite, 0x149BF0, 190), 0x149BF0, radio->GetColor(), false,
                             gdi::clTeal, false, false, gdi::clInfoBk);
        flatWant.Canvas()->GetBrush()->SetColor(radio->GetColor());  // the parent's colour
        gdi::BrushCopy(flatWant.Canvas()->GetHandle(), {0, 0, 13, 13}, raw.Canvas()->GetHandle(), {0, 0, 13, 13},
                       gdi::ColorToRGB(gdi::clTeal));
    }
    expectGlyph(radio, flatWant, "flat radio");
}

TEST_F(KitGlyphButton, ReviewSnapshotsOfEachLook) {
    std::vector<gdi::Surface> shots;
    // Somewhere to park the focus, so that the normal and disabled shots show no focus on the
    // control being photographed.
    auto* away = Make<TQzCheckBox>(form, "Away", 200, 170);
    int top = 5;
    for (bool hot : {false, true}) {
        for (int kind = 0; kind < 2; ++kind) {
            // The two arms have different pointer types, so one is cast to the common base and the
            // other then converts to it.
            kit::TQzCustomGlyphButton* b = kind == 0 ? static_cast<kit::TQzCustomGlyphButton*>(Make<TQzCheckBox>(form, hot ? "Check2" : "Check", 10, top))
                                                     : Make<TQzRadioButton>(form, hot ? "Radio2" : "Radio", 10, top);
            top += 22;
            b->SetHotTrack(hot);
            away->SetFocus();
            // Pending paint messages are handled before the picture is taken; otherwise the shot
            // could show the look before.
            auto grab = [&] {
                h.Drain();
                shots.push_back(h.Snapshot(b->Handle()));
            };
            grab();  // normal
            h.Move(b->Handle(), 5, 7);
            grab();  // hot
            h.Press(b->Handle(), 5, 7);
            grab();  // pressed (and focused)
            // The release checks the control. Moving the pointer out to the form then ends the hot
            // look, while the focus stays where the press put it.
            h.Release(b->Handle(), 5, 7);
            h.Move(form->Handle(), 290, 5);
            grab();  // checked and focused
            // The focus leaves before the control is disabled, so the last shot shows the disabled
            // look alone.
            away->SetFocus();
            b->SetEnabled(false);
            grab();  // checked, disabled
            // The last five shots are the ones of this control. They go out as one review picture,
            // named after the kind and the look.
            kit::test::WriteReviewSnapshot(std::string(kind == 0 ? "check_box" : "radio_button") + (hot ? "_flat" : "_classic"),
                                           std::vector<gdi::Surface>(shots.end() - 5, shots.end()));
        }
    }
    // Two looks, two kinds and five shots of each: 2 * 2 * 5 = 20.
    EXPECT_EQ(shots.size(), 20u);
}

}  // namespace
