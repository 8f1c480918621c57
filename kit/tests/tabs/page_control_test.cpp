// The page control and its sheets on NullHost with the fixed-metric text engine: the crossing program's
// two page controls read from forms/tabs/pages.form (loading fires no selection event), selection with
// the veto, the hidden-tab mode switched by index, page order and its error, Ctrl+Tab, closing the
// active page, the sheets' colour rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/tabs/page_control.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace kit;
using ui::TRect;
using Log = std::vector<std::string>;

class TTabsTestForm : public ui::TForm {
    KV_OBJECT(TTabsTestForm, ui::TForm)
public:
    // Loading runs in the constructor body, after the null defaults of the fields below have been
    // applied, so what it fills in is not overwritten. The log exists by then too, so an event
    // fired during loading would be caught.
    explicit TTabsTestForm(ui::TComponent* owner) : TForm(owner) { InitForm("forms/tabs/pages.form"); }
    static void Describe(ui::ClassBuilder<TTabsTestForm>& c) {
        // The names tie members to components in the form file, so a name here and its counterpart
        // there have to change together. The same holds for the handler names further down.
        c.Field("Editor", &TTabsTestForm::Editor);
        c.Field("Stresses", &TTabsTestForm::Stresses);
        c.Field("Tensions", &TTabsTestForm::Tensions);
        c.Field("Main", &TTabsTestForm::Main);
        c.Field("Page1", &TTabsTestForm::Page1);
        c.Field("Page2", &TTabsTestForm::Page2);
        c.Field("Page3", &TTabsTestForm::Page3);
        c.Handler("EditorChanging", &TTabsTestForm::EditorChanging);
        c.Handler("EditorChange", &TTabsTestForm::EditorChange);
        c.Handler("EditorPageChange", &TTabsTestForm::EditorPageChange);
        c.Handler("MainPageChange", &TTabsTestForm::MainPageChange);
    }
    void EditorChanging(ui::TObject*, int newIndex, bool& allow) {
        // Logged before the veto is decided, so a refused change still leaves its "Changing"
        // entry. allow is only ever cleared here, never set.
        log.push_back("Changing " + std::to_string(newIndex));
        if (newIndex == veto) allow = false;
    }
    // The index is read back from the control, so the entry also shows that the selection had
    // already moved when the event fired.
    void EditorChange(ui::TObject*) { log.push_back("Change " + std::to_string(Editor->GetTabIndex())); }
    void EditorPageChange(ui::TObject*) { log.push_back("PageChange"); }
    // This uses the page index because the hidden-tab control keeps its tab index at -1 whichever
    // page is active.
    void MainPageChange(ui::TObject*) { log.push_back("MainPageChange " + std::to_string(Main->GetActivePageIndex())); }

    TQzPageControl* Editor = nullptr;
    TQzTabSheet *Stresses = nullptr, *Tensions = nullptr;
    TQzPageControl* Main = nullptr;
    TQzTabSheet *Page1 = nullptr, *Page2 = nullptr, *Page3 = nullptr;
    Log log;
    // -1 already means no tab, so -2 is a value that no requested index matches and nothing is
    // vetoed until a test sets it.
    int veto = -2;
};

// Handlers for controls made in code.
class Recorder : public ui::TObject {
public:
    void Close(ui::TObject*, bool& allowClose) {
        log.push_back("Close");
        // The answer is written in both cases, so the outcome does not depend on the value the
        // control passed in.
        allowClose = allow;
    }
    void Order(ui::TObject*, int oldIndex, int newIndex) {
        log.push_back("Order " + std::to_string(oldIndex) + " " + std::to_string(newIndex));
    }
    void Changing(ui::TObject*, int newIndex, bool&) { log.push_back("Changing " + std::to_string(newIndex)); }
    void PageChange(ui::TObject*) { log.push_back("PageChange"); }
    Log log;
    bool allow = false;
};

class KitPageControl : public ::testing::Test {
protected:
    // The harness member is built before this body runs. Googletest makes a new fixture for each
    // test, so the registration is repeated every time, and it has to come before a form is read.
    KitPageControl() {
        RegisterKitClasses();
        ui::RegisterClass<TTabsTestForm>();
    }
    TTabsTestForm* ShowForm() {
        auto* form = ui::Application().CreateForm<TTabsTestForm>();
        form->Show();
        // Handles the messages that Show left waiting, so the tests look at a settled form.
        h.Drain();
        return form;
    }
    // A page control made in code on a plain form, with sheets of the given captions.
    TQzPageControl* CodeControl(const std::vector<std::string>& captions) {
        auto* form = ui::Application().CreateForm<ui::TForm>();
        form->SetBorderStyle(ui::bsNone);
        form->SetBounds(0, 0, 400, 300);
        // The form is given twice in different roles: as owner it governs the lifetime, as parent
        // it is where the control appears.
        auto* pc = ui::NewComponent<TQzPageControl>(form);
        pc->SetParent(form);
        pc->SetBounds(0, 0, 300, 150);
        for (const std::string& caption : captions) {
            auto* sheet = ui::NewComponent<TQzTabSheet>(form);
            sheet->SetCaption(caption);
            // Joining the control appends the sheet, so Pages(i) has the i-th caption of the list.
            sheet->SetPageControl(pc);
        }
        form->Show();
        h.Drain();
        return pc;
    }

    ui::test::AppHarness h;
};

TEST_F(KitPageControl, LoadingTheFormSelectsWithoutEvents) {
    TTabsTestForm* form = ShowForm();
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(form->log.empty()) << form->log.front();
    EXPECT_EQ(form->Editor->PageCount(), 2);
    EXPECT_EQ(form->Editor->GetTabIndex(), 0);
    EXPECT_EQ(form->Editor->GetActivePage(), form->Stresses);
    EXPECT_TRUE(form->Stresses->GetVisible());
    EXPECT_FALSE(form->Tensions->GetVisible());
    EXPECT_EQ(form->Editor->GetTextColors()->GetSelected(), gdi::clNavy);
    // The layout recomputed the row thickness: Arial -13 measures 8 per character, 14 per line;
    // "Stresses" gives 2 + 64 = 66 by 14, a tab 2 * 10 + 68 + 4 = 92 by 20.
    EXPECT_EQ(form->Editor->FixedDimension(), 20);
    // The top edge is the row thickness plus 1, that is 20 + 1 = 21.
    EXPECT_EQ(form->Stresses->BoundsRect(), (TRect{1, 21, 297, 147}));
    // The main window's pages hide their tabs: no strip, the first page framed in (1, 1, W - 3, H - 3).
    EXPECT_EQ(form->Main->GetTabIndex(), -1);
    EXPECT_EQ(form->Main->FixedDimension(), 0);
    EXPECT_EQ(form->Main->GetActivePage(), form->Page1);
    EXPECT_TRUE(form->Page1->GetVisible());
    EXPECT_EQ(form->Page1->BoundsRect(), (TRect{1, 1, 397, 147}));
    // The row thickness is written whatever its value; the page order is the order of the sheets.
    std::string text = ui::WriteComponentText(*form);
    EXPECT_NE(text.find("FixedDimension = 20"), std::string::npos);
    // The search for "= 0" cannot be satisfied by the "= 20" line, so the two checks together
    // prove that both controls wrote their value.
    EXPECT_NE(text.find("FixedDimension = 0"), std::string::npos);
    EXPECT_LT(text.find("TQzTabSheet Stresses"), text.find("TQzTabSheet Tensions"));
    EXPECT_EQ(text.find("PageIndex"), std::string::npos);
}

TEST_F(KitPageControl, SelectingATabShowsItsSheetAndAVetoKeepsTheOldOne) {
    TTabsTestForm* form = ShowForm();
    form->Editor->SetTabIndex(1);
    // The permission is asked first, and the two notifications follow once the change is made.
    EXPECT_EQ(form->log, (Log{"Changing 1", "Change 1", "PageChange"}));
    EXPECT_EQ(form->Editor->GetTabIndex(), 1);
    EXPECT_EQ(form->Editor->GetActivePage(), form->Tensions);
    EXPECT_TRUE(form->Tensions->GetVisible());
    EXPECT_FALSE(form->Stresses->GetVisible());

    // Vetoed through the tab index and through the active page alike: the old page alone stays shown.
    form->log.clear();
    form->veto = 0;
    form->Editor->SetTabIndex(0);
    form->Editor->SetActivePageIndex(0);
    form->Editor->SetActivePage(form->Stresses);
    // Three ways to ask for page 0, each asking permission exactly once. After the refusal neither
    // Change nor PageChange follows.
    EXPECT_EQ(form->log, (Log{"Changing 0", "Changing 0", "Changing 0"}));
    EXPECT_EQ(form->Editor->GetTabIndex(), 1);
    EXPECT_EQ(form->Editor->GetActivePage(), form->Tensions);
    EXPECT_FALSE(form->Stresses->GetVisible());
    EXPECT_TRUE(form->Tensions->GetVisible());

    // Out of range: no tab, no event, the page stays.
    form->log.clear();
    // There are two pages, so 5 lies outside. The tab index drops to -1, yet the active page
    // remains, and permission is not even asked.
    form->Editor->SetActivePageIndex(5);
    EXPECT_EQ(form->Editor->GetTabIndex(), -1);
    EXPECT_EQ(form->Editor->GetActivePage(), form->Tensions);
    EXPECT_TRUE(form->log.empty());
}

TEST_F(KitPageControl, HiddenTabPagesSwitchByIndex) {
    TTabsTestForm* form = ShowForm();
    // The form starts on page 0, so each step in this order is a real change. The loop ends on
    // page 0 again, which the check on Page1 after it relies on.
    for (int i : {1, 2, 0}) {
        form->log.clear();
        form->Main->SetActivePageIndex(i);
        EXPECT_EQ(form->log, (Log{"MainPageChange " + std::to_string(i)}));
        EXPECT_EQ(form->Main->GetActivePage(), form->Main->Pages(i));
        EXPECT_EQ(form->Main->GetTabIndex(), -1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(form->Main->Pages(k)->GetVisible(), k == i) << i << k;
    }
    form->log.clear();
    // The nearest values on either side of the valid 0 to 2. Here a bad index changes nothing and
    // fires nothing.
    for (int bad : {-1, 3}) form->Main->SetActivePageIndex(bad);
    EXPECT_EQ(form->Main->GetActivePage(), form->Page1);
    EXPECT_TRUE(form->log.empty());
}

TEST_F(KitPageControl, HidingTheActiveTabLeavesTheSheetShown) {
    TTabsTestForm* form = ShowForm();
    form->Stresses->SetTabVisible(false);
    EXPECT_EQ(form->Editor->GetTabIndex(), -1);
    EXPECT_TRUE(form->Stresses->GetVisible());
    EXPECT_EQ(form->Editor->Tabs().Count(), 1);
    // The visible index counts shown tabs only: Tensions is still page 1 but has become visible
    // tab 0, and the hidden one reports -1.
    EXPECT_EQ(form->Tensions->VisibleTabIndex(), 0);
    EXPECT_EQ(form->Stresses->VisibleTabIndex(), -1);
}

TEST_F(KitPageControl, PageIndexMovesTheSheetAndRefusesAPlaceBeyondTheLast) {
    TTabsTestForm* form = ShowForm();
    Recorder r;
    form->Editor->OnTabOrderChange = TQzTabOrderChangeEvent::Of(&r, &Recorder::Order);
    // Moving page 1 to place 0 shifts Stresses to place 1. The tab list follows the page list, and
    // the event reports the old index, then the new one.
    form->Tensions->SetPageIndex(0);
    EXPECT_EQ(form->Editor->Pages(0), form->Tensions);
    EXPECT_EQ(form->Editor->Tabs().Items(0)->Caption, "Tensions");
    EXPECT_EQ(r.log, (Log{"Order 1 0"}));
    // Written as try and catch because the message is checked as well as the type. ADD_FAILURE
    // covers the case that nothing is thrown.
    try {
        // The page count is 2, one past the last valid index, so the message names 2 and the range
        // 0 to 1.
        form->Stresses->SetPageIndex(form->Editor->PageCount());
        ADD_FAILURE();
    } catch (const EQzTabControlError& e) {
        EXPECT_STREQ(e.what(), "2 is an invalid PageIndex value. PageIndex must be between 0 and 1");
    }
    // A negative index raises a different exception type from one that is too large, so a caller
    // catching only the tab control error would miss it.
    EXPECT_THROW(form->Stresses->SetPageIndex(-1), plat::EListError);
    EXPECT_EQ(form->Editor->Pages(1), form->Stresses);
    try {
        // The page control decides which sheet is visible, so setting it directly is refused.
        // Whether a tab is shown is set through SetTabVisible.
        form->Stresses->SetVisible(true);
        ADD_FAILURE();
    } catch (const EQzTabControlError& e) {
        EXPECT_STREQ(e.what(), "You cannot change the Visible property of a page");
    }
}

TEST_F(KitPageControl, CtrlTabCyclesThroughVisibleTabsOnly) {
    TQzPageControl* pc = CodeControl({"A", "B", "C", "D"});
    pc->Pages(1)->SetTabVisible(false);
    pc->SetActivePageIndex(0);
    // Key presses go to the focused control, so without this the page control would not see
    // Ctrl+Tab.
    pc->SetFocus();
    h.Drain();
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        h.Key(ui::win::VK_TAB, {ui::test::ssCtrl});
        h.Drain();
        seen.push_back(pc->GetActivePageIndex());
    }
    // B is hidden, so the path from 0 is 2, 3, then round the end to 0, and 2 again.
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 0, 2}));
    // With Shift the cycle runs backwards: from 2 over the hidden 1 to 0, and the next press wraps
    // from 0 to 3.
    h.Key(ui::win::VK_TAB, {ui::test::ssCtrl, ui::test::ssShift});
    h.Drain();
    EXPECT_EQ(pc->GetActivePageIndex(), 0);
    h.Key(ui::win::VK_TAB, {ui::test::ssCtrl, ui::test::ssShift});
    h.Drain();
    EXPECT_EQ(pc->GetActivePageIndex(), 3);
}

TEST_F(KitPageControl, ClosingTheActivePageNeedsAHandlerThatAllowsIt) {
    TQzPageControl* pc = CodeControl({"A", "B", "C"});
    pc->SetTabIndex(1);
    Recorder r;
    // Without a handler nothing closes; a handler that does not allow it closes nothing either.
    pc->CloseRequest();
    pc->OnClose = TQzTabCloseEvent::Of(&r, &Recorder::Close);
    pc->CloseRequest();
    EXPECT_EQ(pc->PageCount(), 3);
    // Two requests but one entry, because the first was made before a handler was set.
    EXPECT_EQ(r.log, (Log{"Close"}));
    // Allowed: the page goes and the tab before it is selected (tab 0 stays tab 0).
    r.allow = true;
    pc->CloseRequest();
    ASSERT_EQ(pc->PageCount(), 2);
    EXPECT_EQ(pc->Pages(1)->GetCaption(), "C");
    // B was at index 1, so after it goes the selection falls to A at 0. In the next round A itself
    // closes at index 0 and C moves up into its place.
    EXPECT_EQ(pc->GetTabIndex(), 0);
    EXPECT_EQ(pc->GetActivePage(), pc->Pages(0));
    EXPECT_TRUE(pc->Pages(0)->GetVisible());
    pc->CloseRequest();
    ASSERT_EQ(pc->PageCount(), 1);
    EXPECT_EQ(pc->GetTabIndex(), 0);
    EXPECT_EQ(pc->GetActivePage()->GetCaption(), "C");
}

TEST_F(KitPageControl, ASheetColourOtherThanTheControlsSwitchesColouredTabsOn) {
    TQzPageControl* pc = CodeControl({"A", "B"});
    // The control's colour is set first because the sheets' colours are judged against it. An
    // equal colour leaves coloured tabs off.
    pc->SetColor(gdi::clBtnFace);
    pc->Pages(0)->SetColor(gdi::clBtnFace);
    EXPECT_FALSE(pc->GetUseColoredTabs());
    pc->Pages(1)->SetColor(gdi::clYellow);
    EXPECT_TRUE(pc->GetUseColoredTabs());
    EXPECT_EQ(pc->Tabs().Items(1)->Color, gdi::clYellow);
    // Turning coloured tabs off discards the sheet's own colour: page 1 goes from yellow back to
    // the control's colour.
    pc->SetUseColoredTabs(false);
    EXPECT_EQ(pc->Pages(1)->GetColor(), gdi::clBtnFace);
}

}  // namespace
