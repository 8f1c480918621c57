// Real mouse input under Xvfb in small demo forms of the kit: xdotool drags the first tab of a page control
// onto the third, which moves its page there, and drags a panel onto a panel that is a dock site, which
// docks it under a caption bar; a pointer that leaves the window from a flat button takes its hover look
// along; wheel clicks move an aligned grid's row and reach each wheel handler once. Each step keeps a
// screenshot in the working folder; waits are bounded.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

#include "kit/edits/edit.h"
#include "kit/flat/flat_spin_edit.h"
#include "kit/grids/aligngrid.h"
#include "kit/kit.h"
#include "kit/tests/xvfb/kit_xvfb_steps.h"
#include "kit/panels/panel.h"
#include "kit/tabs/page_control.h"
#include "kit/toolbar/tool_button.h"
#include "platform/base/services.h"
#include "platform/gdi/colors.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_services.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/win/host.h"

namespace {

using namespace kit;
using namespace kit::xvfb;

// A press at one screen point, a move in steps and a release at another, as a user's drag.
bool RealDrag(ui::test::Harness& harness, ui::TPoint from, ui::TPoint to) {
    auto n = [](int v) { return std::to_string(v); };
    if (!Xdotool({"mousemove", "--sync", n(from.x), n(from.y), "mousedown", "1"})) return false;
    PumpUntil(harness, [] { return false; }, 200);
    for (int i = 1; i <= 6; ++i) {
        ui::TPoint p{from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6};
        if (!Xdotool({"mousemove", "--sync", n(p.x), n(p.y)})) return false;
        PumpUntil(harness, [] { return false; }, 60);
    }
    return Xdotool({"mouseup", "1"});
}

TEST(KitXvfb, ARealDragMovesATabAndDocksAPanel) {
    ui::test::AppHarness harness(qthost::CreateHost());
    RegisterKitClasses();
    auto* form = NewDemoForm();
    auto* pages = ui::NewComponent<TQzPageControl>(form);
    pages->SetParent(form);
    pages->SetBounds(10, 10, 240, 140);
    pages->SetAllowTabDragging(true);
    for (const char* caption : {"Alpha", "Beta", "Gamma"}) {
        auto* sheet = ui::NewComponent<TQzTabSheet>(form);
        sheet->SetCaption(caption);
        sheet->SetPageControl(pages);
    }
    auto* site = ui::NewComponent<TQzPanel>(form);
    site->SetParent(form);
    site->SetBounds(270, 10, 240, 140);
    site->SetDockSite(true);
    site->SetCaption("Dock here");
    auto* tools = ui::NewComponent<TQzPanel>(form);
    tools->SetParent(form);
    tools->SetBounds(270, 170, 120, 70);
    tools->SetCaption("Tools");
    tools->SetColor(gdi::clInfoBk);
    tools->SetDragKind(ui::dkDock);
    tools->SetDragMode(ui::dmAutomatic);
    form->Show();
    pages->SetActivePageIndex(0);
    ASSERT_TRUE(WaitUntilShown(harness, form));
    Screenshot("kit_xvfb_1_shown.png");

    auto centre = [](ui::TControl* c, const ui::TRect& r) {
        return c->ClientToScreen({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    };
    ASSERT_TRUE(RealDrag(harness, centre(pages, pages->ScreenTabRect(0)), centre(pages, pages->ScreenTabRect(2))));
    EXPECT_TRUE(PumpUntil(harness, [&] { return pages->GetActivePageIndex() == 2 && !pages->Dragging(); }));
    Screenshot("kit_xvfb_2_tab_moved.png");
    EXPECT_EQ(pages->Pages(2)->GetCaption(), "Alpha");
    EXPECT_EQ(pages->GetTabIndex(), 2);

    ASSERT_TRUE(RealDrag(harness, tools->ClientToScreen({20, 20}), site->ClientToScreen({120, 70})));
    EXPECT_TRUE(PumpUntil(harness, [&] { return tools->HostDockSite() == site; }));
    Screenshot("kit_xvfb_3_docked.png");
    EXPECT_EQ(tools->GetParent(), site);
    // The site's client area less its raised frame (2 a side) and the 14-pixel caption bar.
    EXPECT_EQ(tools->BoundsRect(), (ui::TRect{2, 16, 238, 138}));
}

// Opens Qt's message box when clicked, as a command of the programs does.
struct BoxOnClick : ui::TObject {
    void Click(ui::TObject*) {
        plat::Dialogs().MessageBox({"The pointer goes elsewhere.", "HoverProbe", plat::MsgIcon::Information});
        ++shown;
    }
    int shown = 0;
};

// A real click on a flat tool button opens Qt's message box; the pointer moves off the button while the
// box is up and Return closes it. The button must not keep its hover frame once the box is gone: the
// layer saw no move while the box was up, only Qt's leave.
TEST(KitXvfb, AToolButtonLosesItsHoverFrameWhenItsMessageBoxClosesWithThePointerElsewhere) {
    ui::test::AppHarness harness(qthost::CreateHost());
    RegisterKitClasses();
    qthost::InstallUserServices();
    auto* form = NewDemoForm();
    auto* button = ui::NewComponent<TQzToolButton>(form);
    button->SetParent(form);
    button->SetBounds(10, 10, 25, 25);
    button->SetFlat(true);
    BoxOnClick sink;
    button->OnClick = ui::TNotifyEvent::Of(&sink, &BoxOnClick::Click);
    form->Show();
    ASSERT_TRUE(WaitUntilShown(harness, form));

    const ui::TPoint on = button->ClientToScreen({12, 12});
    const ui::TPoint away = form->ClientToScreen({400, 200});
    auto n = [](int v) { return std::to_string(v); };
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", n(on.x), n(on.y)}));
    ASSERT_TRUE(PumpUntil(harness, [&] { return button->PointerOver(); }));
    // Under the box the program's loop is Qt's: the steps run beside it, each bounded.
    std::atomic<bool> closed{false};
    std::thread user([&] {
        closed = Xdotool({"search", "--sync", "--name", "HoverProbe"}) &&
                 Xdotool({"mousemove", "--sync", n(away.x), n(away.y)}) && Xdotool({"sleep", "0.3"}) &&
                 Xdotool({"key", "--clearmodifiers", "Return"});
    });
    ASSERT_TRUE(Xdotool({"click", "1"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return sink.shown == 1; }, 15000));
    user.join();
    ASSERT_TRUE(closed);
    PumpUntil(harness, [] { return false; }, 300);
    Screenshot("kit_xvfb_4_after_box.png");
    EXPECT_FALSE(button->PointerOver());
}

// The pointer goes onto a flat speed button, or onto either half of a flat spin edit's button, and from
// there straight out of the window: Qt's leave is all the layer hears, and the raised border goes.
TEST(KitXvfb, AFlatButtonsHoverEndsWhenThePointerLeavesTheWindowFromIt) {
    ui::test::AppHarness harness(qthost::CreateHost());
    RegisterKitClasses();
    auto* form = NewDemoForm();
    auto* button = ui::NewComponent<flat::TFlatSpeedButton>(form);
    button->SetParent(form);
    button->SetBounds(10, 10, 25, 25);
    auto* spin = ui::NewComponent<flat::TFlatSpinEditInteger>(form);
    spin->SetParent(form);
    spin->SetBounds(60, 10, 100, 25);
    form->Show();
    ASSERT_TRUE(WaitUntilShown(harness, form));

    auto n = [](int v) { return std::to_string(v); };
    struct Case {
        const char* what;
        flat::TFlatSpeedButton* button;
    };
    for (const Case& c : {Case{"speed button", button}, Case{"spin up", spin->Button()->UpButton()},
                          Case{"spin down", spin->Button()->DownButton()}}) {
        SCOPED_TRACE(c.what);
        flat::TFlatSpeedButton* b = c.button;
        const ui::TPoint on = b->ClientToScreen({b->GetWidth() / 2, b->GetHeight() / 2});
        const ui::TPoint corner = form->ScreenToClient(b->ClientToScreen({0, 0}));
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", n(on.x), n(on.y)}));
        ASSERT_TRUE(PumpUntil(harness, [&] { return b->MouseInControl(); }));
        EXPECT_EQ(harness.Pixel(form->Handle(), corner.x, corner.y + 3), gdi::ColorToRGB(b->GetColorHighLight()));
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", "900", "700"}));  // off the form: (100, 100)-(620, 360)
        // The harness's clock is a fake one: each round lets the shared 100 ms hover timer tick.
        EXPECT_TRUE(PumpUntil(harness, [&] {
            harness.Advance(100);
            return !b->MouseInControl();
        }));
        EXPECT_EQ(harness.Pixel(form->Handle(), corner.x, corner.y + 3), gdi::ColorToRGB(b->GetColorBorder()));
        // Straight back onto it from outside: the hover look returns.
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", n(on.x), n(on.y)}));
        EXPECT_TRUE(PumpUntil(harness, [&] { return b->MouseInControl(); }));
        EXPECT_EQ(harness.Pixel(form->Handle(), corner.x, corner.y + 3), gdi::ColorToRGB(b->GetColorHighLight()));
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", "900", "700"}));
        EXPECT_TRUE(PumpUntil(harness, [&] {
            harness.Advance(100);
            return !b->MouseInControl();
        }));
    }
    Screenshot("kit_xvfb_5_hover_gone.png");
}

// Counts the wheel each control hears, taking none.
struct WheelCounts : ui::TObject {
    std::map<ui::TObject*, int> heard;
    void Wheel(ui::TObject* sender, ui::TShiftState, int, ui::TPoint, bool&) { ++heard[sender]; }
};

// Wheel clicks (buttons 4 and 5) over an aligned grid of 30 rows that has the focus move its current row
// one a notch, and scroll it to keep that row in view; with the focus in an edit on a panel, which takes
// no wheel, the edit, the panel and the form each hear every notch once.
TEST(KitXvfb, WheelClicksMoveAGridsRowAndReachEachHandlerOnceANotch) {
    ui::test::AppHarness harness(qthost::CreateHost());
    RegisterKitClasses();
    auto* form = NewDemoForm();
    auto* grid = ui::NewComponent<TAlignGrid>(form);
    grid->SetParent(form);
    grid->SetBounds(10, 10, 200, 200);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    grid->SetColCount(1);
    grid->SetRowCount(30);
    grid->SetTopRow(0);
    for (int r = 0; r < 30; ++r) grid->SetCells(0, r, std::to_string(r + 1));
    auto* panel = ui::NewComponent<TQzPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(230, 10, 200, 100);
    auto* edit = ui::NewComponent<TQzEdit>(form);
    edit->SetParent(panel);
    edit->SetBounds(10, 10, 150, 24);
    WheelCounts counts;
    for (ui::TControl* c : std::initializer_list<ui::TControl*>{edit, panel, form})
        c->OnMouseWheel = ui::TMouseWheelEvent::Of(&counts, &WheelCounts::Wheel);
    form->Show();
    ASSERT_TRUE(WaitUntilShown(harness, form));
    const int visible = grid->VisibleRowCount();
    ASSERT_LT(visible, 20);

    auto n = [](int v) { return std::to_string(v); };
    const ui::TPoint onGrid = grid->ClientToScreen({50, 5});  // the first row
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", n(onGrid.x), n(onGrid.y), "click", "1"}));
    ASSERT_TRUE(PumpUntil(harness, [&] { return grid->Focused() && grid->GetRow() == 0; }));
    ASSERT_TRUE(Xdotool({"click", "--repeat", "3", "--delay", "40", "5"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return grid->GetRow() == 3; }));
    ASSERT_TRUE(Xdotool({"click", "4"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return grid->GetRow() == 2; }));
    // Down past the last row shown: the grid scrolls to keep the current row in view.
    ASSERT_TRUE(Xdotool({"click", "--repeat", n(visible + 3), "--delay", "40", "5"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return grid->GetRow() == visible + 5; }));
    EXPECT_EQ(grid->GetTopRow(), 6);
    Screenshot("kit_xvfb_6_grid_wheeled.png");
    EXPECT_TRUE(counts.heard.empty());  // the grid took every notch

    const ui::TPoint onEdit = edit->ClientToScreen({20, 10});
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", n(onEdit.x), n(onEdit.y), "click", "1"}));
    ASSERT_TRUE(PumpUntil(harness, [&] { return edit->Focused(); }));
    ASSERT_TRUE(Xdotool({"click", "--repeat", "3", "--delay", "40", "4"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return counts.heard[form] >= 3; }));
    PumpUntil(harness, [] { return false; }, 300);  // nothing more arrives
    EXPECT_EQ(counts.heard[edit], 3);
    EXPECT_EQ(counts.heard[panel], 3);
    EXPECT_EQ(counts.heard[form], 3);
}

// Real clicks and keys on aligned grids and an edit: one click on another cell runs the grid's OnClick
// once; Ctrl+V pastes into the current cell as Shift+Insert does where the grid allows editing, and changes
// nothing in a grid that does not; Ctrl+A selects the whole text of an edit.
TEST(KitXvfb, AGridClickRunsOnClickOnceAndTheClipboardKeysPasteWhereEditingIsAllowed) {
    ui::test::AppHarness harness(qthost::CreateHost());
    RegisterKitClasses();
    qthost::InstallUserServices();
    auto* form = NewDemoForm();
    auto makeGrid = [&](int left, bool editing) {
        auto* grid = ui::NewComponent<TAlignGrid>(form);
        grid->SetParent(form);
        grid->SetBounds(left, 10, 150, 230);
        grid->SetFixedCols(0);
        grid->SetFixedRows(0);
        grid->SetColCount(1);
        grid->SetRowCount(10);
        ui::TGridOptions options = grid->GetOptions();
        if (editing) options.Include(ui::goEditing);
        else options.Exclude(ui::goEditing);
        grid->SetOptions(options);
        return grid;
    };
    TAlignGrid* grid = makeGrid(10, true);
    TAlignGrid* readOnly = makeGrid(180, false);
    for (int r = 0; r < 10; ++r) readOnly->SetCells(0, r, "keep " + std::to_string(r));
    auto* edit = ui::NewComponent<TQzEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(350, 10, 150, 24);
    edit->SetText("Опора №7 2");
    ClickCount clicks;
    grid->OnClick = ui::TNotifyEvent::Of(&clicks, &ClickCount::Click);
    form->Show();
    ASSERT_TRUE(WaitUntilShown(harness, form));

    auto n = [](int v) { return std::to_string(v); };
    auto clickAt = [&](ui::TControl* c, ui::TPoint p) {
        const ui::TPoint s = c->ClientToScreen(p);
        return Xdotool({"mousemove", "--sync", n(s.x), n(s.y), "click", "1"});
    };
    auto rowCentre = [&](TAlignGrid* g, int row) {
        const ui::TRect r = g->CellRect(0, row);
        return ui::TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    ASSERT_TRUE(clickAt(grid, rowCentre(grid, 2)));
    ASSERT_TRUE(PumpUntil(harness, [&] { return grid->Focused() && grid->GetRow() == 2; }));
    PumpUntil(harness, [] { return false; }, 200);  // the release, and anything after it
    EXPECT_EQ(clicks.clicks, 1);
    ASSERT_TRUE(clickAt(grid, rowCentre(grid, 4)));
    ASSERT_TRUE(PumpUntil(harness, [&] { return grid->GetRow() == 4; }));
    PumpUntil(harness, [] { return false; }, 200);
    EXPECT_EQ(clicks.clicks, 2);
    ASSERT_FALSE(grid->GetEditorMode());

    struct Paste {
        const char* keys;
        const char* text;
    };
    for (const Paste& p : {Paste{"ctrl+v", "75.5"}, Paste{"shift+Insert", "120"}}) {
        SCOPED_TRACE(p.keys);
        const int row = grid->GetRow();
        plat::SetClipboardText(p.text);
        ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", p.keys}));
        EXPECT_TRUE(PumpUntil(harness, [&] { return grid->Cells(0, row) == p.text; })) << grid->Cells(0, row);
        ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "Down"}));
        ASSERT_TRUE(PumpUntil(harness, [&] { return grid->GetRow() == row + 1; }));
    }
    Screenshot("kit_xvfb_7_grid_pasted.png");

    ASSERT_TRUE(clickAt(readOnly, rowCentre(readOnly, 1)));
    ASSERT_TRUE(PumpUntil(harness, [&] { return readOnly->Focused() && readOnly->GetRow() == 1; }));
    plat::SetClipboardText("pasted");
    for (const char* keys : {"ctrl+v", "shift+Insert"}) ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", keys}));
    PumpUntil(harness, [] { return false; }, 300);  // nothing is to change
    for (int r = 0; r < 10; ++r) EXPECT_EQ(readOnly->Cells(0, r), "keep " + std::to_string(r));

    ASSERT_TRUE(clickAt(edit, {20, 10}));
    ASSERT_TRUE(PumpUntil(harness, [&] { return edit->Focused(); }));
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "End"}));
    ASSERT_TRUE(PumpUntil(harness, [&] { return edit->GetSelLength() == 0; }));
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "ctrl+a"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return edit->GetSelStart() == 0 && edit->GetSelLength() == 10; }))
        << edit->GetSelStart() << " " << edit->GetSelLength();
    EXPECT_EQ(edit->GetText(), "Опора №7 2");
}

// Wheel clicks over a flat spin edit that has the focus go on to its panel and the form, a notch each, as
// over a one-line edit: the spin edit's window is a multi-line edit only to narrow its text beside the
// button, and has nothing to scroll.
TEST(KitXvfb, TheWheelOverAFocusedSpinEditGoesOnToItsParents) {
    ui::test::AppHarness harness(qthost::CreateHost());
    RegisterKitClasses();
    auto* form = NewDemoForm();
    auto* panel = ui::NewComponent<TQzPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 200, 100);
    auto* spin = ui::NewComponent<flat::TFlatSpinEditInteger>(form);
    spin->SetParent(panel);
    spin->SetBounds(10, 10, 120, 25);
    spin->SetValue(5);
    WheelCounts counts;
    for (ui::TControl* c : std::initializer_list<ui::TControl*>{spin, panel, form})
        c->OnMouseWheel = ui::TMouseWheelEvent::Of(&counts, &WheelCounts::Wheel);
    form->Show();
    ASSERT_TRUE(WaitUntilShown(harness, form));

    auto n = [](int v) { return std::to_string(v); };
    const ui::TPoint onText = spin->ClientToScreen({15, 10});
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", n(onText.x), n(onText.y), "click", "1"}));
    ASSERT_TRUE(PumpUntil(harness, [&] { return spin->Focused(); }));
    ASSERT_TRUE(Xdotool({"click", "--repeat", "3", "--delay", "40", "4"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return counts.heard[form] >= 3; }));
    PumpUntil(harness, [] { return false; }, 300);  // nothing more arrives
    EXPECT_EQ(counts.heard[spin], 3);
    EXPECT_EQ(counts.heard[panel], 3);
    EXPECT_EQ(counts.heard[form], 3);
    EXPECT_EQ(spin->GetValue(), 5);  // the wheel is not a step
}

// A copied cell pasted into a spin edit by the keys (Ctrl+V, Shift+Insert): the number before the cell's
// line break or tab goes in, as a single-line edit takes its first line, and it is still there, and is
// the value, once the focus has left. The integer edit reads "12.5" as its MinValue, as any text that is
// not an integer.
TEST(KitXvfb, ACopiedCellPastedIntoASpinEditByTheKeysIsTheNumberBeforeItsLineBreak) {
    ui::test::AppHarness harness(qthost::CreateHost());
    RegisterKitClasses();
    auto* form = NewDemoForm();
    auto* whole = ui::NewComponent<flat::TFlatSpinEditInteger>(form);
    whole->SetParent(form);
    whole->SetBounds(10, 10, 120, 25);
    whole->SetMinValue(1);
    whole->SetMaxValue(1000);
    whole->SetValue(5);
    auto* real = ui::NewComponent<flat::TFlatSpinEditFloat>(form);
    real->SetParent(form);
    real->SetBounds(10, 50, 120, 25);
    real->SetMinValue(-100);
    real->SetMaxValue(1000);
    real->SetValue(5);
    auto* other = ui::NewComponent<TQzEdit>(form);
    other->SetParent(form);
    other->SetBounds(200, 10, 120, 25);
    form->Show();
    ASSERT_TRUE(WaitUntilShown(harness, form));

    auto n = [](int v) { return std::to_string(v); };
    auto clickIn = [&](ui::TWinControl* c) {
        const ui::TPoint p = c->ClientToScreen({15, 10});
        return Xdotool({"mousemove", "--sync", n(p.x), n(p.y), "click", "1"}) &&
               PumpUntil(harness, [&] { return c->Focused(); });
    };
    struct Case {
        flat::TFlatSpinEditBase* spin;
        const char* clip;
        const char* keys;
        const char* shown;
        long double value;
    };
    auto valueOf = [&](flat::TFlatSpinEditBase* spin) -> long double {
        return spin == whole ? whole->GetValue() : real->GetValue();
    };
    for (const Case& c : {Case{whole, "42\n", "ctrl+v", "42", 42}, Case{whole, "42\r\n", "shift+Insert", "42", 42},
                          Case{whole, "12.5\t\n", "ctrl+v", "12.5", 1}, Case{real, "42\n", "shift+Insert", "42", 42},
                          Case{real, "12.5\t\n", "ctrl+v", "12.5", 12.5L},
                          Case{real, "12.5\t\n", "shift+Insert", "12.5", 12.5L}}) {
        SCOPED_TRACE(std::string(c.spin == whole ? "integer " : "float ") + c.keys + " " + c.shown);
        ASSERT_TRUE(clickIn(c.spin));
        ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "ctrl+a"}));
        ASSERT_TRUE(PumpUntil(harness, [&] { return c.spin->GetSelLength() == int(c.spin->GetText().size()); }));
        plat::SetClipboardText(c.clip);
        ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", c.keys}));
        EXPECT_TRUE(PumpUntil(harness, [&] { return c.spin->GetText() == c.shown; })) << c.spin->GetText();
        ASSERT_TRUE(clickIn(other));  // the focus leaves
        PumpUntil(harness, [] { return false; }, 100);
        EXPECT_EQ(c.spin->GetText(), c.shown);
        EXPECT_EQ(valueOf(c.spin), c.value);
        Screenshot("kit_xvfb_spin_pasted.png");
    }
}

}  // namespace
