// Docking with the mouse on the harness: a panel dragged (DragKind dkDock) onto a panel that is a dock
// site docks under a caption bar of the panel's dock manager, a double click on the bar floats it in a
// form of its own, and a drag from there docks it again; a control dropped on a page control becomes a
// sheet and a double click on its tab floats it; ShowControl of a control on a hidden sheet brings the
// sheet forward. Geometry worked out by hand from the frames: a raised outer frame takes 2 pixels a side.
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
    void StartDock(ui::TObject*, ui::TDragDockObject*&) { log.push_back("StartDock"); }
    void EndDock(ui::TObject*, ui::TObject* target, int, int) {
        log.push_back(std::string("EndDock ") + (target ? "docked" : "floating"));
    }
    void DockDrop(ui::TObject*, ui::TDragDockObject*, int, int) { log.push_back("DockDrop"); }
    void DockOver(ui::TObject*, ui::TDragDockObject*, int, int, ui::TDragState state, bool&) {
        if (state == ui::dsDragEnter) log.push_back("DockOver enter");
        if (state == ui::dsDragLeave) log.push_back("DockOver leave");
    }
    void UnDock(ui::TObject*, ui::TControl*, ui::TWinControl*, bool& allow) {
        log.push_back("UnDock");
        allow = allowUndock;
    }
    Log log;
    bool allowUndock = true;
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
    TQzPanel* MakeClient() {
        auto* c = ui::NewComponent<TQzPanel>(form);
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

}  // namespace
