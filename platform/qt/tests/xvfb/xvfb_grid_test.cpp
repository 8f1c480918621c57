// Real X input into a string grid's in-place editor under Xvfb (platform/docs/gui-layer.md §7, §4.3):
// Cyrillic typed by xdotool on a focused editing grid opens the editor with the first character and
// arrives as typed; Return stores it into the cell. A screenshot is kept as an artefact; waits are
// bounded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <fstream>
#include <functional>
#include <string>

#include "platform/gdi/image_codec.h"
#include "platform/qt/qt_host.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/grids/grids.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/ui/win.h"

namespace {

using namespace ui;
using namespace ui::win;

bool XdotoolRun(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(10'000) && p.exitCode() == 0;
}

bool PumpUntilDone(ui::test::Harness& harness, const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        harness.Drain();
        if (done()) return true;
    }
    return false;
}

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
    ASSERT_TRUE(XdotoolRun({"windowfocus", "--sync", QString::number(w->winId())}));
    const std::string typed = "Опора №7";
    ASSERT_TRUE(XdotoolRun({"type", "--delay", "30", QString::fromStdString(typed)}));
    EXPECT_TRUE(PumpUntilDone(h, [&] {
        return grid->GetEditorMode() && grid->InplaceEditor()->GetText() == typed;
    })) << (grid->InplaceEditor() ? grid->InplaceEditor()->GetText() : std::string("no editor"));
    gdi::Surface s;
    if (GetHost()->GrabScreen({0, 0, 1024, 768}, s)) {
        auto bytes = gdi::CurrentImageCodec()->Encode(s, gdi::ImageFormat::Png);
        std::ofstream("xvfb_grid_typed.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ASSERT_TRUE(XdotoolRun({"key", "--clearmodifiers", "Return"}));
    EXPECT_TRUE(PumpUntilDone(h, [&] { return !grid->GetEditorMode(); }));
    EXPECT_EQ(grid->Cells(1, 1), typed);
}

}  // namespace
