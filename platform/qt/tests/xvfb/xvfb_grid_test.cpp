// Real X input into a string grid's in-place editor under Xvfb (platform/docs/gui-layer.md §7, §4.3):
// Cyrillic typed by xdotool on a focused editing grid opens the editor with the first character and
// arrives as typed; Return stores it into the cell. A screenshot is kept as an artefact; waits are
// bounded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/qt/qt_host.h"
#include "platform/qt/tests/xvfb/xvfb_steps.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/grids/grids.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/win/win.h"

namespace {

using xvfbtest::PumpUntil;
using xvfbtest::Screenshot;
using xvfbtest::Xdotool;
using xvfbtest::PumpDialogUntil;

using namespace ui;
using namespace ui::win;

TEST(XvfbGrid, CyrillicTypedIntoTheInplaceEditorIsStored) {
    ui::test::AppHarness h(qthost::CreateHost());
    RegisterGridClasses();
    auto* form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsSingle);
    form->SetBounds(100, 100, 360, 220);
    auto* grid = NewComponent<TStringGrid>(form);
    grid->SetParent(form);
    grid->SetBounds(8, 8, 330, 160);
    grid->SetOptions(grid->GetOptions() | TGridOptions{goEditing});
    form->Show();
    h.Drain();
    QWidget* w = qthost::WidgetOf(form->Handle());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    grid->SetFocus();
    h.Drain();
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(w->winId())}));
    const std::string typed = "Опора №7";
    ASSERT_TRUE(Xdotool({"type", "--delay", "30", QString::fromStdString(typed)}));
    EXPECT_TRUE(PumpUntil(h, [&] {
        return grid->GetEditorMode() && grid->InplaceEditor()->GetText() == typed;
    })) << (grid->InplaceEditor() ? grid->InplaceEditor()->GetText() : std::string("no editor"));
    Screenshot("xvfb_grid_typed.png");
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "Return"}));
    EXPECT_TRUE(PumpUntil(h, [&] { return !grid->GetEditorMode(); }));
    EXPECT_EQ(grid->Cells(1, 1), typed);
}

}  // namespace
