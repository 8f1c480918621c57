// Input on controls: the drag manager, cursors, the wheel offered to the parents, printing a control
// into a DC.
#include <gtest/gtest.h>

#include "platform/base/test_support/scripted_services.h"
#include "platform/gdi/colors.h"
#include "platform/win/host.h"
#include "platform/win/messages.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/ui/tests/controls/test_controls.h"

namespace {

using namespace ui;
using namespace ui::win;
using kvtest::Log;

// Drives controls with simulated pointer, key and wheel input and checks the events, cursors and
// pixels that result. The fixture builds a borderless form filled by one panel, which holds two
// shapes that do not overlap. Shapes are graphic controls without a window, so the tests send
// pointer input to the panel's handle, in panel coordinates. Input tests attach their handlers,
// show the form, then call Drain after input so that it is processed before the checks. The
// painting test instead renders the panel into a memory surface and leaves the form hidden.
class ControlInput : public ::testing::Test {
protected:
    ControlInput() {
        kvtest::RegisterTestControls();
        form = Application().CreateForm<TForm>();
        // Without a border, and with the panel at 0,0 in the form's full size, panel coordinates
        // need no offset for a frame or caption.
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 300, 200);
        panel = NewComponent<kvtest::TTestPanel>(form);
        panel->SetBounds(0, 0, 300, 200);
        panel->SetParent(form);
        // The rectangle gives left, top, right and bottom, so this shape is 30 by 30 and its last
        // pixel is 39,39.
        source = Shape("Source", {10, 10, 40, 40});
        target = Shape("Target", {100, 10, 140, 50});
    }
    kvtest::TTestShape* Shape(const char* name, TRect r) {
        auto* s = NewComponent<kvtest::TTestShape>(form);
        s->SetName(name);
        s->SetBoundsRect(r);
        s->SetParent(panel);
        return s;
    }
    // Members are built before the constructor body runs, so the harness is already up when the
    // body calls Application().
    ui::test::AppHarness h;
    TForm* form;
    kvtest::TTestPanel* panel;
    kvtest::TTestShape* source;
    kvtest::TTestShape* target;
};

// Records the drag events as text, so that one comparison checks their order, count and
// coordinates together. Setting accept to false makes it refuse every drag offered through Over.
struct DragSink : TObject {
    Log log;
    bool accept = true;
    void Over(TObject*, TObject* src, int x, int y, TDragState state, bool& ok) {
        // The state is logged as its number: the tests expect 0 for the first event over a target
        // and 2 for a later move inside it.
        log.push_back("over " + static_cast<TComponent*>(src)->GetName() + " " + std::to_string(state) + " " +
                      std::to_string(x) + "," + std::to_string(y));
        // The answer goes back through the reference, and it decides both the cursor and whether a
        // release becomes a drop.
        ok = accept;
    }
    void Drop(TObject*, TObject* src, int x, int y) {
        log.push_back("drop " + static_cast<TComponent*>(src)->GetName() + " " + std::to_string(x) + "," +
                      std::to_string(y));
    }
    void End(TObject*, TObject* to, int, int) {
        // A null target means the drag ended without a drop, so it must be tested before the name
        // is read.
        log.push_back(std::string("end ") + (to ? static_cast<TComponent*>(to)->GetName() : "none"));
    }
};

TEST_F(ControlInput, AnAutomaticDragStartsPastTheThresholdAndDropsOnTheTargetUnderThePointer) {
    DragSink sink;
    // In automatic mode the press itself begins the drag, so this test has no BeginDrag call.
    source->SetDragMode(dmAutomatic);
    source->OnEndDrag = TEndDragEvent::Of(&sink, &DragSink::End);
    target->OnDragOver = TDragOverEvent::Of(&sink, &DragSink::Over);
    target->OnDragDrop = TDragDropEvent::Of(&sink, &DragSink::Drop);
    form->Show();
    h.Drain();

    h.Press(panel->Handle(), 20, 20);
    h.Drain();
    // Dragging is already true after the press alone, although no drag event may be sent until the
    // pointer has moved far enough.
    EXPECT_TRUE(source->Dragging());
    h.Move(panel->Handle(), 22, 21);  // within the threshold: nothing yet
    h.Drain();
    EXPECT_TRUE(sink.log.empty());
    // Target starts at 100,10, so panel point 110,20 reaches its handler as 10,10 and 115,25 as
    // 15,15. The first point enters the target and the second moves within it.
    for (TPoint p : {TPoint{110, 20}, {115, 25}}) {
        h.Move(panel->Handle(), p.x, p.y);
        h.Drain();
    }
    EXPECT_EQ(h.Null()->Cursor(), crDrag);
    h.Release(panel->Handle(), 115, 25);
    h.Drain();
    EXPECT_EQ(sink.log, (Log{"over Source 0 10,10", "over Source 2 15,15", "drop Source 15,15", "end Target"}));
    EXPECT_FALSE(source->Dragging());
    // The drag must also give up the mouse capture, or later pointer input would keep going to the
    // capturing window.
    EXPECT_EQ(GetCapture(), HWND(0));
}

TEST_F(ControlInput, ARefusedOrCancelledDragEndsWithoutDrop) {
    DragSink sink;
    sink.accept = false;
    source->OnEndDrag = TEndDragEvent::Of(&sink, &DragSink::End);
    target->OnDragOver = TDragOverEvent::Of(&sink, &DragSink::Over);
    target->OnDragDrop = TDragDropEvent::Of(&sink, &DragSink::Drop);
    form->Show();
    h.Drain();
    // Puts the pointer over Source first, because BeginDrag is called here without any press to
    // supply a starting position.
    h.Move(panel->Handle(), 20, 20);
    h.Drain();
    // Passing true starts the drag at once, with no threshold to pass.
    source->BeginDrag(true);
    h.Move(panel->Handle(), 110, 20);
    h.Drain();
    EXPECT_EQ(h.Null()->Cursor(), crNoDrop);
    // The target refused the drag, so the release yields an end event with a null target and no
    // drop event.
    h.Release(panel->Handle(), 110, 20);
    h.Drain();
    // The second drag ends by Escape with no pointer move, so it adds just one more "end none" and
    // no further "over" entry.
    source->BeginDrag(true);
    h.Key(VK_ESCAPE);
    h.Drain();
    EXPECT_EQ(sink.log, (Log{"over Source 0 10,10", "end none", "end none"}));
}

TEST_F(ControlInput, TheCursorIsTheControlsUnderThePointerUnlessTheScreenSetsOne) {
    target->SetCursor(crHandPoint);
    panel->SetCursor(crCross);
    form->Show();
    h.Drain();
    h.Move(panel->Handle(), 110, 20);
    h.Drain();
    EXPECT_EQ(h.Null()->Cursor(), crHandPoint);
    // This point lies outside both shapes, so the panel's own cursor applies.
    h.Move(panel->Handle(), 200, 100);
    h.Drain();
    EXPECT_EQ(h.Null()->Cursor(), crCross);
    Screen().SetCursor(crHourGlass);
    // Back over Target, whose own cursor is still crHandPoint: the screen's cursor has to win over
    // it.
    h.Move(panel->Handle(), 110, 21);
    h.Drain();
    EXPECT_EQ(h.Null()->Cursor(), crHourGlass);
}

TEST_F(ControlInput, TheWheelIsOfferedToTheFocusedControlThenItsParentsOnceANotch) {
    auto* edit = NewComponent<kvtest::TTestEdit>(form);
    edit->SetParent(panel);
    form->Show();
    h.Drain();
    // The wheel chain starts at the focused control, so focus has to be on the edit before the
    // wheel turns.
    edit->SetFocus();
    struct Sink : TObject {
        Log log;
        void Wheel(TObject* s, TShiftState, int delta, TPoint, bool& handled) {
            log.push_back(static_cast<TComponent*>(s)->GetName() + " " + std::to_string(delta));
            // Only the chosen handler takes the notch. With the form chosen, edit and panel
            // decline first, which makes the whole chain visible in the log.
            handled = s == handler;
        }
        TObject* handler = nullptr;
    } sink;
    sink.handler = form;
    edit->SetName("Edit");
    panel->SetName("Panel");
    form->SetName("Form");
    for (TControl* c : std::initializer_list<TControl*>{edit, panel, form})
        c->OnMouseWheel = TMouseWheelEvent::Of(&sink, &Sink::Wheel);
    h.Wheel(edit->Handle(), -120);
    h.Drain();
    EXPECT_EQ(sink.log, (Log{"Edit -120", "Panel -120", "Form -120"}));
    // Taken by none of them: each still sees every notch once, in the order of the chain.
    sink.handler = nullptr;
    sink.log.clear();
    // Three notches over three controls must give exactly nine entries. A parent that was offered
    // the same notch twice would add extra ones.
    for (int notch = 0; notch < 3; ++notch) h.Wheel(edit->Handle(), 120);
    h.Drain();
    Log once;
    for (int notch = 0; notch < 3; ++notch) once.insert(once.end(), {"Edit 120", "Panel 120", "Form 120"});
    EXPECT_EQ(sink.log, once);
}

TEST_F(ControlInput, PrintClientPaintsTheControlAndItsGraphicChildrenIntoTheGivenDC) {
    panel->SetColor(gdi::clTeal);
    source->SetColor(gdi::clRed);
    // With Target hidden, the pixel at 110,20 inside its bounds must show the panel's teal.
    target->SetVisible(false);
    gdi::Surface surface(300, 200);
    gdi::HDC dc = gdi::CreateSurfaceDC(&surface, {0, 0}, gdi::Region(gdi::RECT{0, 0, 300, 200}));
    panel->PaintTo(dc, 0, 0);
    gdi::DeleteDC(dc);
    EXPECT_EQ(surface.Get(5, 5), gdi::ColorToRGB(gdi::clTeal));
    EXPECT_EQ(surface.Get(10, 10), gdi::ColorToRGB(gdi::clRed));
    // 39,39 is the last pixel inside Source, since the right and bottom edges at 40 are exclusive.
    EXPECT_EQ(surface.Get(39, 39), gdi::ColorToRGB(gdi::clRed));
    EXPECT_EQ(surface.Get(110, 20), gdi::ColorToRGB(gdi::clTeal));
    // Nothing was shown, and the form never got a window on the screen.
    EXPECT_FALSE(form->GetVisible());
}

// A class-library wrapper of the native BUTTON, as the standard controls are made: its window subclasses
// the native class, and the button's WM_COMMAND to the parent comes back to it as CN_COMMAND.
class TNativeButton : public TWinControl {
    KV_OBJECT(TNativeButton, TWinControl)
public:
    explicit TNativeButton(TComponent* owner) : TWinControl(owner) {
        SetBounds(0, 0, 75, 25);
        SetDefaultTabStop(true);
    }
    static void Describe(ClassBuilder<TNativeButton>& c) { c.Message(CN_COMMAND, &TNativeButton::CNCommand); }
    Log log;

protected:
    void CreateParams(TCreateParams& p) override {
        TWinControl::CreateParams(p);
        // Set after the inherited call, which fills in the parameters first. The style is then
        // extended with OR so that the bits already chosen there survive.
        p.nativeClass = "BUTTON";
        p.style |= BS_PUSHBUTTON;
    }

private:
    void CNCommand(TMessage& m) {
        // The high word of WParam holds the notification code, so other button notifications are
        // ignored and do not count as clicks.
        if (HIWORD(m.WParam) == BN_CLICKED) {
            log.push_back("clicked");
            Click();
        }
    }
};

TEST_F(ControlInput, AWrapperOfANativeClassPaintsNativelyAndGetsItsNotificationReflected) {
    auto* button = NewComponent<TNativeButton>(form);
    button->SetBounds(150, 100, 75, 25);
    button->SetCaption("Go");
    button->SetParent(panel);
    form->Show();
    h.Drain();
    // The window class carries the wrapper's name even though the native BUTTON procedure does the
    // painting.
    EXPECT_EQ(GetClassName(button->Handle()), "TNativeButton");
    EXPECT_EQ(GetWindowText(button->Handle()), "Go");
    // The native procedure painted its face (button face inside a dark frame), not the panel's colour.
    EXPECT_EQ(h.Pixel(button->Handle(), 5, 12), gdi::ColorToRGB(gdi::clBtnFace));
    // 74,24 is the bottom right pixel of the 75 by 25 button, so it belongs to the frame and not
    // to the face.
    EXPECT_NE(h.Pixel(button->Handle(), 74, 24), gdi::ColorToRGB(gdi::clBtnFace));
    h.Click(button->Handle(), 30, 12);
    h.Drain();
    EXPECT_EQ(button->log, (Log{"clicked"}));
    // Text set through the control while the window lives reaches the native window.
    button->SetCaption("Stop");
    EXPECT_EQ(GetWindowText(button->Handle()), "Stop");
    // Recreating replaces the native window, so the caption has to be carried over into the new
    // one.
    button->RecreateWnd();
    EXPECT_EQ(GetWindowText(button->Handle()), "Stop");
}

}  // namespace
