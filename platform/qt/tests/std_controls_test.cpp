// The standard controls' test form (platform/ui/tests/forms/std_controls.form) shown offscreen on the Qt
// host with the pinned fonts: its widget shows, and its back buffer equals a reviewed snapshot (panels,
// label, check box, radio group, splitter, bevel, default and cancel buttons).
#include <gtest/gtest.h>

#include <QWidget>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/qt/qt_host.h"
#include "platform/objects/resources.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/ui/test_support/std_test_form.h"

namespace {

// The form file from the source tree, registered under the name the form class reads (this executable
// embeds no forms).
void RegisterFormResource() {
    static const std::string text = [] {
        std::ifstream in(std::string(KV_SOURCE_DIR) + "/platform/ui/tests/forms/std_controls.form", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    if (!ui::FindResource("forms/std_controls.form"))
        ui::RegisterResource("forms/std_controls.form", reinterpret_cast<const unsigned char*>(text.data()),
                             text.size());
}

TEST(StdControlsQt, TheStandardControlsFormShowsOffscreen) {
    RegisterFormResource();
    ui::test::AppHarness h(qthost::CreateHost());
    ui::test::RegisterStdTestForm();
    auto* form = ui::Application().CreateForm<ui::test::TStdTestForm>();
    form->Show();
    h.Drain();
    QWidget* w = qthost::WidgetOf(form->Handle());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(form->Choice->ButtonCount(), 3);
    ui::test::ExpectSnapshot(h.Snapshot(form->Handle()), std::string(KV_SOURCE_DIR) + "/platform/ui/tests/snapshots",
                             "std_controls_form");
}

}  // namespace
