// The steps-to-reproduce dialog on the headless harness (its guards, the kept text on OK, close and
// auto-close) and the extra report sections inserted after the report's general section.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win/dialogs/dialogs.h"
#include "platform/win/test_support/harness.h"
#include "reporting/dialogs/reproduce_dialog.h"

namespace {

using namespace ui::win;
using namespace reporting::dialogs;

const std::string kGeneral = "General Information:\r\n--------------------\r\n  1.1 Name: x\r\n";
const std::string kRest = "Call Stack Information:\r\n----\r\n";

class ReproduceSteps : public ::testing::Test {
public:
    void SetUp() override {
        options.SetLogFlags(tracing::log_flags::kAskReproduceText);
        options.SetReproduceText("");
        options.SetDialogAutoCloseSeconds(0);
        report = TReportWithGeneralPart{kGeneral + "\r\n" + kRest, kGeneral.size()};
        ctx = TExceptionDialogContext{};
        ctx.options = &options;
        ctx.outcome = TDialogOutcome{};
        ctx.outcome.SendReport = true;
    }
    ui::test::Harness harness;
    tracing::TTelvanModuleOptions options;
    TExceptionDialogContext ctx;
    TReportWithGeneralPart report;
    // What the question returns, taken as the processing takes it.
    void Ask(bool gui) {
        AskReproduceSteps(ctx, gui);
        tracing::ApplyDialogChanges(DialogResultOf(ctx), options);
    }
};

TEST_F(ReproduceSteps, TheGuardsKeepTheDialogAway) {
    const struct {
        const char* name;
        std::function<void(ReproduceSteps&)> set;
        bool gui;
    } cases[] = {
        {"bit 1 clear", [](ReproduceSteps& t) { t.options.SetLogFlags(0); }, true},
        {"no GUI", [](ReproduceSteps&) {}, false},
        {"duplicate", [](ReproduceSteps& t) { t.ctx.duplicate = true; }, true},
        {"neither sent nor kept", [](ReproduceSteps& t) { t.ctx.outcome.SendReport = false; t.options.SetKeepLogFile(false); }, true},
        {"main dialog failed", [](ReproduceSteps& t) { t.ctx.outcome.DialogFailed = true; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.set(*this);
        Ask(c.gui);  // a dialog would wait for input with no idle step: the test fails
        EXPECT_EQ(options.ReproduceText(), "");
    }
}

TEST_F(ReproduceSteps, OkCloseAndAutoCloseAllKeepTheTypedText) {
    const struct {
        const char* name;
        std::function<void(ReproduceSteps&)> end;
    } cases[] = {
        {"OK", [](ReproduceSteps& t) {
             HWND ok = GetDlgItem(GetActiveWindow(), 2);
             RECT r;
             GetClientRect(ok, r);
             t.harness.Click(ok, r.right / 2, r.bottom / 2);
         }},
        {"window closed", [](ReproduceSteps& t) { t.harness.CloseRequest(GetActiveWindow()); }},
        {"auto-close", [](ReproduceSteps& t) { t.harness.Clock().Advance(1000); }},
        // Esc while the steps box has the focus: the box hands it to the dialog, whose close keeps the text.
        {"Esc in the box", [](ReproduceSteps& t) {
             SetFocus(GetDlgItem(GetActiveWindow(), 101));
             t.harness.Key(VK_ESCAPE);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        options.SetDialogAutoCloseSeconds(1);
        options.SetReproduceText("old text");
        std::string shown, caption;
        harness.WhenIdle([&] {
            HWND dlg = GetActiveWindow();
            shown = GetDlgItemText(dlg, 101);
            caption = GetWindowText(dlg);
            SetDlgItemText(dlg, 101, "  1. open a file\r\n2. press F9  ");
            c.end(*this);
        });
        Ask(true);
        EXPECT_EQ(shown, "old text");
        EXPECT_EQ(caption, "Request");
        EXPECT_EQ(options.ReproduceText(), "1. open a file\r\n2. press F9");
    }
}

TEST_F(ReproduceSteps, ExtraSectionsFollowTheGeneralSectionInTheOrderAdded) {
    AddTextSection(report, 7, "Request", "");  // empty: nothing
    EXPECT_EQ(report.text, kGeneral + "\r\n" + kRest);
    AddFieldsSection(report, 7, "Custom Information", {" Build = 42 ", "Site=north"});
    AddTextSection(report, 7, "Request", "steps");
    // Numbered from 8 (first number 7); the rule is as wide as the section's longest item line.
    const std::string custom =
        "Custom Information:\r\n" + std::string(18, '-') + "\r\n  8.1 Build: 42\r\n  8.2 Site : north\r\n";
    const std::string request = "Request:\r\n" + std::string(13, '-') + "\r\n  8.1 : steps\r\n";
    const std::string expected = kGeneral + "\r\n" + custom + "\r\n" + request + "\r\n" + kRest;
    EXPECT_EQ(report.text, expected);
    EXPECT_EQ(report.GeneralPart(), kGeneral + "\r\n" + custom + "\r\n" + request);
}

}  // namespace
