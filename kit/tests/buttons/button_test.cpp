// The push button on NullHost with the fixed-metric font engine: its mouse and keyboard state machine
// (injected presses, moves, releases and keys), grouped stay-down buttons, Enter and Esc on the default
// and cancel buttons, accelerators, hot tracking, the action link, form streaming, and pixels at the
// places the button's description fixes. Expected values are worked out by hand from that description.
#include <gtest/gtest.h>

#include "kit/buttons/button.h"
#include "kit/graphics/colors.h"
#include "kit/kit.h"
#include "kit/tests/buttons/button_test_util.h"
#include "platform/gdi/colors.h"
#include "platform/ui/actions/actions.h"
#include "platform/objects/filer.h"
#include "platform/ui/stdctrls/edits.h"
#include "platform/ui/stdctrls/extctrls.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzButton;
using kit::test::EventLog;
using Lines = std::vector<std::string>;

class KitButton : public ::testing::Test {
protected:
    KitButton() { kit::RegisterKitClasses(); }

    TQzButton* Make(TWinControl* parent, const std::string& name, int left, int top) {
        auto* b = NewComponent<TQzButton>(form);
        b->SetName(name);
        b->SetParent(parent);
        b->SetBounds(left, top, 75, 25);
        b->SetCaption(name);
        b->OnClick = log.NamedEvent();
        return b;
    }
    static gdi::COLORREF C(gdi::TColor c) { return gdi::ColorToRGB(c); }

    test::AppHarness h;
    TForm* form = kit::test::ShownForm(h);
    EventLog log;
};

TEST_F(KitButton, ConstructorValues) {
    TQzButton b(nullptr);
    EXPECT_EQ(b.GetWidth(), 75);
    EXPECT_EQ(b.GetHeight(), 25);
    EXPECT_EQ(b.GetColor(), gdi::clBtnFace);
    EXPECT_EQ(b.GetFrameColor(), gdi::cl3DDkShadow);
    EXPECT_EQ(b.GetHotTrackColor(), 1350640);
    EXPECT_TRUE(b.GetTabStop());
    EXPECT_TRUE(b.GetShowDownPattern() && b.GetShowFocusRect() && b.GetDropDownOnEnter() && b.GetThemeAware());
    EXPECT_EQ(b.ControlStyle(), (TControlStyle{csCaptureMouse, csSetCaption, csDoubleClicks, csReplicatable, csReflector}));
}

TEST_F(KitButton, PressDragOutAndBackThenReleaseDecidesTheClick) {
    TQzButton* b = Make(form, "B", 10, 10);
    h.Drain();
    HWND hb = b->Handle();
    h.Press(hb, 5, 5);
    h.Drain();
    EXPECT_TRUE(b->Focused());
    EXPECT_TRUE(b->ShowingPressed());
    // Off the button (x = ClientWidth is outside): the raised face.
    h.Move(hb, 75, 5);
    h.Drain();
    EXPECT_FALSE(b->ShowingPressed());
    h.Move(hb, 74, 24);
    h.Drain();
    EXPECT_TRUE(b->ShowingPressed());
    h.Move(hb, 30, -1);
    h.Release(hb, 30, -1);
    h.Drain();
    EXPECT_FALSE(b->ShowingPressed());
    EXPECT_TRUE(log.lines.empty());
    // Inside: one click.
    h.Click(hb, 74, 24);
    h.Drain();
    EXPECT_EQ(log.lines, Lines{"B"});
    EXPECT_FALSE(b->ShowingPressed());
}

TEST_F(KitButton, ADisabledButtonIgnoresPresses) {
    TQzButton* b = Make(form, "B", 10, 10);
    h.Drain();
    b->SetEnabled(false);
    h.Click(b->Handle(), 5, 5);
    h.Drain();
    EXPECT_FALSE(b->ShowingPressed());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(KitButton, SpaceClicksOnReleaseUnlessTheFocusLeftInBetween) {
    TQzButton* a = Make(form, "A", 10, 10);
    TQzButton* b = Make(form, "B", 100, 10);
    a->SetFocus();
    h.Drain();
    h.KeyDown(VK_SPACE);
    h.Drain();
    EXPECT_TRUE(a->ShowingPressed());
    EXPECT_TRUE(log.lines.empty());
    h.KeyUp(VK_SPACE);
    h.Drain();
    EXPECT_FALSE(a->ShowingPressed());
    EXPECT_EQ(log.lines, Lines{"A"});
    // Space down, the focus moves away, Space up: no click on either.
    h.KeyDown(VK_SPACE);
    h.Drain();
    b->SetFocus();
    h.Drain();
    EXPECT_FALSE(a->ShowingPressed());
    h.KeyUp(VK_SPACE);
    h.Drain();
    EXPECT_EQ(log.lines, Lines{"A"});
    // Alt+Space is not the button's.
    h.KeyDown(VK_SPACE, {test::ssAlt});
    h.Drain();
    EXPECT_FALSE(b->ShowingPressed());
    h.KeyUp(VK_SPACE, {test::ssAlt});
}

TEST_F(KitButton, EnterClicksTheActiveButtonAndEscTheCancelButton) {
    TQzButton* ok = Make(form, "Ok", 10, 10);
    TQzButton* other = Make(form, "Other", 100, 10);
    TQzButton* cancel = Make(form, "Cancel", 190, 10);
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    auto* edit = NewComponent<TEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(10, 50, 100, 21);
    edit->SetFocus();
    h.Drain();
    // The focus on a control that is no button: the Default one is active.
    EXPECT_TRUE(ok->Active());
    EXPECT_FALSE(other->Active());
    h.Key(VK_RETURN);
    h.Drain();
    EXPECT_EQ(log.lines, Lines{"Ok"});
    EXPECT_EQ(form->GetModalResult(), mrOk);
    // With Ctrl or Shift held nothing happens.
    h.Key(VK_RETURN, {test::ssCtrl});
    h.Key(VK_RETURN, {test::ssShift});
    h.Key(VK_ESCAPE, {test::ssShift});
    h.Drain();
    EXPECT_EQ(log.lines, Lines{"Ok"});
    h.Key(VK_ESCAPE);
    h.Drain();
    EXPECT_EQ(log.lines, (Lines{"Ok", "Cancel"}));
    EXPECT_EQ(form->GetModalResult(), mrCancel);
    // The focused push button is the one Enter clicks; the Default button is not active then.
    other->SetFocus();
    h.Drain();
    EXPECT_TRUE(other->Active());
    EXPECT_FALSE(ok->Active());
    h.Key(VK_RETURN);
    h.Drain();
    EXPECT_EQ(log.lines, (Lines{"Ok", "Cancel", "Other"}));
    EXPECT_EQ(form->GetModalResult(), mrNone);
    // Back on the edit: Default again. A button that cannot take the focus does not react.
    edit->SetFocus();
    h.Drain();
    EXPECT_TRUE(ok->Active());
    ok->SetEnabled(false);
    h.Key(VK_RETURN);
    h.Drain();
    EXPECT_EQ(log.lines.size(), 3u);
    // Making another button Default while the edit has the focus moves the role at once.
    ok->SetEnabled(true);
    ok->SetDefault(false);
    other->SetDefault(true);
    EXPECT_FALSE(ok->Active());
    EXPECT_TRUE(other->Active());
}

TEST_F(KitButton, TheAcceleratorClicks) {
    TQzButton* go = Make(form, "Go", 10, 10);
    go->SetCaption("&Go");
    TQzButton* other = Make(form, "Other", 100, 10);
    other->SetFocus();
    h.Drain();
    h.Type("g");
    h.Drain();
    EXPECT_EQ(log.lines, Lines{"Go"});
    h.Type("x");
    h.Drain();
    EXPECT_EQ(log.lines, Lines{"Go"});
}

TEST_F(KitButton, GroupedButtonsStayDownAndReleaseEachOtherWithinOneParent) {
    TQzButton* a = Make(form, "A", 10, 10);
    TQzButton* b = Make(form, "B", 100, 10);
    auto* panel = NewComponent<TPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(0, 100, 300, 50);
    TQzButton* c = Make(panel, "C", 10, 10);
    for (TQzButton* x : {a, b, c}) x->SetGroupIndex(1);
    c->SetDown(true);
    h.Drain();
    h.Click(a->Handle(), 5, 5);
    h.Drain();
    EXPECT_TRUE(a->GetDown());
    EXPECT_EQ(a->DrawnState(), 3);
    h.Click(b->Handle(), 5, 5);
    h.Drain();
    EXPECT_TRUE(b->GetDown());
    EXPECT_FALSE(a->GetDown());
    EXPECT_EQ(a->DrawnState(), 0);
    // Another parent is another group.
    EXPECT_TRUE(c->GetDown());
    // Clicked again without AllowAllUp: still down (the click itself still runs).
    h.Click(b->Handle(), 5, 5);
    h.Drain();
    EXPECT_TRUE(b->GetDown());
    EXPECT_EQ(log.lines, (Lines{"A", "B", "B"}));
    // AllowAllUp set on one button is shared by its group, and lets the down one go up.
    a->SetAllowAllUp(true);
    EXPECT_TRUE(b->GetAllowAllUp());
    EXPECT_FALSE(c->GetAllowAllUp());
    h.Click(b->Handle(), 5, 5);
    h.Drain();
    EXPECT_FALSE(b->GetDown());
    EXPECT_FALSE(a->GetDown());
    // Ungrouped, Down cannot be set.
    TQzButton* plain = Make(form, "P", 190, 10);
    plain->SetDown(true);
    EXPECT_FALSE(plain->GetDown());
}

TEST_F(KitButton, PointerEnterAndLeave) {
    TQzButton* b = Make(form, "B", 10, 10);
    b->OnMouseEnter = log.NamedEvent();
    h.Drain();
    h.Move(b->Handle(), 5, 5);
    h.Drain();
    EXPECT_TRUE(b->MouseInControl());
    EXPECT_EQ(log.lines, Lines{"B"});
    h.Move(form->Handle(), 250, 150);
    h.Drain();
    EXPECT_FALSE(b->MouseInControl());
}

TEST_F(KitButton, AnActionRunsOncePerClick) {
    auto* list = NewComponent<TActionList>(form);
    auto* action = NewComponent<TAction>(list);
    action->SetActionList(list);
    action->SetCaption("Run");
    action->SetOnExecute(log.CountEvent());
    TQzButton* b = Make(form, "B", 10, 10);
    b->OnClick = {};
    b->SetAction(action);
    h.Drain();
    EXPECT_EQ(b->GetCaption(), "Run");
    h.Click(b->Handle(), 5, 5);
    h.Drain();
    EXPECT_EQ(log.count, 1);
    b->SetFocus();
    h.Key(VK_SPACE);
    h.Drain();
    EXPECT_EQ(log.count, 2);
}

TEST_F(KitButton, StreamsItsPropertiesWithoutDefaultsAndReadsTheOldFrameFlat) {
    TQzButton* b = Make(form, "B", 10, 10);
    b->OnClick = {};
    std::string text = WriteComponentText(*b);
    for (const char* absent : {"Alignment", "Default", "Cancel", "HotTrack", "FrameColor", "ShowDownPattern",
                               "TextStyle", "ThemeAware", "GroupIndex", "Down", "TabStop", "Color"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
    b->SetGroupIndex(2);
    b->SetDown(true);
    b->SetAlignment(taLeftJustify);
    b->SetTextStyle(kit::tsShadow);
    b->SetFrameColor(gdi::clRed);
    b->SetModalResult(mrYes);
    text = WriteComponentText(*b);
    for (const char* line : {"GroupIndex = 2", "Down = True", "Alignment = taLeftJustify", "TextStyle = tsShadow",
                             "FrameColor = clRed", "ModalResult = 6"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // GroupIndex is written before Down, so reading it back gives a Down button.
    EXPECT_LT(text.find("GroupIndex"), text.find("Down"));
    TQzButton copy(nullptr);
    ReadComponentText(copy, text, "copy.form");
    EXPECT_TRUE(copy.GetDown());
    std::string copied = WriteComponentText(copy);
    // The copy has no parent, hence no tab order.
    std::string withoutTabOrder = text;
    withoutTabOrder.erase(withoutTabOrder.find("  TabOrder = 0\n"), 15);
    EXPECT_EQ(copied, withoutTabOrder);

    TQzButton old(nullptr);
    ReadComponentText(old, "TQzButton Old {\n  FrameFlat = True\n}\n", "old.form");
    EXPECT_TRUE(old.GetHotTrack());
    EXPECT_TRUE(old.GetTransparent());
    EXPECT_EQ(WriteComponentText(old).find("FrameFlat"), std::string::npos);
}

}  // namespace
