// Controls made by code on a form: change notifications, alignment and anchors, lazy handles and
// re-creation, graphic-control mouse routing with enter and leave, the key pipeline's hooks, exceptions
// of every kind of handler, timers, the canvas.
#include <gtest/gtest.h>

#include <malloc.h>

#include "platform/base/test_support/scripted_services.h"
#include "platform/base/ui_language.h"
#include "platform/gdi/colors.h"
#include "platform/ui/controls/timer.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/ui/tests/controls/test_controls.h"

namespace {

using namespace ui;
using namespace ui::win;
using kvtest::EventLog;
using kvtest::Log;

// Records the notifications it receives.
class TProbe : public TCustomControl {
    KV_OBJECT(TProbe, TCustomControl)
public:
    // A default size, so that a probe made without Make still has an area; Make replaces it with
    // its own rectangle.
    explicit TProbe(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 50, 20); }
    static void Describe(ClassBuilder<TProbe>& c) {
        // Fourteen messages share one handler. The list has to agree with the table in Note: a
        // message added here but not there would be passed on without leaving an entry in the log.
        for (UINT m : {CM_FONTCHANGED, CM_PARENTFONTCHANGED, CM_COLORCHANGED, CM_PARENTCOLORCHANGED, CM_TEXTCHANGED,
                       CM_VISIBLECHANGED, CM_ENABLEDCHANGED, CM_CURSORCHANGED, CM_SHOWHINTCHANGED,
                       CM_PARENTSHOWHINTCHANGED, CM_BIDIMODECHANGED, CM_PARENTBIDIMODECHANGED, CM_ENTER, CM_EXIT})
            c.Message(m, &TProbe::Note);
    }
    void Note(TMessage& m) {
        static const std::pair<UINT, const char*> names[] = {
            {CM_FONTCHANGED, "FONT"}, {CM_PARENTFONTCHANGED, "PARENTFONT"}, {CM_COLORCHANGED, "COLOR"},
            {CM_PARENTCOLORCHANGED, "PARENTCOLOR"}, {CM_TEXTCHANGED, "TEXT"}, {CM_VISIBLECHANGED, "VISIBLE"},
            {CM_ENABLEDCHANGED, "ENABLED"}, {CM_CURSORCHANGED, "CURSOR"}, {CM_SHOWHINTCHANGED, "SHOWHINT"},
            {CM_PARENTSHOWHINTCHANGED, "PARENTSHOWHINT"}, {CM_BIDIMODECHANGED, "BIDI"},
            {CM_PARENTBIDIMODECHANGED, "PARENTBIDI"}, {CM_ENTER, "ENTER"}, {CM_EXIT, "EXIT"}};
        // The entry is written before Inherited runs, so a control's own line comes ahead of
        // whatever its inherited handler sets off. The expected logs below depend on that order.
        for (auto& [n, text] : names)
            if (n == m.Msg) EventLog().push_back(GetName() + " " + text);
        Inherited(m);
    }
};

// The harness is a member, so it is built before the constructor's body and Application() can
// already create forms there. The form made in the body is the first one and so the main form,
// which the closing test relies on. The application owns it; the tests do not free it.
class ControlClasses : public ::testing::Test {
protected:
    ControlClasses() {
        kvtest::RegisterTestControls();
        RegisterClass<TProbe>();
        // The log lives outside the fixture, so entries left by an earlier test have to go first.
        EventLog().clear();
        form = Application().CreateForm<TForm>();
        form->SetName("Form");
        // Without a frame or caption the client area is as large as the window, which keeps the
        // coordinates in the tests simple.
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 400, 300);
    }
    // r is the bounds rectangle (left, top, right, bottom) in the parent.
    template <class T> T* Make(const char* name, TWinControl* parent, TRect r) {
        // The form owns the control whatever its parent is, so a nested control is still freed
        // with the form. The parent comes last, when name and bounds are set. The rectangle is
        // turned into a size: {0, 30, 50, 50} gives a control at top 30 that is 50 wide and 20
        // high.
        T* c = NewComponent<T>(form);
        c->SetName(name);
        c->SetBounds(r.left, r.top, r.Width(), r.Height());
        c->SetParent(parent);
        return c;
    }
    ui::test::AppHarness h;
    plat::ScriptedServices services;
    TForm* form = nullptr;
};

TEST_F(ControlClasses, ChangesNotifyTheControlAndParentChangesReachChildrenThatFollowTheirParent) {
    auto* outer = Make<TProbe>("Outer", form, {0, 0, 200, 100});
    auto* follows = Make<TProbe>("Follows", outer, {0, 0, 50, 20});
    auto* own = Make<TProbe>("Own", outer, {0, 30, 50, 50});
    // Changing one property of the font object is enough to detach the control from its parent's
    // font, as the check of GetParentFont shows.
    own->GetFont()->SetName("Courier New");  // its own font from now on
    own->SetColor(gdi::clRed);
    EXPECT_FALSE(own->GetParentFont());
    EXPECT_FALSE(own->GetParentColor());
    follows->SetParentColor(true);
    // The setup above has logged changes of its own; from here the log holds just what the next
    // step causes.
    EventLog().clear();

    outer->GetFont()->SetHeight(-20);
    // The change goes down in child order. Follows first hears that its parent changed, takes the
    // font over and then reports its own change. Own hears of it too but keeps its font, so no
    // "Own FONT" follows.
    EXPECT_EQ(EventLog(), (Log{"Outer FONT", "Follows PARENTFONT", "Follows FONT", "Own PARENTFONT"}));
    EXPECT_EQ(follows->GetFont()->GetHeight(), -20);
    EXPECT_TRUE(follows->GetParentFont());
    // Own changed nothing but the font's name, yet the whole font is now its own: the height stays
    // at -11 and does not become -20.
    EXPECT_EQ(own->GetFont()->GetHeight(), -11);

    EventLog().clear();
    outer->SetColor(gdi::clYellow);
    EXPECT_EQ(EventLog(), (Log{"Outer COLOR", "Follows PARENTCOLOR", "Follows COLOR", "Own PARENTCOLOR"}));
    EXPECT_EQ(follows->GetColor(), gdi::clYellow);
    EXPECT_EQ(own->GetColor(), gdi::clRed);

    EventLog().clear();
    outer->SetShowHint(true);
    outer->SetBiDiMode(bdRightToLeft);
    follows->SetCaption("x");
    follows->SetCursor(crHandPoint);
    follows->SetEnabled(false);
    follows->SetVisible(false);
    // Own detached its font and colour but not its hint setting or reading direction, so here it
    // follows Outer and reports both changes. The caption, cursor, enabled and visible changes
    // made on Follows stay with Follows and reach neither its parent nor its sibling.
    EXPECT_EQ(EventLog(), (Log{"Outer SHOWHINT", "Follows PARENTSHOWHINT", "Follows SHOWHINT", "Own PARENTSHOWHINT",
                               "Own SHOWHINT", "Outer BIDI", "Follows PARENTBIDI", "Follows BIDI",
                               "Own PARENTBIDI", "Own BIDI", "Follows TEXT", "Follows CURSOR", "Follows ENABLED",
                               "Follows VISIBLE"}));
}

TEST_F(ControlClasses, AlignmentStacksByPositionAndAnchorsKeepTheirDistances) {
    form->SetClientSize(400, 300);
    form->Show();
    h.Drain();
    // Top2 is created before Top1 and is also aligned before it, although it lies lower (50
    // against 10). Stacking by creation or call order would put it first, and the checks below
    // would fail.
    auto* top2 = Make<TProbe>("Top2", form, {0, 50, 10, 80});
    auto* top1 = Make<TProbe>("Top1", form, {0, 10, 10, 30});
    auto* bottom = Make<TProbe>("Bottom", form, {0, 0, 10, 25});
    auto* left = Make<TProbe>("Left", form, {0, 0, 40, 10});
    auto* right = Make<TProbe>("Right", form, {0, 0, 60, 10});
    auto* client = Make<TProbe>("Client", form, {0, 0, 10, 10});
    auto* stretch = Make<TProbe>("Stretch", form, {0, 0, 10, 10});
    auto* corner = Make<TProbe>("Corner", form, {0, 0, 10, 10});
    auto* centred = Make<TProbe>("Centred", form, {0, 0, 10, 10});
    // Aligned together (as a form file is read): stacked by their positions.
    form->DisableAlign();
    for (auto [c, a] : {std::pair{top2, alTop}, {top1, alTop}, {bottom, alBottom}, {left, alLeft}, {right, alRight},
                        {client, alClient}})
        c->SetAlign(a);
    // Alignment runs here with all six alignments known. The tops take 20 and 30 rows, the bottom
    // 25, so the sides get 50 to 275; left takes 40 columns and right 60, which leaves 40 to 340
    // for the client.
    form->EnableAlign();
    // The unaligned ones are placed inside what alignment leaves, then anchored.
    stretch->SetBounds(100, 100, 100, 50);
    // Anchors keep the distances that hold at this client size of 400 x 300. Stretch ends at 200,
    // 150, so it stays 200 from the right and 150 from the bottom: 500 - 200 = 300 and 400 - 150 =
    // 250 after the resize.
    stretch->SetAnchors({akLeft, akTop, akRight, akBottom});
    corner->SetBounds(300, 200, 20, 10);
    corner->SetAnchors({akRight, akBottom});
    centred->SetBounds(190, 140, 20, 20);
    centred->SetAnchors({});

    EXPECT_EQ(top1->BoundsRect(), (TRect{0, 0, 400, 20}));    // Top 10 before Top 50
    EXPECT_EQ(top2->BoundsRect(), (TRect{0, 20, 400, 50}));
    EXPECT_EQ(bottom->BoundsRect(), (TRect{0, 275, 400, 300}));
    EXPECT_EQ(left->BoundsRect(), (TRect{0, 50, 40, 275}));
    EXPECT_EQ(right->BoundsRect(), (TRect{340, 50, 400, 275}));
    EXPECT_EQ(client->BoundsRect(), (TRect{40, 50, 340, 275}));

    form->SetClientSize(500, 400);
    EXPECT_EQ(top1->BoundsRect(), (TRect{0, 0, 500, 20}));
    EXPECT_EQ(bottom->BoundsRect(), (TRect{0, 375, 500, 400}));
    // Aligned controls keep their thickness and the client takes the gain: its right edge is 500 -
    // 60 = 440 and its bottom 400 - 25 = 375.
    EXPECT_EQ(client->BoundsRect(), (TRect{40, 50, 440, 375}));
    EXPECT_EQ(stretch->BoundsRect(), (TRect{100, 100, 300, 250}));  // both edges kept: it grows
    EXPECT_EQ(corner->BoundsRect(), (TRect{400, 300, 420, 310}));   // right and bottom distances kept
    // No anchor: the centre keeps its relative place (200/400 -> 250/500, 150/300 -> 200/400).
    EXPECT_EQ(centred->BoundsRect(), (TRect{240, 190, 260, 210}));
}

TEST_F(ControlClasses, HandlesAreLazyAndRecreationKeepsTextAndState) {
    auto* edit = Make<kvtest::TTestEdit>("Edit", form, {10, 10, 100, 20});
    // No window exists yet, so the control itself has to hold the text and hand it over when the
    // window is created.
    edit->SetText("before the window");
    EXPECT_FALSE(form->HandleAllocated());
    EXPECT_FALSE(edit->HandleAllocated());
    form->Show();
    h.Drain();
    ASSERT_TRUE(edit->HandleAllocated());
    EXPECT_EQ(GetWindowText(edit->Handle()), "before the window");
    // This changes the text in the window and bypasses the control's SetText, as typing would.
    // Re-creation therefore has to read the text back from the old window; a copy kept from before
    // would bring back the earlier text.
    SetWindowText(edit->Handle(), "typed by the user");
    edit->SetSelStart(7);
    edit->SetFocus();
    HWND old = edit->Handle();

    edit->RecreateWnd();
    // The new handle must differ and the old window must be gone; any code that stored the handle
    // before RecreateWnd has to fetch it again.
    EXPECT_NE(edit->Handle(), old);
    EXPECT_FALSE(IsWindow(old));
    EXPECT_EQ(edit->GetText(), "typed by the user");
    EXPECT_EQ(edit->GetSelStart(), 7);
    EXPECT_EQ(GetFocus(), edit->Handle());
    EXPECT_TRUE(IsWindowVisible(edit->Handle()));

    // A hidden control gets no window until it shows.
    auto* hidden = NewComponent<kvtest::TTestEdit>(form);
    // Hidden before it gets its parent, so at no moment is it a visible child of the form, which
    // is already on screen.
    hidden->SetVisible(false);
    hidden->SetParent(form);
    EXPECT_FALSE(hidden->HandleAllocated());
    hidden->SetVisible(true);
    EXPECT_TRUE(hidden->HandleAllocated());
    EXPECT_TRUE(IsWindowVisible(hidden->Handle()));
}

TEST_F(ControlClasses, AGraphicControlGetsItsMouseMessagesAndEnterAndLeaveInOrder) {
    // The shapes have no windows. The test sends the mouse messages to the panel's handle in the
    // panel's coordinates, and the panel passes them on to the shape under the point.
    auto* panel = Make<kvtest::TTestPanel>("Panel", form, {0, 0, 200, 100});
    auto* a = Make<kvtest::TTestShape>("A", panel, {10, 10, 40, 40});
    Make<kvtest::TTestShape>("B", panel, {50, 10, 80, 40});
    std::vector<std::string> clicks;
    struct Sink : TObject {
        std::vector<std::string>* log;
        void Down(TObject* s, TMouseButton, TShiftState, int x, int y) {
            // The coordinates are relative to the shape: a press at 12,13 on the panel is logged
            // as 2,3 because A starts at 10,10.
            log->push_back(static_cast<TComponent*>(s)->GetName() + " down " + std::to_string(x) + "," + std::to_string(y));
        }
        void Click(TObject* s) { log->push_back(static_cast<TComponent*>(s)->GetName() + " click"); }
    } sink;
    sink.log = &clicks;
    a->OnMouseDown = TMouseEvent::Of(&sink, &Sink::Down);
    a->OnClick = TNotifyEvent::Of(&sink, &Sink::Click);
    form->Show();
    h.Drain();

    // Each move is processed before the next (queued moves merge).
    for (TPoint p : {TPoint{5, 5}, {15, 15}, {55, 15}, {45, 15}}) {
        // The path starts outside both shapes, enters A at 15, goes straight to B at 55 and ends
        // at 45, in the gap between A's right edge (40) and B's left edge (50). A is left before B
        // is entered.
        h.Move(panel->Handle(), p.x, p.y);
        h.Drain();
    }
    // The pointer was already over neither shape, so leaving the form must add no second "leave
    // B".
    h.PointerLeave(form->Handle());
    h.Drain();
    EXPECT_EQ(EventLog(), (Log{"enter A", "leave A", "enter B", "leave B"}));

    // A press on A captures through the panel: the release outside still reaches A, and no click.
    h.Press(panel->Handle(), 12, 13);
    h.Release(panel->Handle(), 150, 80);
    h.Click(panel->Handle(), 20, 20);
    h.Drain();
    // The first press has no click because its release at 150,80 lies outside A. The later click
    // at 20,20 gives both the press, at 10,10 within A, and the click.
    EXPECT_EQ(clicks, (std::vector<std::string>{"A down 2,3", "A down 10,10", "A click"}));
    EXPECT_EQ(GetCapture(), HWND(0));
}

TEST_F(ControlClasses, KeyPreviewAndAZeroedKeyStopTheKeyAndAControlMayWantArrows) {
    auto* e1 = Make<kvtest::TTestEdit>("E1", form, {0, 0, 50, 20});
    auto* e2 = Make<kvtest::TTestEdit>("E2", form, {0, 30, 50, 50});
    form->Show();
    h.Drain();
    e1->SetFocus();
    struct Sink : TObject {
        Log* log;
        bool zero = false;
        // The key is passed by reference: a zero written here is what the rest of the key handling
        // sees, so the focused edit's handler is not called.
        void FormKey(TObject*, WORD& key, TShiftState) {
            log->push_back("form " + std::to_string(key));
            if (zero) key = 0;
        }
        void EditKey(TObject*, WORD& key, TShiftState) { log->push_back("edit " + std::to_string(key)); }
    } sink;
    Log log;
    sink.log = &log;
    // The form has its handler from the start, but without KeyPreview it hears nothing: 'A' (65)
    // is logged by the edit alone. With preview on, 'B' (66) reaches the form first and then the
    // edit.
    form->OnKeyDown = TKeyEvent::Of(&sink, &Sink::FormKey);
    e1->OnKeyDown = TKeyEvent::Of(&sink, &Sink::EditKey);
    h.Key('A');
    h.Drain();
    form->SetKeyPreview(true);
    h.Key('B');
    h.Drain();
    sink.zero = true;
    h.Key('C');
    h.Drain();
    EXPECT_EQ(log, (Log{"edit 65", "form 66", "edit 66", "form 67"}));
    EXPECT_EQ(e1->typed, "abc");  // a zeroed key down still lets its character through
    // An edit that wants arrows keeps them; one that does not lets the form move the focus.
    h.Key(VK_DOWN);
    h.Drain();
    EXPECT_EQ(GetFocus(), e1->Handle());
    // Same key, same focus; this flag is the only difference, so the move to E2 is down to what
    // the control asks for.
    e1->wantArrows = false;
    h.Key(VK_DOWN);
    h.Drain();
    EXPECT_EQ(GetFocus(), e2->Handle());
}

TEST_F(ControlClasses, FocusMovesSendExitAndEnterAlongTheChain) {
    auto* p1 = Make<TProbe>("P1", form, {0, 0, 200, 100});
    auto* a = Make<TProbe>("A", p1, {0, 0, 50, 20});
    auto* inner = Make<TProbe>("Inner", a, {0, 0, 20, 10});
    auto* p2 = Make<TProbe>("P2", form, {0, 100, 200, 200});
    auto* b = Make<TProbe>("B", p2, {0, 0, 50, 20});
    form->Show();
    h.Drain();
    a->SetFocus();
    // A and P1 were entered by the first SetFocus; clearing the log here leaves just the two moves
    // that follow.
    EventLog().clear();
    inner->SetFocus();  // into A's own child: no exit of A
    b->SetFocus();
    // Exits run from the innermost control outwards (Inner, A, P1) and entries from the outermost
    // inwards (P2, B). Moving from A to Inner logs one entry, as A still contains the focus.
    EXPECT_EQ(EventLog(), (Log{"Inner ENTER", "Inner EXIT", "A EXIT", "P1 EXIT", "P2 ENTER", "B ENTER"}));
    EXPECT_EQ(Screen().ActiveControl(), b);
    EXPECT_EQ(form->GetActiveControl(), b);
    // Hiding the focused control takes it out of the form's active control, and a hidden control
    // then refuses the focus with an exception.
    b->SetVisible(false);
    EXPECT_EQ(form->GetActiveControl(), nullptr);
    EXPECT_THROW(b->SetFocus(), EInvalidOperation);
}

// Exceptions of every kind of handler reach HandleException once, and the loop goes on.
TEST_F(ControlClasses, AnExceptionInAnyHandlerGivesOneMessageBoxAndTheLoopGoesOn) {
    auto* button = Make<kvtest::TTestButton>("Button", form, {0, 0, 75, 25});
    auto* shape = Make<kvtest::TTestShape>("Shape", form, {100, 0, 120, 20});
    struct Thrower : TObject {
        int calls = 0;
        void Throw(TObject*) {
            // Counted before the throw, so the count shows that the handler was reached even
            // though it never finishes.
            ++calls;
            throw EInvalidOperation("Handler failed");
        }
        void Key(TObject*, WORD&, TShiftState) { throw EInvalidOperation("Key failed"); }
        void Quiet(TObject*) { Abort(); }
    } thrower;
    button->OnClick = TNotifyEvent::Of(&thrower, &Thrower::Throw);
    button->OnKeyDown = TKeyEvent::Of(&thrower, &Thrower::Key);
    form->Show();
    h.Drain();
    // One answer for each of the next four boxes: two clicks, the key and the paint. The box that
    // the timer causes later gets its answer just before it.
    for (int i = 0; i < 4; ++i) services.Answer(plat::MsgResult::Ok);

    h.Click(button->Handle(), 5, 5);
    h.Drain();
    ASSERT_EQ(services.Boxes().size(), 1u);
    // The exception's message has no full stop; it is added on the way to the box.
    EXPECT_EQ(services.Boxes()[0].text, "Handler failed.");
    EXPECT_EQ(services.Boxes()[0].icon, plat::MsgIcon::Error);
    // The loop goes on: the next click arrives and fails the same way.
    h.Clock().Advance(1000);  // not a double click
    h.Click(button->Handle(), 5, 5);
    h.Drain();
    EXPECT_EQ(thrower.calls, 2);
    EXPECT_EQ(services.Boxes().size(), 2u);

    EXPECT_EQ(services.Boxes()[0].caption, "Error");  // no title set
    // The box's title is in the language the program set for the platform's boxes.
    plat::SetUiLanguageQuery([] { return plat::UiLanguage::Russian; });
    button->SetFocus();
    h.Key('K');
    h.Drain();
    // The query is global, so it is taken back once the box has been shown; otherwise later boxes
    // would get Russian titles too.
    plat::SetUiLanguageQuery({});
    ASSERT_EQ(services.Boxes().size(), 3u);
    EXPECT_EQ(services.Boxes()[2].text, "Key failed.");
    EXPECT_EQ(services.Boxes()[2].caption, "Ошибка");

    shape->throwInPaint = true;
    shape->Invalidate();
    h.Drain();
    ASSERT_EQ(services.Boxes().size(), 4u);
    EXPECT_EQ(services.Boxes()[3].text, "paint failed.");
    // Reset before messages are processed again, since another paint of the shape would raise a
    // further box that has no answer queued.
    shape->throwInPaint = false;

    auto* timer = NewComponent<TTimer>(form);
    timer->SetInterval(100);
    timer->SetOnTimer(TNotifyEvent::Of(&thrower, &Thrower::Quiet));  // EAbort: silent
    // 350 ms cover three ticks at 100 ms, each ending in Abort, and the number of boxes stays at
    // four. The 100 ms after the handler is swapped bring exactly one tick, hence one more answer
    // and one more box.
    h.Advance(350);
    EXPECT_EQ(services.Boxes().size(), 4u);
    timer->SetOnTimer(TNotifyEvent::Of(&thrower, &Thrower::Throw));
    services.Answer(plat::MsgResult::Ok);
    h.Advance(100);
    EXPECT_EQ(services.Boxes().size(), 5u);

    // With OnException the application's handler gets it instead of a box.
    struct Catcher : TObject {
        int seen = 0;
        void On(TObject*, std::exception_ptr) { ++seen; }
    } catcher;
    // The timer still has the throwing handler. Left running, it would tick when the clock moves
    // on and add to the catcher's count, which has to come from the click alone.
    timer->SetEnabled(false);
    Application().OnException = TExceptionEvent::Of(&catcher, &Catcher::On);
    h.Clock().Advance(1000);
    h.Click(button->Handle(), 5, 5);
    h.Drain();
    EXPECT_EQ(catcher.seen, 1);
    EXPECT_EQ(services.Boxes().size(), 5u);
}

TEST_F(ControlClasses, ATimerFiresEveryIntervalWhileEnabled) {
    struct Counter : TObject {
        int n = 0;
        void Tick(TObject*) { ++n; }
    } counter;
    auto* timer = NewComponent<TTimer>(form);
    timer->SetInterval(100);
    timer->SetOnTimer(TNotifyEvent::Of(&counter, &Counter::Tick));
    h.Advance(1000);
    EXPECT_EQ(counter.n, 10);
    timer->SetEnabled(false);
    h.Advance(1000);
    EXPECT_EQ(counter.n, 10);
    // Switched on again before it is freed, so the last check covers a running timer: freeing it
    // must also stop its ticks.
    timer->SetEnabled(true);
    Free(timer);
    h.Advance(1000);
    EXPECT_EQ(counter.n, 10);
}

TEST_F(ControlClasses, CloseHidesAFormUnlessOnCloseQueryRefusesAndReleaseFreesItLater) {
    auto* other = Application().CreateForm<TForm>();
    other->Show();
    h.Drain();
    struct Sink : TObject {
        bool allow = false;
        Log log;
        void Query(TObject*, bool& can) {
            log.push_back("query");
            can = allow;
        }
        void Closed(TObject*, TCloseAction& a) {
            log.push_back("close");
            // The handler decides what closing does by overwriting the action it is given.
            a = caFree;
        }
    } sink;
    other->OnCloseQuery = TCloseQueryEvent::Of(&sink, &Sink::Query);
    other->OnClose = TCloseEvent::Of(&sink, &Sink::Closed);
    // The query refuses, so OnClose is not called and the form stays visible; that is why the log
    // has two queries but one close.
    other->Close();
    EXPECT_TRUE(other->GetVisible());
    sink.allow = true;
    int before = Application().ComponentCount();
    other->Close();  // caFree: released after the pending messages
    // The form still exists at this point, which lets a form close itself from its own handler.
    // Draining the messages frees it, and the pointer must not be used after that.
    EXPECT_EQ(Application().ComponentCount(), before);
    h.Drain();
    EXPECT_EQ(Application().ComponentCount(), before - 1);
    EXPECT_EQ(sink.log, (Log{"query", "query", "close"}));
    // The main form's close ends the application.
    form->Show();
    // The fixture's form was created first and is the main form; its close is noticed once the
    // pending messages are processed.
    form->Close();
    Application().ProcessMessages();
    EXPECT_TRUE(Application().Terminated());
}

TEST_F(ControlClasses, TheCanvasDrawsWithItsPenBrushAndFont) {
    gdi::Surface target(20, 10);
    gdi::HDC dc = gdi::CreateSurfaceDC(&target, {0, 0}, gdi::Region(gdi::RECT{0, 0, 20, 10}));
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.GetBrush()->SetColor(gdi::clBlue);
    canvas.GetPen()->SetColor(gdi::clRed);
    // Right and bottom are exclusive: the frame runs from 0 to 9, so 9,9 is still red and the blue
    // fill starts inside it.
    canvas.Rectangle(0, 0, 10, 10);
    canvas.GetBrush()->SetStyle(bsClear);
    canvas.GetPen()->SetColor(gdi::clLime);
    canvas.MoveTo(12, 0);
    canvas.LineTo(12, 5);
    EXPECT_EQ(target.Get(0, 0), gdi::ColorToRGB(gdi::clRed));  // the pen frames
    EXPECT_EQ(target.Get(9, 9), gdi::ColorToRGB(gdi::clRed));
    EXPECT_EQ(target.Get(5, 5), gdi::ColorToRGB(gdi::clBlue));  // the brush fills
    EXPECT_EQ(target.Get(12, 4), gdi::ColorToRGB(gdi::clLime));
    EXPECT_EQ(target.Get(12, 5), gdi::ColorToRGB(gdi::clWhite));  // the end point is not drawn
    // The pen ends at 12,5 although that pixel was not drawn, so a following LineTo would begin
    // with it and leave no gap.
    EXPECT_EQ(canvas.GetPenPos(), (TPoint{12, 5}));
    // The canvas lets go of the context before it is deleted. From then on it has nothing to draw
    // on, and a drawing call raises an exception.
    canvas.SetHandle(0);
    gdi::DeleteDC(dc);
    EXPECT_THROW(canvas.MoveTo(0, 0), EInvalidOperation);
}

TEST_F(ControlClasses, AControlFreedByItsHolderLeavesItsParentsListsAndFocus) {
    form->Show();
    h.Drain();
    // Created without an owner and held by the test, so the form is its parent but does not free
    // it. The reset below has to remove it from the form's controls and tab order and clear the
    // active control.
    auto edit = std::make_unique<kvtest::TTestEdit>(nullptr);
    edit->SetParent(form);
    auto* other = Make<kvtest::TTestEdit>("Other", form, {0, 40, 50, 60});
    edit->SetFocus();
    EXPECT_EQ(form->GetActiveControl(), edit.get());
    edit.reset();
    EXPECT_EQ(form->ControlCount(), 1);
    EXPECT_EQ(form->GetActiveControl(), nullptr);
    EXPECT_EQ(form->FindNextControl(nullptr, true, true, false), other);
    // With the focused control gone, Tab must still find a starting point and reach the one edit
    // that is left.
    h.Key(VK_TAB);
    h.Drain();
    EXPECT_EQ(GetFocus(), other->Handle());
}

// A plain test without the fixture: bitmaps and canvases work on surfaces in memory and need
// neither a form nor the window system.
TEST(Bitmaps, ABitmapHasItsOwnCanvasAndDrawsTransparentlyWhenAsked) {
    TBitmap bitmap;
    bitmap.SetSize(4, 3);
    bitmap.Canvas()->GetBrush()->SetColor(gdi::clRed);
    bitmap.Canvas()->FillRect({0, 0, 4, 3});
    bitmap.Canvas()->SetPixel(1, 1, gdi::clBlue);
    EXPECT_EQ(bitmap.Pixels()->Get(1, 1), gdi::ColorToRGB(gdi::clBlue));
    // Resizing keeps the common area.
    bitmap.SetSize(5, 3);
    EXPECT_EQ(bitmap.Pixels()->Get(1, 1), gdi::ColorToRGB(gdi::clBlue));
    // Column 4 is new after growing from 4 to 5 columns, and it starts out white, not in the
    // brush's red.
    EXPECT_EQ(bitmap.Pixels()->Get(4, 0), gdi::ColorToRGB(gdi::clWhite));

    gdi::Surface target(6, 4);
    gdi::HDC dc = gdi::CreateSurfaceDC(&target, {0, 0}, gdi::Region(gdi::RECT{0, 0, 6, 4}));
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.GetBrush()->SetColor(gdi::clLime);
    canvas.FillRect({0, 0, 6, 4});
    bitmap.SetTransparent(true);
    bitmap.SetTransparentColor(gdi::clRed);
    // Drawn at 1,1, so each bitmap pixel lands one further right and down: the blue one at 2,2 and
    // the white one from 4,0 at 5,1. The red one from 0,0 is skipped and leaves the lime at 1,1.
    canvas.Draw(1, 1, &bitmap);
    canvas.SetHandle(0);
    gdi::DeleteDC(dc);
    EXPECT_EQ(target.Get(1, 1), gdi::ColorToRGB(gdi::clLime));  // red is transparent
    EXPECT_EQ(target.Get(2, 2), gdi::ColorToRGB(gdi::clBlue));
    EXPECT_EQ(target.Get(5, 1), gdi::ColorToRGB(gdi::clWhite));
    TBitmap copy;
    copy.Assign(&bitmap);
    EXPECT_EQ(copy.GetWidth(), 5);
    // The copy has pixels of its own size and content, read here from the copy and not from the
    // source.
    EXPECT_EQ(copy.Pixels()->Get(1, 1), gdi::ColorToRGB(gdi::clBlue));
}

// Windows and controls that come and go leave nothing behind: after a first round has grown the tables
// to their working size, a second round ends with the heap where it started (under the sanitizers the
// leak checker sees the same at exit).
TEST_F(ControlClasses, CreatingAndDestroyingWindowsAndControlsLeavesTheHeapWhereItStarted) {
    form->Show();
    h.Drain();
    auto round = [&] {
        for (int i = 0; i < 200; ++i) {
            auto* edit = NewComponent<kvtest::TTestEdit>(form);
            edit->SetBounds(i % 100, i % 50, 40, 20);
            edit->SetText("edit " + std::to_string(i));
            edit->SetParent(form);
            auto* shape = NewComponent<kvtest::TTestShape>(form);
            shape->SetParent(form);
            // Messages are processed while both controls exist, so their creation and painting are
            // part of what the heap check covers.
            h.Drain();
            // Freed explicitly, because the form owns both and would otherwise keep them until its
            // own end, growing with each pass.
            Free(shape);
            Free(edit);
        }
        // Bare windows without a control object, created by class name and destroyed at once, put
        // the window system's own tables under load.
        for (int i = 0; i < 5'000; ++i) DestroyWindow(CreateWindowEx(0, "TTestEdit", "", WS_POPUP, 0, 0, 1, 1, 0));
        h.Drain();
    };
    round();
    // The bytes in use according to the C library's allocator. They are read after the first
    // round, so tables that grow once and stay do not count as a leak.
    std::size_t before = mallinfo2().uordblks;
    round();
    std::size_t after = mallinfo2().uordblks;
#if !defined(__SANITIZE_ADDRESS__)
    // Exact equality, with no tolerance: a single block left behind shows. The sanitizer build
    // uses a different allocator, so these figures are not compared there.
    EXPECT_EQ(after, before);
#else
    (void)before;
    (void)after;
#endif
    EXPECT_EQ(form->ControlCount(), 0);
}

}  // namespace
