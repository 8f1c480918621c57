// The reviewed snapshot of a string grid with the pinned fonts on the Qt host: fixed row and column,
// Cyrillic cell texts, a range selection with the focused cell, both scroll bars, and a second grid with
// its editor open. It guards against regressions; the rules are tested headless in platform/ui/tests/grids.
#include <gtest/gtest.h>

#include <string>

#include "platform/qt/qt_host.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/grids/grids.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;

TEST(GridSnapshot, StringGridsWithSelectionAndEditor) {
    ui::test::AppHarness h(qthost::CreateHost());
    RegisterGridClasses();
    auto* form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 360, 300);
    auto* g = NewComponent<TStringGrid>(form);
    g->SetParent(form);
    g->SetBounds(8, 8, 340, 150);
    g->SetRowCount(12);
    const char* heads[] = {"№", "Пролёт", "Опора", "Провод", "Тяжение"};
    for (int c = 0; c < 5; ++c) g->SetCells(c, 0, heads[c]);
    for (int r = 1; r < 12; ++r) {
        g->SetCells(0, r, std::to_string(r));
        g->SetCells(1, r, std::to_string(100 + r * 5) + " м");
        g->SetCells(2, r, "П" + std::to_string(r));
        g->SetCells(3, r, "АС-120");
    }
    g->SetColWidths(0, 30);
    auto* e = NewComponent<TStringGrid>(form);
    e->SetParent(form);
    e->SetBounds(8, 170, 340, 120);
    e->SetOptions(e->GetOptions() | TGridOptions{goEditing});
    e->SetCells(1, 1, "Ёмкость");
    form->Show();
    h.Drain();
    g->SetFocus();
    g->SetSelection({1, 1, 2, 3});
    h.Drain();
    e->SetFocus();
    e->ShowEditor();
    h.Drain();
    ui::test::ExpectSnapshot(h.Snapshot(form->Handle()), std::string(KV_SOURCE_DIR) + "/platform/ui/tests/snapshots",
                             "string_grid");
}

}  // namespace
