// Docking with the mouse on the harness: a panel dragged (DragKind dkDock) onto a panel that is a dock
// site docks under a caption bar of the panel's dock manager, a double click on the bar floats it in a
// form of its own, and a drag from there docks it again; a control dropped on a page control becomes a
// sheet and a double click on its tab floats it; ShowControl of a control on a hidden sheet brings the
// sheet forward; floating goes through CM_FLOAT to the control; a drag object given by OnStartDock is
// the one the drag works with. Geometry worked out by hand from the frames: a raised outer frame takes 2 pixels a side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/panels/panel.h"
#include "kit/tabs/page_control.h"
#include "kit/test_support/stored_png_codec.h"
#include "platform/gdi/colors.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace kit;
using ui::TRect;
using Log = std::vector<std::string>;

class DockRecorder : public ui::TObject {
public:
    void StartDock(ui::TObject*, ui::TDragDockObject*& dragObject) {
        log.push_back("StartDock");
        if (replacement != nullptr) dragObject = replacement;
    }
    void EndDock(ui::TObject*, ui::TObject* target, int, int) {
        log.push_back(std::string("EndDock ") + (target ? "docked" : "floating"));
    }
    void DockDrop(ui::TObject*, ui::TDragDockObject*, int, int) { log.push_back("DockDrop"); }
    void DockOver(ui::TObject*, ui::TDragDockObject* source, int, int, ui::TDragState state, bool&) {
        sources.push_back(source);
        if (state == ui::dsDragEnter) log.push_back("DockOver enter");
        if (state == ui::dsDragLeave) log.push_back("DockOver leave");
    }
    void UnDock(ui::TObject*, ui::TControl*, ui::TWinControl*, bool& allow) {
        log.push_back("UnDock");
        allow = allowUndock;
    }
    Log log;
    bool allowUndock = true;
    ui::TDragDockObject* replacement = nullptr;  // given by OnStartDock when set
    std::vector<ui::TDragDockObject*> sources;   // what the site's OnDockOver was handed
};

// A panel that notes every CM_FLOAT (the screen rectangle asked for) and floats as any control does,
// unless told to stay.
class TFloatWatchPanel : public TQzPanel {
    KV_OBJECT(TFloatWatchPanel, TQzPanel)
public:
    explicit TFloatWatchPanel(ui::TComponent* owner) : TQzPanel(owner) {}
    static void Describe(ui::ClassBuilder<TFloatWatchPanel>& c) {
        c.Message(ui::win::CM_FLOAT, &TFloatWatchPanel::CMFloatWatch);
    }
    std::vector<TRect> asked;
    bool stay = false;

private:
    void CMFloatWatch(ui::TMessage& m) {
        asked.push_back(reinterpret_cast<ui::TDragDockObject*>(m.LParam)->DockRect);
        if (stay) m.Result = 0;
        else TControl::CMFloat(m);
    }
};

class KitDocking : public ::testing::Test {
protected:
    KitDocking() {
        RegisterKitClasses();
        form = ui::Application().CreateForm<ui::TForm>();
        form->SetBorderStyle(ui::bsNone);
        form->SetBounds(0, 0, 400, 260);
        form->SetColor(gdi::clBtnFace);
    }
    // A panel that is a dock site at (10, 10) sized 200 by 150.
    TQzPanel* MakeSite() {
        auto* site = ui::NewComponent<TQzPanel>(form);
        site->SetParent(form);
        site->SetBounds(10, 10, 200, 150);
        site->SetDockSite(true);
        site->OnDockDrop = ui::TDockDropEvent::Of(&r, &DockRecorder::DockDrop);
        site->OnDockOver = ui::TDockOverEvent::Of(&r, &DockRecorder::DockOver);
        site->OnUnDock = ui::TUnDockEvent::Of(&r, &DockRecorder::UnDock);
        return site;
    }
    // The panel that docks, at (250, 20) sized 100 by 80.
    template <class P = TQzPanel> P* MakeClient() {
        auto* c = ui::NewComponent<P>(form);
        c->SetParent(form);
        c->SetBounds(250, 20, 100, 80);
        c->SetCaption("Tools");
        c->SetDragKind(ui::dkDock);
        c->SetDragMode(ui::dmAutomatic);
        c->OnStartDock = ui::TStartDockEvent::Of(&r, &DockRecorder::StartDock);
        c->OnEndDock = ui::TEndDragEvent::Of(&r, &DockRecorder::EndDock);
        return c;
    }
    // Drags from a point of one window to a point of the form in steps, and lets go.
    void Drag(ui::HWND from, int x, int y, int toX, int toY) {
        h.Press(from, x, y);
        h.Drain();
        ui::TPoint start = ui::TWinControl::FindControl(from)->ClientToScreen({x, y});
        ui::TPoint end = form->ClientToScreen({toX, toY});
        for (int i = 1; i <= 4; ++i) {
            ui::TPoint p{start.x + (end.x - start.x) * i / 4, start.y + (end.y - start.y) * i / 4};
            ui::TPoint local = form->ScreenToClient(p);
            h.Move(form->Handle(), local.x, local.y);
            h.Drain();
        }
        h.Release(form->Handle(), toX, toY);
        h.Drain();
    }
    ui::test::AppHarness h;
    kit::test::ScopedStoredPngCodec codec;
    ui::TForm* form = nullptr;
    DockRecorder r;
};

TEST_F(KitDocking, APanelDraggedOntoADockSiteDocksUnderACaptionBar) {
    TQzPanel* site = MakeSite();
    TQzPanel* client = MakeClient();
    form->Show();
    h.Drain();
    Drag(client->Handle(), 10, 10, 100, 80);
    EXPECT_EQ(r.log, (Log{"StartDock", "DockOver enter", "DockDrop", "EndDock docked"}));
    EXPECT_EQ(client->HostDockSite(), site);
    EXPECT_EQ(client->GetParent(), site);
    ASSERT_EQ(site->DockClientCount(), 1);
    // The site's client area less its raised frame (2 a side), less the 14-pixel caption bar on top.
    EXPECT_EQ(client->BoundsRect(), (TRect{2, 16, 198, 148}));
    // The bar: an unfocused window control's inactive caption colour, the close cross at its right end.
    EXPECT_EQ(h.Pixel(site->Handle(), 150, 4), gdi::ColorToRGB(gdi::clInactiveCaption));
    EXPECT_EQ(h.Pixel(site->Handle(), 150, 15), gdi::ColorToRGB(gdi::clInactiveCaption));
    EXPECT_NE(h.Pixel(site->Handle(), 190, 8), gdi::ColorToRGB(gdi::clInactiveCaption));
    kit::test::WriteSnapshot(h.Snapshot(form->Handle()), "panels/docked_panel", 2);
}

TEST_F(KitDocking, APanelAlignedAtTheTopGivesItsClientsABarAtTheLeft) {
    TQzPanel* site = MakeSite();
    site->SetAlign(ui::alTop);
    TQzPanel* client = MakeClient();
    form->Show();
    h.Drain();
    ASSERT_TRUE(client->ManualDock(site));
    h.Drain();
    // 400 wide at the top, 150 high: the frame's 2 a side, the bar's 14 at the left.
    EXPECT_EQ(client->BoundsRect(), (TRect{16, 2, 398, 148}));
    EXPECT_EQ(h.Pixel(site->Handle(), 8, 100), gdi::ColorToRGB(gdi::clInactiveCaption));
    kit::test::WriteSnapshot(h.Snapshot(form->Handle()), "panels/docked_panel_left_bar", 2);
}

TEST_F(KitDocking, ADoubleClickOnTheBarFloatsTheClientAndADragDocksItAgain) {
    TQzPanel* site = MakeSite();
    TQzPanel* client = MakeClient();
    form->Show();
    h.Drain();
    ASSERT_TRUE(client->ManualDock(site));
    const int components = ui::Application().ComponentCount();
    r.log.clear();
    h.DoubleClick(site->Handle(), 60, 8);
    h.Drain();
    EXPECT_EQ(r.log, (Log{"UnDock"}));
    EXPECT_TRUE(client->Floating());
    EXPECT_EQ(site->DockClientCount(), 0);
    auto* floating = dynamic_cast<ui::TCustomForm*>(client->GetParent());
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->GetVisible());
    EXPECT_EQ(floating->GetCaption(), "Tools");
    EXPECT_EQ(client->GetAlign(), ui::alClient);
    // It floats where it was docked: its client area on the client's old screen rectangle.
    EXPECT_EQ(floating->ClientToScreen({0, 0}), site->ClientToScreen({2, 16}));
    EXPECT_EQ(ui::Application().ComponentCount(), components + 1);

    // Dragged from its floating form back over the site, it docks there; the empty form goes.
    r.log.clear();
    Drag(client->Handle(), 20, 20, 100, 80);
    EXPECT_EQ(client->HostDockSite(), site);
    EXPECT_EQ(client->BoundsRect(), (TRect{2, 16, 198, 148}));
    EXPECT_EQ(r.log, (Log{"StartDock", "DockOver enter", "DockDrop", "EndDock docked"}));
    h.Drain();
    EXPECT_EQ(ui::Application().ComponentCount(), components);
}

TEST_F(KitDocking, ASiteThatRefusesTheUndockKeepsItsClient) {
    TQzPanel* site = MakeSite();
    TQzPanel* client = MakeClient();
    form->Show();
    h.Drain();
    ASSERT_TRUE(client->ManualDock(site));
    r.allowUndock = false;
    h.DoubleClick(site->Handle(), 60, 8);
    h.Drain();
    EXPECT_EQ(client->HostDockSite(), site);
    EXPECT_EQ(client->GetParent(), site);
    EXPECT_EQ(site->DockClientCount(), 1);
}

TEST_F(KitDocking, TheCloseGlyphHidesTheClientAndItsBar) {
    TQzPanel* site = MakeSite();
    TQzPanel* client = MakeClient();
    form->Show();
    h.Drain();
    ASSERT_TRUE(client->ManualDock(site));
    // The glyph's rectangle (R - 15, T + 1, R - 2, T + 12) of the zone (2, 2, 198, 148).
    h.Click(site->Handle(), 190, 8);
    h.Drain();
    EXPECT_FALSE(client->GetVisible());
    EXPECT_EQ(client->HostDockSite(), site);
    EXPECT_EQ(h.Pixel(site->Handle(), 150, 4), gdi::ColorToRGB(gdi::clBtnFace));
}

TEST_F(KitDocking, ADropMissingEverySiteFloatsThePanelWhereItWasLetGo) {
    MakeSite();
    TQzPanel* client = MakeClient();
    form->Show();
    h.Drain();
    Drag(client->Handle(), 10, 10, 300, 200);
    EXPECT_EQ(r.log, (Log{"StartDock", "EndDock floating"}));
    EXPECT_TRUE(client->Floating());
    // Held at (10, 10), let go at (300, 200): its top left at (290, 190) of the form.
    EXPECT_EQ(client->GetParent()->ClientToScreen({0, 0}), form->ClientToScreen({290, 190}));
}

TEST_F(KitDocking, AControlDroppedOnAPageControlBecomesASheetAndADoubleClickFloatsIt) {
    auto* pages = ui::NewComponent<TQzPageControl>(form);
    pages->SetParent(form);
    pages->SetBounds(10, 10, 200, 150);
    pages->SetDockSite(true);
    TQzPanel* client = MakeClient();
    form->Show();
    h.Drain();
    Drag(client->Handle(), 10, 10, 100, 80);
    ASSERT_EQ(pages->PageCount(), 1);
    TQzTabSheet* sheet = pages->Pages(0);
    EXPECT_EQ(client->GetParent(), sheet);
    EXPECT_EQ(client->HostDockSite(), pages);
    EXPECT_EQ(client->GetAlign(), ui::alClient);
    EXPECT_EQ(pages->GetActivePage(), sheet);
    EXPECT_TRUE(sheet->GetTabVisible());
    EXPECT_EQ(pages->DockedControlOfTab(0), client);
    // The control's caption names its tab from now on; hiding it hides the tab.
    client->SetCaption("Palette\nsecond line");
    EXPECT_EQ(sheet->GetCaption(), "Palette");
    client->SetVisible(false);
    EXPECT_FALSE(sheet->GetTabVisible());
    client->SetVisible(true);
    EXPECT_TRUE(sheet->GetTabVisible());
    h.Drain();
    // A control already docked here does not dock again.
    ui::TRect influence;
    bool canDock = true;
    pages->GetSiteInfo(client, influence, {0, 0}, canDock);
    EXPECT_FALSE(canDock);

    const TRect tab = pages->ScreenTabRect(0);
    h.DoubleClick(pages->Handle(), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
    h.Drain();
    EXPECT_TRUE(client->Floating());
    EXPECT_EQ(pages->PageCount(), 0);
    EXPECT_EQ(client->GetAlign(), ui::alClient);  // the floating form's
}

TEST_F(KitDocking, ShowControlBringsTheSheetOfAControlForward) {
    auto* pages = ui::NewComponent<TQzPageControl>(form);
    pages->SetParent(form);
    pages->SetBounds(10, 10, 200, 150);
    std::vector<TQzTabSheet*> sheets;
    for (const char* caption : {"One", "Two", "Three"}) {
        auto* s = ui::NewComponent<TQzTabSheet>(form);
        s->SetCaption(caption);
        s->SetPageControl(pages);
        sheets.push_back(s);
    }
    // The third sheet's tab is hidden: only ShowControl can bring it forward.
    sheets[2]->SetTabVisible(false);
    auto* inner = ui::NewComponent<TQzPanel>(form);
    inner->SetParent(sheets[2]);
    inner->SetVisible(false);
    auto* onSecond = ui::NewComponent<TQzPanel>(form);
    onSecond->SetParent(sheets[1]);
    form->Show();
    pages->SetActivePageIndex(0);
    h.Drain();
    inner->Show();
    EXPECT_EQ(pages->GetActivePage(), sheets[2]);
    EXPECT_TRUE(inner->GetVisible());
    EXPECT_TRUE(inner->Showing());
    onSecond->Show();
    EXPECT_EQ(pages->GetActivePage(), sheets[1]);
    EXPECT_EQ(pages->GetTabIndex(), 1);
    EXPECT_FALSE(sheets[2]->Showing());
}

TEST_F(KitDocking, FloatingIsAskedOfTheControlByCmFloat) {
    TQzPanel* site = MakeSite();
    auto* client = MakeClient<TFloatWatchPanel>();
    form->Show();
    h.Drain();
    // Let go away from every site: the rectangle where the pointer holds it, (290, 190) of the form.
    Drag(client->Handle(), 10, 10, 300, 200);
    ASSERT_EQ(client->asked.size(), 1u);
    const ui::TPoint at = form->ClientToScreen({290, 190});
    EXPECT_EQ(client->asked[0], (TRect{at.x, at.y, at.x + 100, at.y + 80}));
    EXPECT_TRUE(client->Floating());

    // A double click on its bar: the rectangle it has in the site.
    ASSERT_TRUE(client->ManualDock(site));
    h.Drain();
    h.DoubleClick(site->Handle(), 60, 8);
    h.Drain();
    ASSERT_EQ(client->asked.size(), 2u);
    const ui::TPoint docked = site->ClientToScreen({2, 16});
    EXPECT_EQ(client->asked[1], (TRect{docked.x, docked.y, docked.x + 196, docked.y + 132}));
    EXPECT_TRUE(client->Floating());

    // A control that answers CM_FLOAT itself and does not float stays docked.
    ASSERT_TRUE(client->ManualDock(site));
    h.Drain();
    client->stay = true;
    r.log.clear();
    h.DoubleClick(site->Handle(), 60, 8);
    h.Drain();
    EXPECT_EQ(client->asked.size(), 3u);
    EXPECT_FALSE(client->Floating());
    EXPECT_EQ(client->HostDockSite(), site);
    EXPECT_EQ(r.log, Log{});  // its site was never asked to let it go
    EXPECT_FALSE(client->ManualDock(nullptr));
}

TEST_F(KitDocking, ADragObjectGivenByOnStartDockIsTheOneTheDragUses) {
    TQzPanel* site = MakeSite();
    // A tool window with a grip: dragging the grip docks the whole window, through a drag object of
    // the window that the grip's OnStartDock gives.
    auto* window = ui::NewComponent<TQzPanel>(form);
    window->SetParent(form);
    window->SetBounds(250, 20, 100, 80);
    DockRecorder windowEvents;
    window->OnEndDock = ui::TEndDragEvent::Of(&windowEvents, &DockRecorder::EndDock);
    auto* grip = ui::NewComponent<TQzPanel>(form);
    grip->SetParent(window);
    grip->SetBounds(0, 0, 100, 12);
    grip->SetDragKind(ui::dkDock);
    grip->SetDragMode(ui::dmAutomatic);
    grip->OnStartDock = ui::TStartDockEvent::Of(&r, &DockRecorder::StartDock);
    grip->OnEndDock = ui::TEndDragEvent::Of(&r, &DockRecorder::EndDock);
    ui::TDragDockObject replacement(window);
    r.replacement = &replacement;
    form->Show();
    h.Drain();
    Drag(grip->Handle(), 10, 5, 100, 80);
    EXPECT_EQ(window->HostDockSite(), site);
    EXPECT_EQ(window->GetParent(), site);
    EXPECT_EQ(grip->GetParent(), window);
    EXPECT_EQ(window->BoundsRect(), (TRect{2, 16, 198, 148}));
    ASSERT_FALSE(r.sources.empty());
    for (ui::TDragDockObject* source : r.sources) EXPECT_EQ(source, &replacement);
    EXPECT_EQ(replacement.DragTarget, site);
    // The drag ends on the control the drag object carries.
    EXPECT_EQ(r.log, (Log{"StartDock", "DockOver enter", "DockDrop"}));
    EXPECT_EQ(windowEvents.log, (Log{"EndDock docked"}));

    EXPECT_EQ(grip->HostDockSite(), nullptr);
}

TEST_F(KitDocking, APanelWithADockManagerPaintsDoubleBuffered) {
    TQzPanel* site = MakeSite();
    EXPECT_TRUE(site->GetDoubleBuffered());
    EXPECT_NE(site->DockManager(), nullptr);
    auto* plain = ui::NewComponent<TQzPanel>(form);
    plain->SetParent(form);
    plain->SetUseDockManager(false);
    plain->SetDockSite(true);
    EXPECT_EQ(plain->DockManager(), nullptr);
    EXPECT_FALSE(plain->GetDoubleBuffered());
}

}  // namespace
