// The crossings page of the main window: the crossing list, the structure list of the selected
// crossing, and the eight actions that add, edit, insert and delete crossings and structures. The
// selection invariant: CrossingIndexValue and TowerIndex always equal the selected rows of Grid1 and
// Grid2 (every change of a grid's row, also the move a grid makes itself when it shrinks, runs its
// selection handler).
#include <memory>

#include "core/localization.h"
#include "crossing/app/links.h"
#include "crossing/app/main_form.h"
#include "platform/ui/dialogs_std/std_dialogs.h"
#include "platform/ui/grids/grids.h"

namespace crossing {

namespace {

// T(key): the caption of key in the current language (a member GetText would hide core's).
std::string T(const std::string& key) { return core::GetText(key); }

// Row caption of a crossing, shared by the full refill and the edit action so that both write the
// same text: name "3" gives the translated word, then " №3".
std::string CrossingRow(const core::TIntersect& crossing) { return T("Crossing") + " №" + crossing.Name; }

// Any answer except Yes counts as a refusal, so the delete actions go ahead only on an explicit
// Yes.
bool AskYes(const std::string& text) {
    return ui::MessageDlg(text, ui::mtWarning, {ui::mbYes, ui::mbNo}) == ui::mrYes;
}

}  // namespace

// Rebuilds both lists from the current project and ends on the first crossing. Both grids shrink
// to one row first, so rows of an earlier, longer project cannot stay behind.
void TFormMain::FillCrossingGrid() {
    Grid1->SetRowCount(1);
    Grid2->SetRowCount(1);
    Grid1->SetCells(0, 0, "");
    const core::TIntersectList& crossings = CurrentProject().Crossings;
    // The grid keeps one row even for an empty project. That row was blanked above, and the loop
    // below then writes nothing.
    Grid1->SetRowCount(crossings.Count() > 0 ? crossings.Count() : 1);
    for (int i = 0; i < crossings.Count(); ++i) Grid1->SetCells(0, i, CrossingRow(crossings.GetItem(i)));
    FillTowerGrid(0);
}

// Makes index the current crossing and lists its structures. When the project has crossings, index
// must be a valid position in them; with none it is ignored, which is why FillCrossingGrid may
// pass 0.
void TFormMain::FillTowerGrid(int index) {
    const core::TIntersectList& crossings = CurrentProject().Crossings;
    if (crossings.Count() == 0) {
        Grid2->SetRowCount(1);
        Grid2->SetCells(0, 0, "");
        return;
    }
    CrossingIndexValue = index;
    // Shrinking before refilling takes the selection back to row 0. If row 3 was selected, the
    // move runs Grid2SelectCell and TowerIndex becomes 0, so it cannot point past the end of a
    // shorter list.
    Grid2->SetRowCount(1);
    const core::TTowerList& towers = crossings.GetItem(index).Towers;
    // A blank row stands for "no structures". A selected row is therefore no proof that a
    // structure exists, and the actions test Towers.Count() themselves.
    if (towers.Count() == 0) {
        Grid2->SetCells(0, 0, "");
        return;
    }
    Grid2->SetRowCount(towers.Count());
    for (int j = 0; j < towers.Count(); ++j) ShowTowerRow(index, j);
}

void TFormMain::ShowTowerRow(int crossing, int tower) {
    Grid2->SetCells(0, tower, CurrentProject().Crossings.GetItem(crossing).Towers.GetItem(tower).Name);
}

// A row outside the grid is ignored and the selection stays, so the grid must already have its new
// row count when this is called.
void TFormMain::SelectGridRow(ui::TStringGrid* grid, int row) {
    if (row >= 0 && row < grid->GetRowCount()) grid->SetRow(row);
}

// Runs for the user's clicks and for moves made by code. The index is set before the structures
// are filled and the actions updated, so both work from the new crossing.
void TFormMain::Grid1SelectCell(ui::TObject*, int, int row, bool& canSelect) {
    canSelect = true;
    CrossingIndexValue = row;
    FillTowerGrid(row);
    UpdateListActions();
}

void TFormMain::Grid2SelectCell(ui::TObject*, int, int row, bool& canSelect) {
    canSelect = true;
    TowerIndex = row;
}

// Column 0 follows the panel: a grid 223 wide gets a column of 200.
void TFormMain::PanelIntersectResize(ui::TObject*) { Grid1->SetColWidths(0, Grid1->GetWidth() - 23); }
void TFormMain::PanelTowerResize(ui::TObject*) { Grid2->SetColWidths(0, Grid2->GetWidth() - 23); }

// ---- crossings ------------------------------------------------------------------------------------------------

void TFormMain::ActIntersectCreateExecute(ui::TObject*) {
    // The new crossing is built outside the list and handed over after OK. On Cancel the
    // unique_ptr discards it and the project is unchanged.
    core::TIntersectList& crossings = CurrentProject().Crossings;
    auto crossing = std::make_unique<core::TIntersect>();
    if (crossings.Count() == 0) {
        crossing->Name = "1";
    } else {
        // The suggested name continues from the selected crossing, not from the last one, although
        // the new crossing goes to the end of the list.
        crossing->Name = crossings.GetItem(CrossingIndexValue).Name;
        crossing->IncrementName();
    }
    if (!links::EditCrossing(*this, *crossing)) return;
    crossings.Add(std::move(crossing));
    KeepTypedClimate();
    RefreshView();
    const int row = crossings.Count() - 1;
    SelectGridRow(Grid1, row);
    // Selecting a row that is already current is no change of row and need not run the handler, so
    // the index and the structure list are set here as well.
    CrossingIndexValue = row;
    FillTowerGrid(CrossingIndexValue);
    UpdateListActions();
}

void TFormMain::ActIntersectEditExecute(ui::TObject*) {
    core::TIntersectList& crossings = CurrentProject().Crossings;
    if (crossings.Count() == 0) return;
    // The editor works on the list's own object. EditCrossing writes into it after OK, so Cancel
    // needs no undoing, and one caption is all that has to be redrawn.
    core::TIntersect& crossing = crossings.GetItem(CrossingIndexValue);
    if (!links::EditCrossing(*this, crossing)) return;
    Grid1->SetCells(0, CrossingIndexValue, CrossingRow(crossing));
}

void TFormMain::ActIntersectInsertExecute(ui::TObject*) {
    core::TIntersectList& crossings = CurrentProject().Crossings;
    if (crossings.Count() == 0) return;
    // The position is kept in a local because refilling the lists rewrites CrossingIndexValue,
    // while the new crossing must still be selected afterwards.
    const int at = CrossingIndexValue;
    auto crossing = std::make_unique<core::TIntersect>();
    // The name continues from the crossing before the insertion point: inserting at 2 starts from
    // item 1. At 0 there is none before it, so numbering starts at "1".
    if (at == 0) {
        crossing->Name = "1";
    } else {
        crossing->Name = crossings.GetItem(at - 1).Name;
        crossing->IncrementName();
    }
    if (!links::EditCrossing(*this, *crossing)) return;
    crossings.Insert(at, std::move(crossing));
    KeepTypedClimate();
    RefreshView();
    SelectGridRow(Grid1, at);
    CrossingIndexValue = at;
    FillTowerGrid(at);
    UpdateListActions();
}

void TFormMain::ActIntersectDeleteExecute(ui::TObject*) {
    core::TIntersectList& crossings = CurrentProject().Crossings;
    if (crossings.Count() == 0) return;
    const int at = CrossingIndexValue;
    if (!AskYes(T("delete_crossing") + " №" + crossings.GetItem(at).Name + " ?")) return;
    crossings.Delete(at);
    KeepTypedClimate();
    RefreshView();
    if (crossings.Count() > 0) {
        // The selection stays at the same position, now held by the next crossing, or falls back
        // to the new last one. Of 4 crossings, deleting row 1 selects row 1, and deleting row 3
        // selects row 2.
        const int row = at < crossings.Count() ? at : crossings.Count() - 1;
        SelectGridRow(Grid1, row);
        CrossingIndexValue = row;
        FillTowerGrid(row);
    } else {
        // FillTowerGrid leaves the indexes alone when there are no crossings, so they are reset
        // here.
        CrossingIndexValue = 0;
        TowerIndex = 0;
    }
    UpdateListActions();
}

// ---- structures -------------------------------------------------------------------------------------------------

void TFormMain::ActTowerCreateExecute(ui::TObject*) {
    core::TIntersectList& crossings = CurrentProject().Crossings;
    if (crossings.Count() == 0) return;
    core::TIntersect& crossing = crossings.GetItem(CrossingIndexValue);
    auto tower = std::make_unique<core::TTower>();
    // A new structure starts as a copy of the crossing's last one, so the user changes just what
    // differs. The first keeps the values of a newly constructed TTower.
    if (crossing.Towers.Count() > 0) tower->Assign(crossing.Towers.GetItem(crossing.Towers.Count() - 1));
    if (!links::EditTower(*this, *tower, crossing.Mode)) return;
    crossing.Towers.Add(std::move(tower));
    // The refill must come before the selection: until it runs, the new last row does not exist
    // and SelectGridRow would ignore it.
    FillTowerGrid(CrossingIndexValue);
    const int row = crossing.Towers.Count() - 1;
    SelectGridRow(Grid2, row);
    TowerIndex = row;
    UpdateListActions();
}

void TFormMain::ActTowerEditExecute(ui::TObject*) {
    core::TIntersectList& crossings = CurrentProject().Crossings;
    if (crossings.Count() == 0) return;
    core::TIntersect& crossing = crossings.GetItem(CrossingIndexValue);
    if (crossing.Towers.Count() == 0) return;
    if (!links::EditTower(*this, crossing.Towers.GetItem(TowerIndex), crossing.Mode)) return;
    ShowTowerRow(CrossingIndexValue, TowerIndex);
}

void TFormMain::ActTowerInsertExecute(ui::TObject*) {
    core::TIntersectList& crossings = CurrentProject().Crossings;
    if (crossings.Count() == 0) return;
    core::TIntersect& crossing = crossings.GetItem(CrossingIndexValue);
    if (crossing.Towers.Count() == 0) return;
    const int at = TowerIndex;
    auto tower = std::make_unique<core::TTower>();
    // The starting values come from the structure before the insertion point. At position 0 there
    // is none, and the new object's own values are shown.
    if (at > 0) tower->Assign(crossing.Towers.GetItem(at - 1));
    if (!links::EditTower(*this, *tower, crossing.Mode)) return;
    crossing.Towers.Insert(at, std::move(tower));
    FillTowerGrid(CrossingIndexValue);
    SelectGridRow(Grid2, at);
    TowerIndex = at;
    UpdateListActions();
}

void TFormMain::ActTowerDeleteExecute(ui::TObject*) {
    core::TIntersectList& crossings = CurrentProject().Crossings;
    if (crossings.Count() == 0) return;
    core::TIntersect& crossing = crossings.GetItem(CrossingIndexValue);
    if (crossing.Towers.Count() == 0) return;
    const int at = TowerIndex;
    if (!AskYes(T("delete_object") + " " + crossing.Towers.GetItem(at).Name + " ?")) return;
    crossing.Towers.Delete(at);
    FillTowerGrid(CrossingIndexValue);
    const int count = crossing.Towers.Count();
    // The count is the one after deletion. With 2 left, deleting row 2 selects row 1 and deleting
    // row 0 selects row 0; with none left the index is 0, the blank row.
    const int row = count == 0 ? 0 : (at < count ? at : count - 1);
    SelectGridRow(Grid2, row);
    TowerIndex = row;
    UpdateListActions();
}

}  // namespace crossing
