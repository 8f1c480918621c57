// The tool button driven through the layer's input path (AppHarness on NullHost, fake clock, scripted
// menus): toolbar pick-up and the size rule, the drop-down and split-button press machine, groups, the
// action link, the image chosen per state and the gradient face's direction per state.
#include "kit/toolbar/tool_button.h"
#include "kit/toolbar/toolbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/actions/actions.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/ui/menus/menus.h"
#include "platform/ui/stdctrls/buttons.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzToolButton;

// A stand-in for the toolbar: a plain container that answers what a toolbar pushes to its buttons.
class TStyleHost : public TCustomControl, public kit::IToolbarStyle {
    KV_OBJECT(TStyleHost, TCustomControl)
public:
    explicit TStyleHost(TComponent* owner) : TCustomControl(owner) { controlStyle_.Include(csAcceptsControls); }
    bool GetShowButtonCaptions() const override { return showCaptions; }
    TButtonLayout GetButtonLayout() const override { return layout; }
    int GetButtonWidth() const override { return buttonWidth; }
    int GetButtonHeight() const override { return buttonHeight; }
    kit::TQzVisualStyle GetVisualStyle() const override { return visualStyle; }
    kit::TQzGradientColorStyle GetGradientColorStyle() const override { return kit::gcsSystem; }
    TCustomImageList* GetImages() const override { return images; }

    bool showCaptions = false;
    TButtonLayout layout = blGlyphLeft;
    int buttonWidth = 25, buttonHeight = 25;
    kit::TQzVisualStyle visualStyle = kit::vsWinXP;
    TCustomImageList* images = nullptr;
};

struct Sink : TObject {
    std::vector<std::string> log;
    void Click(TObject*) { log.push_back("click"); }
    void Execute(TObject*) { log.push_back("execute"); }
    void DropDown(TObject*) { log.push_back("dropdown"); }
};

struct RunOnClick : TObject {
    std::function<void()> run;
    void Click(TObject*) { run(); }
};

class KitToolButton : public ::testing::Test {
protected:
    KitToolButton() {
        kit::RegisterToolbarClasses();
        form = Application().CreateForm<TForm>();
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 300, 200);
        host = NewComponent<TStyleHost>(form);
        host->SetParent(form);
        host->SetBounds(0, 0, 300, 60);
        form->Show();
        h.Drain();
    }
    TQzToolButton* Button(int left = 10) {
        auto* b = NewComponent<TQzToolButton>(form);
        b->SetParent(host);
        b->SetLeft(left);
        b->SetTop(5);
        h.Drain();
        return b;
    }
    // A press and release on the button through the host window (client coordinates of the button).
    void ClickAt(TQzToolButton* b, int x, int y) {
        h.Click(host->Handle(), b->GetLeft() + x, b->GetTop() + y);
        h.Drain();
    }

    ui::test::AppHarness h;
    TForm* form = nullptr;
    TStyleHost* host = nullptr;
    Sink sink;
};

TEST_F(KitToolButton, TakesTheToolbarsStylesUntilTheFormSetsItsOwn) {
    TImageList images(nullptr);
    images.SetWidth(16);
    images.SetHeight(16);
    gdi::Surface strip(16, 16);
    images.Add(strip);
    host->images = &images;
    host->showCaptions = true;
    host->buttonWidth = 25;
    host->buttonHeight = 30;
    auto* b = NewComponent<TQzToolButton>(form);
    b->SetCaption("Open");
    b->SetImageIndex(0);
    b->SetParent(host);
    // The caption's width in the button's font, measured independently.
    TBitmap measure;
    measure.SetSize(1, 1);
    measure.Canvas()->SetFont(b->GetFont());
    const int tw = measure.Canvas()->TextWidth("Open");
    ASSERT_GT(tw, 0);
    EXPECT_TRUE(b->GetShowCaption());
    EXPECT_EQ(b->GetWidth(), std::max(25, 16 + tw + 12));
    EXPECT_EQ(b->GetHeight(), 30);
    // Glyph on top: the caption width + 8 against the button width.
    host->layout = blGlyphTop;
    host->buttonWidth = 60;
    b->Perform(CM_TOOLBARBUTTONLAYOUTCHANGED);
    b->Perform(CM_TOOLBARBUTTONSIZECHANGED);
    EXPECT_EQ(b->GetLayout(), blGlyphTop);
    EXPECT_EQ(b->GetWidth(), std::max(60, tw + 8));
    EXPECT_TRUE(b->GetUseToolbarButtonLayout());
    // A width set on the button stops the following.
    b->SetButtonWidth(70);
    EXPECT_FALSE(b->GetUseToolbarButtonSize());
    host->buttonWidth = 25;
    b->Perform(CM_TOOLBARBUTTONSIZECHANGED);
    EXPECT_EQ(b->GetWidth(), 70);
    EXPECT_TRUE(b->IsWidthStored());
    // Following again, at the toolbar's size without captions: the size is not written to the form.
    host->showCaptions = false;
    b->Perform(CM_TOOLBARSHOWCAPTIONCHANGED);
    b->SetUseToolbarButtonSize(true);
    EXPECT_EQ(b->GetWidth(), 25);
    EXPECT_FALSE(b->IsWidthStored());
    EXPECT_FALSE(b->IsHeightStored());
    // ShowCaption set on the button: stored, and the toolbar no longer decides it.
    b->SetShowCaption(true);
    EXPECT_FALSE(b->GetUseToolbarShowCaption());
    EXPECT_TRUE(b->IsShowCaptionStored());
    b->Perform(CM_TOOLBARSHOWCAPTIONCHANGED);
    EXPECT_TRUE(b->GetShowCaption());
    host->images = nullptr;
}

TEST_F(KitToolButton, DropDownStyleWidensAndLeavesTheGroup) {
    auto* b = Button();
    b->SetGroupIndex(3);
    EXPECT_EQ(b->GetGroupIndex(), 3);
    b->SetToolStyle(kit::tsDropDown);
    EXPECT_EQ(b->GetWidth(), 39);
    EXPECT_EQ(b->GetGroupIndex(), 0);
    b->SetGroupIndex(2);
    EXPECT_EQ(b->GetGroupIndex(), 0);
    b->SetToolStyle(kit::tsButton);
    EXPECT_EQ(b->GetWidth(), 25);
    EXPECT_TRUE(b->GetUseToolbarButtonSize());  // the arrow part does not touch the size flag
}

TEST_F(KitToolButton, LeavingItsGroupReleasesADownButton) {
    // Without a group a button cannot be down; one left down would be written Down = True and read
    // back up, as Down is read before the style that takes the group away.
    auto* b = Button();
    b->SetGroupIndex(3);
    b->SetAllowAllUp(true);
    b->SetDown(true);
    ASSERT_TRUE(b->GetDown());
    b->SetToolStyle(kit::tsDropDown);
    EXPECT_FALSE(b->GetDown());
    b->SetToolStyle(kit::tsButton);
    b->SetGroupIndex(3);
    b->SetDown(true);
    b->SetGroupIndex(0);
    EXPECT_FALSE(b->GetDown());
    b->SetGroupIndex(4);
    b->SetDown(true);
    b->SetGroupIndex(5);  // another group keeps it down
    EXPECT_TRUE(b->GetDown());
}

TEST_F(KitToolButton, SplitButtonClicksOnTheMainPartAndDropsOnTheArrow) {
    TPopupMenu menu(form);
    auto* item = NewComponent<TMenuItem>(form);
    item->SetCaption("First");
    menu.Items()->Add(item);
    auto* b = Button();
    b->SetToolStyle(kit::tsDropDown);  // 39 wide: the arrow is x 25..38
    b->SetDropDownMenu(&menu);
    b->OnClick = TNotifyEvent::Of(&sink, &Sink::Click);
    b->OnDropDown = TNotifyEvent::Of(&sink, &Sink::DropDown);
    ASSERT_TRUE(b->IsSplitButton());

    ClickAt(b, 5, 5);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"click"}));

    // The arrow: the menu drops (closed by the script with the pointer outside the button), no click.
    sink.log.clear();
    h.Menus().Then([&](const MenuModel&) {
        Mouse().SetCursorPos({0, 0});
        return MenuChoice{};
    });
    ClickAt(b, 30, 5);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"dropdown"}));
    ASSERT_EQ(h.Menus().Menus().size(), 1u);
    // Left-aligned under the button: its left edge, its bottom, in screen coordinates.
    const TPoint origin = b->ClientToScreen({0, 0});
    EXPECT_EQ(h.Menus().Menus()[0].at.x, origin.x);
    EXPECT_EQ(h.Menus().Menus()[0].at.y, origin.y + b->GetHeight());
    // The pointer left the button while the menu was open: the main part clicks again at once.
    sink.log.clear();
    ClickAt(b, 5, 5);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"click"}));

    // The menu closes over the button (the closing click lands on the main part): that press is ignored
    // once, the next one clicks.
    sink.log.clear();
    h.Advance(500);
    h.Menus().Then([&](const MenuModel&) {
        Mouse().SetCursorPos(b->ClientToScreen({5, 5}));
        return MenuChoice{};
    });
    ClickAt(b, 30, 5);
    h.Advance(500);
    ClickAt(b, 5, 5);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"dropdown"}));
    ClickAt(b, 5, 5);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"dropdown", "click"}));
}

TEST_F(KitToolButton, WholeButtonDropDownSwallowsTheReclickWithin100ms) {
    TPopupMenu menu(form);
    auto* item = NewComponent<TMenuItem>(form);
    item->SetCaption("Only");
    menu.Items()->Add(item);
    auto* b = Button();
    b->SetToolStyle(kit::tsDropDown);
    b->SetDropDownMenu(&menu);  // no OnClick, no action: the whole button drops
    ASSERT_FALSE(b->IsSplitButton());
    h.Menus().Close();
    ClickAt(b, 5, 5);
    EXPECT_EQ(h.Menus().Menus().size(), 1u);
    // A press 50 ms after the menu closed: no second menu.
    h.Advance(50);
    ClickAt(b, 5, 5);
    EXPECT_EQ(h.Menus().Menus().size(), 1u);
    // Later presses drop it again.
    h.Advance(200);
    h.Menus().Close();
    ClickAt(b, 5, 5);
    EXPECT_EQ(h.Menus().Menus().size(), 2u);
}

TEST_F(KitToolButton, GroupedButtonsStayDown) {
    auto* a = Button(10);
    auto* b = Button(40);
    for (auto* x : {a, b}) {
        x->SetGroupIndex(1);
        x->OnClick = TNotifyEvent::Of(&sink, &Sink::Click);
    }
    ClickAt(a, 5, 5);
    EXPECT_TRUE(a->GetDown());
    EXPECT_EQ(a->DrawnState(), TQzToolButton::stDown);
    EXPECT_EQ(sink.log.size(), 1u);
    // Clicking the Down button with AllowAllUp False: it stays down and does not click.
    ClickAt(a, 5, 5);
    EXPECT_TRUE(a->GetDown());
    EXPECT_EQ(sink.log.size(), 1u);
    // The other one takes the group.
    ClickAt(b, 5, 5);
    EXPECT_TRUE(b->GetDown());
    EXPECT_FALSE(a->GetDown());
    EXPECT_EQ(sink.log.size(), 2u);
    // AllowAllUp spreads through the group; then a Down button goes up and clicks.
    b->SetAllowAllUp(true);
    EXPECT_TRUE(a->GetAllowAllUp());
    ClickAt(b, 5, 5);
    EXPECT_FALSE(b->GetDown());
    EXPECT_EQ(sink.log.size(), 3u);
    // Pressing, dragging out and releasing outside clicks nothing.
    h.Press(host->Handle(), a->GetLeft() + 5, 10);
    h.Move(host->Handle(), 250, 50);
    h.Release(host->Handle(), 250, 50);
    h.Drain();
    EXPECT_EQ(sink.log.size(), 3u);
    EXPECT_FALSE(a->GetDown());
    // Without a group Down never holds.
    auto* c = Button(80);
    c->SetDown(true);
    EXPECT_FALSE(c->GetDown());
}

TEST_F(KitToolButton, ActionRunsOncePerClickAndDrivesDownAndImage) {
    TActionList list(form);
    auto* action = NewComponent<TAction>(form);
    action->SetActionList(&list);
    action->SetOnExecute(TNotifyEvent::Of(&sink, &Sink::Execute));
    action->SetChecked(true);
    action->SetImageIndex(4);
    auto* plain = Button(10);
    auto* grouped = Button(40);
    grouped->SetGroupIndex(1);
    plain->SetAction(action);
    grouped->SetAction(action);
    EXPECT_FALSE(plain->GetDown());  // no group: stays up
    EXPECT_TRUE(grouped->GetDown());
    EXPECT_EQ(plain->GetImageIndex(), 4);
    // Following the action: neither written to the form.
    EXPECT_FALSE(grouped->IsDownStored());
    EXPECT_FALSE(plain->IsImageIndexStored());
    plain->SetImageIndex(2);
    EXPECT_TRUE(plain->IsImageIndexStored());
    action->SetImageIndex(7);
    EXPECT_EQ(plain->GetImageIndex(), 7);

    ClickAt(plain, 5, 5);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"execute"}));
    // An OnClick of its own wins over the action.
    plain->OnClick = TNotifyEvent::Of(&sink, &Sink::Click);
    ClickAt(plain, 5, 5);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"execute", "click"}));
}

// Each image of the list is one solid colour, so the colour at the image's place tells which was drawn.
TEST_F(KitToolButton, ImageChosenPerState) {
    TImageList images(nullptr);
    images.SetWidth(8);
    images.SetHeight(8);
    for (int i = 0; i < 31; ++i) {
        gdi::Surface s(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) s.Set(x, y, gdi::RGB(i * 8, 0x40, 0x80));
        images.Add(s);
    }
    auto* b = Button(10);
    b->SetImages(&images);
    b->SetImageIndex(2);
    b->SetDisabledIndex(30);
    b->SetEnabled(false);
    h.Drain();
    // 25 x 25, deflated by 2: 21 x 21; the 8 x 8 image centred at 2 + 6 = 8.
    const TPoint probe{b->GetLeft() + 8 + 3, b->GetTop() + 8 + 3};
    EXPECT_EQ(h.Pixel(host->Handle(), probe.x, probe.y), gdi::RGB(30 * 8, 0x40, 0x80));
    // Without a disabled image: the normal image drawn greyed (its opaque mask in clBtnShadow).
    b->SetDisabledIndex(-1);
    h.Drain();
    EXPECT_EQ(h.Pixel(host->Handle(), probe.x, probe.y), gdi::ColorToRGB(gdi::clBtnShadow));
    b->SetEnabled(true);
    h.Drain();
    EXPECT_EQ(h.Pixel(host->Handle(), probe.x, probe.y), gdi::RGB(2 * 8, 0x40, 0x80));
}

// The gradient face runs top to bottom (gdHorizontalEnd): its last inside row is the stop colour exactly.
// Which colour ends where follows the state: pressed and hot-down end in Start, hot-up ends in Stop, and
// a down button without the pointer starts from a darkened Stop.
TEST_F(KitToolButton, GradientFaceDirectionFollowsTheState) {
    const gdi::COLORREF white = gdi::RGB(255, 255, 255), blue = gdi::RGB(0, 0, 255), red = gdi::RGB(255, 0, 0);
    auto* b = Button(10);
    b->SetVisualStyle(kit::vsGradient);
    b->SetGradientColorStyle(kit::gcsCustom);
    b->SetSelectionColorStart(white);
    b->SetSelectionColorStop(blue);
    b->SetSelectionFrameColor(red);
    const HWND w = host->Handle();
    auto px = [&](int x, int y) { return h.Pixel(w, b->GetLeft() + x, b->GetTop() + y); };
    auto sum = [](gdi::COLORREF c) { return int(c & 0xFF) + int((c >> 8) & 0xFF) + int((c >> 16) & 0xFF); };

    // Hot, up: outline in the frame colour, Start at the top, Stop at the bottom.
    h.Move(w, b->GetLeft() + 12, b->GetTop() + 12);
    h.Drain();
    ASSERT_TRUE(b->PointerOver());
    EXPECT_EQ(px(0, 0), red);
    EXPECT_EQ(px(24, 24), red);
    EXPECT_EQ(px(12, 23), blue);
    EXPECT_GT(sum(px(12, 1)), sum(px(12, 22)));

    // Pressed (state 2): reversed.
    h.Press(w, b->GetLeft() + 12, b->GetTop() + 12);
    h.Drain();
    ASSERT_EQ(b->DrawnState(), TQzToolButton::stPressed);
    EXPECT_EQ(px(12, 23), white);
    EXPECT_LT(sum(px(12, 1)), sum(px(12, 22)));
    h.Release(w, b->GetLeft() + 12, b->GetTop() + 12);
    h.Drain();

    // Down with the pointer over: Stop to Start; without it: darkened Stop to Start.
    b->SetGroupIndex(1);
    b->SetDown(true);
    h.Drain();
    ASSERT_EQ(b->DrawnState(), TQzToolButton::stDown);
    ASSERT_TRUE(b->PointerOver());
    EXPECT_EQ(px(12, 23), white);
    const gdi::COLORREF hotTop = px(12, 1);
    h.Move(w, 250, 50);
    h.Drain();
    ASSERT_FALSE(b->PointerOver());
    EXPECT_EQ(px(12, 23), white);
    EXPECT_LT(sum(px(12, 1)), sum(hotTop));

    // Not hot and up: the hot look paints no face at all.
    b->SetDown(false);
    b->SetAllowAllUp(true);
    b->SetDown(false);
    h.Drain();
    EXPECT_EQ(px(0, 0), gdi::ColorToRGB(host->GetColor()));
}

// A button whose click runs a dialog of Qt's own (the user services and menus run theirs in the host's
// modal loop): Qt keeps the layer's windows from mouse input and sends them a leave while it runs, so
// the last move the layer saw is still over the button when the click returns. Where the pointer is
// then decides the frame, and a later leave of the window still takes it away.
TEST_F(KitToolButton, HoverAfterADialogFollowsWhereThePointerIsWhenItCloses) {
    const gdi::COLORREF red = gdi::RGB(255, 0, 0);
    auto* b = Button(10);
    b->SetVisualStyle(kit::vsGradient);
    b->SetGradientColorStyle(kit::gcsCustom);
    b->SetSelectionFrameColor(red);
    RunOnClick dialog;
    b->OnClick = TNotifyEvent::Of(&dialog, &RunOnClick::Click);
    const HWND w = host->Handle();
    POINT onButton{b->GetLeft() + 12, b->GetTop() + 12};
    ClientToScreen(w, onButton);
    POINT onToolbar{250, 50};
    ClientToScreen(w, onToolbar);
    const POINT offWindows{900, 700};  // the form covers (100, 100)-(400, 300)

    struct Case {
        const char* where;
        POINT pointer;  // where the pointer is when the dialog closes
        bool hot;
    };
    for (const Case& c : {Case{"toolbar", onToolbar, false}, Case{"off every window", offWindows, false},
                          Case{"back on the button", onButton, true}}) {
        SCOPED_TRACE(c.where);
        bool ran = false;
        dialog.run = [&] {
            GetHost()->RunQtModal([&] {
                h.PointerLeave(form->Handle());
                ProcessPendingMessages();  // the host's pump runs the layer's queue under the dialog
                h.Null()->MovePointer(c.pointer);
                ran = true;
            });
        };
        h.Advance(600);  // no double click with the previous case's press
        h.Move(w, b->GetLeft() + 12, b->GetTop() + 12);
        h.Drain();
        ASSERT_TRUE(b->PointerOver());
        ClickAt(b, 12, 12);
        ASSERT_TRUE(ran);
        EXPECT_EQ(b->PointerOver(), c.hot);
        EXPECT_EQ(h.Pixel(w, b->GetLeft(), b->GetTop()) == red, c.hot);
        // The pointer goes off the window without another move over the button.
        h.PointerLeave(form->Handle());
        h.Drain();
        EXPECT_FALSE(b->PointerOver());
        EXPECT_NE(h.Pixel(w, b->GetLeft(), b->GetTop()), red);
    }
}

// A button whose click runs one of the program's own modal forms (an editor), closed by Escape: the
// layer's other windows are disabled while it runs and Qt tells them the pointer left, so where the
// pointer is when it closes is found again. Back on the button, the button is hot and a later move off
// it takes the frame away, as after a close by a click on the form.
TEST_F(KitToolButton, HoverAfterAModalFormClosedByKeyFollowsThePointer) {
    auto* b = Button(10);
    b->SetVisualStyle(kit::vsGradient);
    RunOnClick editor;
    b->OnClick = TNotifyEvent::Of(&editor, &RunOnClick::Click);
    const HWND w = host->Handle();
    struct Case {
        const char* where;
        int x, y;  // host client coordinates of the pointer when the form closes
        bool hot;
    };
    for (const Case& c : {Case{"back on the button", b->GetLeft() + 12, b->GetTop() + 12, true},
                          Case{"on the toolbar", 250, 50, false}}) {
        SCOPED_TRACE(c.where);
        TModalResult result = mrNone;
        editor.run = [&] {
            auto* f = Application().CreateForm<TForm>();
            f->SetBounds(500, 400, 200, 100);
            auto* cancel = NewComponent<TButton>(f);
            cancel->SetParent(f);
            cancel->SetCancel(true);
            cancel->SetModalResult(mrCancel);
            h.WhenIdle([&] {
                h.PointerLeave(form->Handle());  // Qt blocks the other windows
                h.Move(f->Handle(), 20, 20);
                h.Move(w, c.x, c.y);  // over the disabled form: moves the pointer, nothing else
                h.Key(VK_ESCAPE);
            });
            result = f->ShowModal();
            f->Release();
        };
        h.Advance(600);  // no double click with the previous case's press
        h.Move(w, b->GetLeft() + 12, b->GetTop() + 12);
        h.Drain();
        ASSERT_TRUE(b->PointerOver());
        ClickAt(b, 12, 12);
        ASSERT_EQ(result, mrCancel);
        EXPECT_EQ(b->PointerOver(), c.hot);
        // A move to another place of the window: the button is not hot, whatever it was.
        h.Move(w, 200, 40);
        h.Drain();
        EXPECT_FALSE(b->PointerOver());
    }
}

// A form of older days: the obsolete colour and style properties are read into today's and never written;
// written back and read again, the form comes out the same, defaults left out.
TEST_F(KitToolButton, FormReadsObsoletePropertiesAndWritesBackWhatItRead) {
    const std::string text = R"(TForm F {
  Left = 0  Top = 0  Width = 300  Height = 200
  TQzToolButton A { Left = 8  Top = 8  Width = 40  Caption = "Open"  GradientColorStart = clRed
    GradientColorStop = 255  FrameColor = clBlue  UseGradients = True  ThemeAware = False
    GradientColorDefault = True  ToolStyle = tsDropDown  Layout = blGlyphTop }
  TQzToolButton B { Left = 60  Top = 8  GroupIndex = 2  Down = True  AllowAllUp = True  Transparent = False }
}
)";
    auto* f = NewComponent<TForm>(&Application());
    ReadComponentText(*f, text, "buttons.form");
    auto* a = dynamic_cast<TQzToolButton*>(f->FindComponent("A"));
    auto* b = dynamic_cast<TQzToolButton*>(f->FindComponent("B"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetSelectionColorStart(), gdi::clRed);
    EXPECT_EQ(a->GetSelectionColorStop(), gdi::TColor(255));
    EXPECT_EQ(a->GetSelectionFrameColor(), gdi::clBlue);
    EXPECT_EQ(a->GetVisualStyle(), kit::vsGradient);
    EXPECT_FALSE(a->GetUseToolbarVisualStyle());
    EXPECT_EQ(a->GetToolStyle(), kit::tsDropDown);
    EXPECT_EQ(a->GetWidth(), 40);  // loading does not widen for the arrow part
    EXPECT_EQ(a->GetLayout(), ui::blGlyphTop);
    EXPECT_TRUE(a->GetUseToolbarButtonLayout());  // read, not set by hand
    EXPECT_TRUE(b->GetDown());
    EXPECT_FALSE(b->GetTransparent());

    const std::string written = WriteComponentText(*f);
    for (const char* gone : {"GradientColorStart", "GradientColorStop", " FrameColor", "UseGradients", "ThemeAware",
                             "GradientColorDefault", "Height = 25", "Flat", "ImageIndex"})
        EXPECT_EQ(written.find(gone), std::string::npos) << gone;
    for (const char* kept : {"SelectionColorStart = clRed", "SelectionFrameColor = clBlue", "VisualStyle = vsGradient",
                             "UseToolbarVisualStyle = False", "GradientColorStyle = gcsSystem", "Down = True",
                             "ToolStyle = tsDropDown", "Width = 40"})
        EXPECT_NE(written.find(kept), std::string::npos) << kept << "\n" << written;
    Free(f);
    auto* again = NewComponent<TForm>(&Application());
    ReadComponentText(*again, written, "again.form");
    EXPECT_EQ(WriteComponentText(*again), written);
}

TEST_F(KitToolButton, AcceleratorClicksOrDrops) {
    auto* b = Button();
    b->SetCaption("&Open");
    b->OnClick = TNotifyEvent::Of(&sink, &Sink::Click);
    TMessage m;
    m.Msg = CM_DIALOGCHAR;
    m.WParam = 'o';
    b->Dispatch(m);
    EXPECT_EQ(m.Result, 1);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"click"}));
    m.Result = 0;
    m.WParam = 'x';
    b->Dispatch(m);
    EXPECT_EQ(m.Result, 0);
    // A whole-button drop-down drops its menu instead.
    TPopupMenu menu(form);
    auto* item = NewComponent<TMenuItem>(form);
    item->SetCaption("Item");
    menu.Items()->Add(item);
    auto* d = Button(60);
    d->SetCaption("&Drop");
    d->SetToolStyle(kit::tsDropDown);
    d->SetDropDownMenu(&menu);
    h.Menus().Close();
    m.Result = 0;
    m.WParam = 'd';
    d->Dispatch(m);
    EXPECT_EQ(h.Menus().Menus().size(), 1u);
    // Disabled: nothing.
    b->SetEnabled(false);
    m.Result = 0;
    m.WParam = 'o';
    b->Dispatch(m);
    EXPECT_EQ(m.Result, 0);
    EXPECT_EQ(sink.log.size(), 1u);
}

// A drop-down menu near the work area's edge is pulled back inside it (the monitor: 1024 x 768, work area
// to 1024 wide): the menu is as wide as its widest caption in the menu font plus 56.
TEST_F(KitToolButton, MenuNearTheEdgeStaysInsideTheWorkArea) {
    form->SetBounds(1024 - 60, 100, 60, 100);
    host->SetBounds(0, 0, 60, 60);
    h.Drain();
    TPopupMenu menu(form);
    auto* item = NewComponent<TMenuItem>(form);
    item->SetCaption("A rather long menu caption");
    menu.Items()->Add(item);
    TBitmap measure;
    measure.SetSize(1, 1);
    measure.Canvas()->SetFont(Screen().MenuFont());
    const int menuWidth = measure.Canvas()->TextWidth("A rather long menu caption") + 56;
    auto* b = Button(10);
    b->SetToolStyle(kit::tsDropDown);
    b->SetDropDownMenu(&menu);
    h.Menus().Close();
    ClickAt(b, 5, 5);
    ASSERT_EQ(h.Menus().Menus().size(), 1u);
    EXPECT_EQ(h.Menus().Menus()[0].at.x, 1024 - menuWidth);
    // Right-aligned at the left edge of the work area: moved right by the menu's width.
    form->SetBounds(0, 100, 60, 100);
    h.Drain();
    menu.SetAlignment(paRight);
    h.Advance(500);
    h.Menus().Close();
    ClickAt(b, 5, 5);
    ASSERT_EQ(h.Menus().Menus().size(), 2u);
    const int right = b->ClientToScreen({b->GetWidth(), 0}).x;
    ASSERT_LT(right - menuWidth, 0);
    EXPECT_EQ(h.Menus().Menus()[1].at.x, menuWidth);
}

}  // namespace
