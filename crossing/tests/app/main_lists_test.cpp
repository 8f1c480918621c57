// The crossings page driven headless: crossings and structures entered through the real editors
// (scripted as a user fills them), the names the lists propose, insert and delete with the selection
// that follows, and the final save compared with a hand-written project file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crossing/climate/climate_frames.h"
#include "crossing/editors/editors.h"
#include "crossing/tests/app/main_window_fixture.h"
#include "kit/buttons/bitbtn.h"
#include "kit/edits/edit.h"
#include "kit/flat/flat_edit.h"
#include "kit/flat/flat_spin_edit.h"
#include "kit/labels/label.h"
#include "kit/radiogroup/radiogroup.h"
#include "kit/tabs/page_control.h"
#include "platform/ui/grids/grids.h"
#include "platform/ui/stdctrls/extctrls.h"

namespace crossing::test {
namespace {

// The wire edit of the crossing editor (its kit header cannot share a unit with the bitmap button's).
void SetWire(TFormCross& e, const std::string& mark) {
    dynamic_cast<ui::TControl&>(*e.FindComponent("Provod")).SetText(mark);
}

std::string Fixture() { return kvtest::SourceFile("core/tests/data/project_v34.kvr"); }

class KelvMainLists : public MainWindowTest {
protected:
    // Scripts the crossing editor for its next showing: records the proposed name, then OK with the
    // values given or Cancel.
    void CrossingEditor(std::function<void(TFormCross&)> fill, bool ok = true) {
        h.WhenIdle([this, fill, ok] {
            TFormCross& e = *main->Windows.Cross;
            proposed.push_back(e.Number->GetText());
            if (fill) fill(e);
            (ok ? e.BitBtn1 : e.BitBtnCancel)->Click();
        });
    }
    void TowerEditor(std::function<void(TFormTower&)> fill, bool ok = true) {
        h.WhenIdle([this, fill, ok] {
            TFormTower& e = *main->Windows.Tower;
            proposed.push_back(e.Name->GetText());
            proposedDistance.push_back(static_cast<double>(e.Rasstojanie->GetValue()));
            if (fill) fill(e);
            (ok ? e.BitBtnOk : e.BitBtnCancel)->Click();
        });
    }
    std::vector<std::string> Column(ui::TStringGrid* grid) {
        std::vector<std::string> out;
        for (int r = 0; r < grid->GetRowCount(); ++r) out.push_back(grid->Cells(0, r));
        return out;
    }
    // The selection invariant: the indexes are the grids' rows.
    void ExpectSelection(int crossing, int tower) {
        EXPECT_EQ(main->CrossingIndexValue, crossing);
        EXPECT_EQ(main->Grid1->GetRow(), crossing);
        EXPECT_EQ(main->TowerIndex, tower);
        EXPECT_EQ(main->Grid2->GetRow(), tower);
    }
    std::vector<std::string> proposed;
    std::vector<double> proposedDistance;
};

TEST_F(KelvMainLists, ACrossingWithTwoStructuresEnteredThroughTheEditorsSavesTheHandWrittenFile) {
    TFormMain& m = Start();
    m.FrameKlimat->TMin->SetValue(-40);
    m.Lab2->Click();
    m.FrameKlimatKoef->V_Otv->SetValue(1.1);
    m.Lab3->Click();

    CrossingEditor([](TFormCross& e) {
        e.Number->SetText("7");
        SetWire(e, "АС 70/11");
        e.PcNapr->SetActivePageIndex(0);
        e.seNapr_max->SetValue(12.5);
        e.seNapr_srg->SetValue(8.4);
        e.flag1->SetItemIndex(1);  // normal and breakdown
        e.NProlet->SetValue(3);
        e.Otmetka_A->SetValue(101.25);
        e.Otmetka_B->SetValue(99.8);
        e.H_A->SetValue(18.5);
        e.H_B->SetValue(21);
        e.Dlin_Prol->SetValue(245.7);
        e.Priv_Prol->SetValue(310);
        e.Mat_O->SetItemIndex(1);  // metal
    });
    Run(m.ActIntersectCreate);
    EXPECT_EQ(Column(m.Grid1), (std::vector<std::string>{"Crossing №7"}));
    ExpectSelection(0, 0);
    EXPECT_TRUE(m.ActTowerCreate->GetEnabled());
    EXPECT_FALSE(m.ActTowerEdit->GetEnabled());

    // The next crossing is proposed as 8; cancelled, nothing is added.
    CrossingEditor(nullptr, false);
    Run(m.ActIntersectCreate);
    EXPECT_EQ(m.CurrentProject().Crossings.Count(), 1);

    // The first structure starts empty, the second as a copy of the last one.
    TowerEditor([](TFormTower& e) {
        e.Name->SetText("ЛЭП 10 кВ");
        e.Otmetka->SetValue(102.3);
        e.Gabarit_IN->SetValue(7);
        e.Temperatura->SetValue(15);
        e.Rasstojanie->SetValue(80.5);
        e.Gabarit_IA->SetValue(2.5);
    });
    Run(m.ActTowerCreate);
    TowerEditor([](TFormTower& e) {
        e.Name->SetText("Дорога");
        e.Rasstojanie->SetValue(150);
    });
    Run(m.ActTowerCreate);
    EXPECT_EQ(proposed, (std::vector<std::string>{"1", "8", "", "ЛЭП 10 кВ"}));
    EXPECT_EQ(proposedDistance, (std::vector<double>{0, 80.5}));
    EXPECT_EQ(Column(m.Grid2), (std::vector<std::string>{"ЛЭП 10 кВ", "Дорога"}));
    ExpectSelection(0, 1);
    EXPECT_TRUE(m.ActTowerDelete->GetEnabled());

    const std::string out = dir.File("entered.kvr");
    h.Services().AnswerFile(out);
    h.Services().Answer(plat::MsgResult::Ok);
    Run(m.ActProjectSave);
    EXPECT_EQ(plat::ReadFileText(out),
              plat::ReadFileText(kvtest::SourceFile("crossing/tests/app/data/one_crossing_two_structures.kvr")));
    EXPECT_TRUE(m.CurrentProject().Equals(m.SavedProject()));
}

TEST_F(KelvMainLists, ProposedNamesForAddAndInsert) {
    TFormMain& m = Start();
    m.Lab3->Click();
    auto named = [](const char* name) { return [name](TFormCross& e) {
        e.Number->SetText(name);
        SetWire(e, "АС 70/11");
    }; };
    // The proposal as it stands, with a wire.
    const auto asProposed = [](TFormCross& e) { SetWire(e, "АС 70/11"); };
    CrossingEditor(named("A7b"));
    Run(m.ActIntersectCreate);
    CrossingEditor(asProposed);
    Run(m.ActIntersectCreate);
    CrossingEditor(asProposed);
    Run(m.ActIntersectCreate);
    EXPECT_EQ(Column(m.Grid1), (std::vector<std::string>{"Crossing №A7b", "Crossing №A8b", "Crossing №A9b"}));
    ExpectSelection(2, 0);

    // Insert before the first proposes 1 and puts the new crossing first; before the third it proposes
    // the name of the one before plus one.
    m.Grid1->SetRow(0);
    CrossingEditor(asProposed);
    Run(m.ActIntersectInsert);
    ExpectSelection(0, 0);
    m.Grid1->SetRow(3);
    CrossingEditor(named("Road"));
    Run(m.ActIntersectInsert);
    ExpectSelection(3, 0);
    // A name without digits is proposed unchanged.
    CrossingEditor(nullptr, false);
    Run(m.ActIntersectCreate);
    EXPECT_EQ(proposed, (std::vector<std::string>{"1", "A8b", "A9b", "1", "A9b", "Road"}));
    EXPECT_EQ(Column(m.Grid1), (std::vector<std::string>{"Crossing №1", "Crossing №A7b", "Crossing №A8b",
                                                         "Crossing №Road", "Crossing №A9b"}));

    // Edit rewrites the row in place; Cancel leaves the crossing as it was.
    CrossingEditor(named("Rail"));
    Run(m.ActIntersectEdit);
    EXPECT_EQ(m.Grid1->Cells(0, 3), "Crossing №Rail");
    CrossingEditor(named("x"), false);
    Run(m.ActIntersectEdit);
    EXPECT_EQ(m.CurrentProject().Crossings.GetItem(3).Name, "Rail");
}

TEST_F(KelvMainLists, DeletingSelectsTheSuccessorTheNewLastOrNothing) {
    TFormMain& m = Start();
    h.Services().AnswerFile(Fixture());
    Run(m.ActProjectOpen);
    m.Lab3->Click();
    EXPECT_EQ(Column(m.Grid2), (std::vector<std::string>{"Автодорога М-4", "ЛЭП 10 кВ; опора №5"}));

    // Selecting another crossing shows its structures and selects the first.
    m.Grid2->SetRow(1);
    ExpectSelection(0, 1);
    m.Grid1->SetRow(1);
    ExpectSelection(1, 0);
    EXPECT_EQ(m.Grid2->GetRowCount(), std::max(1, m.CurrentProject().Crossings.GetItem(1).Towers.Count()));
    m.Grid1->SetRow(0);

    // The last structure deleted: the new last one is selected. No keeps it.
    m.Grid2->SetRow(1);
    h.Services().Answer(plat::MsgResult::No);
    Run(m.ActTowerDelete);
    EXPECT_EQ(m.Grid2->GetRowCount(), 2);
    h.Services().Answer(plat::MsgResult::Yes);
    Run(m.ActTowerDelete);
    EXPECT_EQ(BoxTexts().back(), "Are you sure you would like to delete the object ЛЭП 10 кВ; опора №5 ?");
    EXPECT_EQ(h.Services().Boxes().back().icon, plat::MsgIcon::Warning);
    ExpectSelection(0, 0);
    // The only structure deleted: insert, edit and delete of structures are disabled.
    h.Services().Answer(plat::MsgResult::Yes);
    Run(m.ActTowerDelete);
    EXPECT_EQ(Column(m.Grid2), (std::vector<std::string>{""}));
    EXPECT_TRUE(m.ActTowerCreate->GetEnabled());
    EXPECT_FALSE(m.ActTowerInsert->GetEnabled());
    EXPECT_FALSE(m.ActTowerEdit->GetEnabled());
    EXPECT_FALSE(m.ActTowerDelete->GetEnabled());

    // The first crossing deleted: its successor takes the row; then the only one: both lists empty and
    // every action but "add crossing" disabled.
    h.Services().Answer(plat::MsgResult::Yes);
    Run(m.ActIntersectDelete);
    EXPECT_EQ(BoxTexts().back(), "Are you sure you would like to delete the crossing №Пересечение 1 ?");
    EXPECT_EQ(Column(m.Grid1), (std::vector<std::string>{"Crossing №ВОЛС-2, пролет 5,5"}));
    ExpectSelection(0, 0);
    h.Services().Answer(plat::MsgResult::Yes);
    Run(m.ActIntersectDelete);
    EXPECT_EQ(Column(m.Grid1), (std::vector<std::string>{""}));
    EXPECT_EQ(Column(m.Grid2), (std::vector<std::string>{""}));
    EXPECT_TRUE(m.ActIntersectCreate->GetEnabled());
    for (ui::TAction* a : {m.ActIntersectEdit, m.ActIntersectInsert, m.ActIntersectDelete, m.ActTowerCreate,
                           m.ActTowerEdit, m.ActTowerInsert, m.ActTowerDelete})
        EXPECT_FALSE(a->GetEnabled()) << a->GetName();
    EXPECT_TRUE(m.ActCad->GetEnabled());  // the crossings page is shown
}

// A wheel notch over a focused list moves its selection a row, as the arrow keys do, and the other list
// and the indexes follow.
TEST_F(KelvMainLists, TheWheelMovesTheSelectionOfTheListsARowANotch) {
    TFormMain& m = Start();
    h.Services().AnswerFile(Fixture());
    Run(m.ActProjectOpen);
    m.Lab3->Click();
    ASSERT_GE(m.Grid1->GetRowCount(), 2);
    auto wheel = [&](ui::TWinControl* grid, int delta) {
        grid->SetFocus();
        h.Wheel(grid->Handle(), delta);
        h.Drain();
    };
    wheel(m.Grid2, -120);
    ExpectSelection(0, 1);
    wheel(m.Grid2, -120);  // the last structure: it stays
    ExpectSelection(0, 1);
    wheel(m.Grid1, -120);
    ExpectSelection(1, 0);
    wheel(m.Grid1, 120);
    ExpectSelection(0, 0);
}

// The splitter stands between the two lists: a drag of 60 pixels to the right widens the crossing list
// by 60 and narrows the structure list by as much; the crossing list's column follows its width.
TEST_F(KelvMainLists, TheSplitterBetweenTheListsResizesThem) {
    TFormMain& m = Start();
    m.Lab3->Click();
    h.Drain();
    ASSERT_TRUE(m.TabSheet5->Showing());
    const ui::TRect crossings = m.PanelIntersect->BoundsRect(), towers = m.PanelTower->BoundsRect();
    EXPECT_EQ(crossings.left, 0);
    EXPECT_EQ(crossings.Width(), 280);
    EXPECT_EQ(m.Splitter1->BoundsRect(), (ui::TRect{280, crossings.top, 284, crossings.bottom}));
    EXPECT_EQ(towers.left, 284);
    const int gridWidth = m.Grid1->GetWidth();
    const ui::win::HWND sheet = m.TabSheet5->Handle();
    h.Press(sheet, 282, 100);
    h.Move(sheet, 312, 100);
    h.Move(sheet, 342, 100);
    h.Release(sheet, 342, 100);
    h.Drain();
    EXPECT_EQ(m.PanelIntersect->GetWidth(), 340);
    EXPECT_EQ(m.Splitter1->GetLeft(), 340);
    EXPECT_EQ(m.PanelTower->BoundsRect(), (ui::TRect{344, towers.top, towers.right, towers.bottom}));
    EXPECT_EQ(m.Grid1->GetWidth(), gridWidth + 60);
    EXPECT_EQ(m.Grid1->ColWidths(0), m.Grid1->GetWidth() - 23);
}

// Dragged far left, the crossing list snaps shut (the splitter then stands at the page's left edge);
// dragged back, it opens again, and the splitter keeps working for every later drag, both ways.
TEST_F(KelvMainLists, TheSplitterStillDragsAfterTheCrossingListSnappedShutAndCameBack) {
    TFormMain& m = Start();
    m.Lab3->Click();
    h.Drain();
    ASSERT_TRUE(m.TabSheet5->Showing());
    const ui::win::HWND sheet = m.TabSheet5->Handle();
    const int towersRight = m.PanelTower->BoundsRect().right;
    auto drag = [&](int from, int to) {
        h.Press(sheet, from, 100);
        h.Move(sheet, (from + to) / 2, 100);
        h.Move(sheet, to, 100);
        h.Release(sheet, to, 100);
        h.Drain();
    };
    // Each step: the drag (from the splitter's middle), then the crossing list's width, the splitter's
    // left and the structure list's left after it.
    struct Step {
        int from, to, width;
    } steps[] = {
        {282, 5, 0},      // below MinSize (30): snaps shut
        {2, 202, 200},    // back out of the edge
        {202, 302, 300},  // and again: the splitter still finds the list on its left
        {302, 10, 0},     // shut once more
        {2, 152, 150},
        {152, 102, 100},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.from) + " -> " + std::to_string(s.to));
        drag(s.from, s.to);
        EXPECT_EQ(m.PanelIntersect->GetWidth(), s.width);
        if (s.width > 0) {
            EXPECT_EQ(m.PanelIntersect->GetLeft(), 0);  // closed, it stands where it may
        }
        EXPECT_EQ(m.Splitter1->GetLeft(), s.width);
        EXPECT_EQ(m.PanelTower->GetLeft(), s.width + 4);
        EXPECT_EQ(m.PanelTower->BoundsRect().right, towersRight);
        EXPECT_EQ(ui::win::GetCapture(), ui::win::HWND{0}) << "the drag kept the mouse";
    }
}

TEST_F(KelvMainLists, InsertingAStructureCopiesTheOneBeforeAndEditRewritesItsRow) {
    TFormMain& m = Start();
    h.Services().AnswerFile(Fixture());
    Run(m.ActProjectOpen);
    m.Lab3->Click();
    const core::TTower first = [&] {
        core::TTower t;
        t.Assign(m.CurrentProject().Crossings.GetItem(0).Towers.GetItem(0));
        return t;
    }();
    // Before the first: an empty structure.
    TowerEditor([](TFormTower& e) { e.Name->SetText("Новое"); });
    Run(m.ActTowerInsert);
    ExpectSelection(0, 0);
    // Before the third (the old second): a copy of the one before it (the old first).
    m.Grid2->SetRow(2);
    TowerEditor([](TFormTower& e) { e.Name->SetText("Копия"); });
    Run(m.ActTowerInsert);
    ExpectSelection(0, 2);
    EXPECT_EQ(proposed, (std::vector<std::string>{"", first.Name}));
    EXPECT_EQ(proposedDistance[1], first.Distance);
    EXPECT_EQ(Column(m.Grid2), (std::vector<std::string>{"Новое", first.Name, "Копия", "ЛЭП 10 кВ; опора №5"}));
    EXPECT_EQ(m.CurrentProject().Crossings.GetItem(0).Towers.GetItem(2).Elevation, first.Elevation);

    TowerEditor([](TFormTower& e) { e.Name->SetText("Переименовано"); });
    Run(m.ActTowerEdit);
    EXPECT_EQ(m.Grid2->Cells(0, 2), "Переименовано");
    EXPECT_FALSE(m.CurrentProject().Equals(m.SavedProject()));
}

}  // namespace
}  // namespace crossing::test
