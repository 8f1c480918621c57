// The library dialogs' own-look frame on the headless harness, read back from the window's back buffer:
// the border, the caption's bands and the title in the colours worked out by hand from the frame's rules,
// active and inactive, for the detailed dialog (compact and detailed), the steps dialog and the
// send-progress window; the host shows such a dialog frameless, and without the own look the default
// frame and the window manager's decoration stay. Also the hand over the detailed dialog's support link
// and the report list's rows made tall enough for their images.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/test_support/harness.h"
#include "reporting/dialogs/detailed_dialog.h"
#include "reporting/dialogs/dialog_frame.h"
#include "reporting/dialogs/reproduce_dialog.h"
#include "reporting/dialogs/send_progress_dialog.h"
#include "reporting/dialogs/tree_list_view.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace ui::win;
using namespace reporting::dialogs;
using ui::test::Harness;
namespace df = tracing::dialog_flags;
namespace lf = tracing::log_flags;

// The caption starts at (130, 155, 194) active and (151, 151, 151) inactive; each band is the previous
// colour times 0.96, rounded: 125 149 186 / 120 143 179 / 115 137 172 and 145 / 139 / 133. The caption of
// a 16-pixel caption metric is rows 4 to 18 (15 rows: three bands, from rows 4, 6 and 8).
struct Expected {
    gdi::COLORREF frame, border, band1, band2, band3;
};
const Expected kActive{gdi::RGB(64, 64, 64), gdi::RGB(128, 128, 128), gdi::RGB(125, 149, 186),
                       gdi::RGB(120, 143, 179), gdi::RGB(115, 137, 172)};
const Expected kInactive{gdi::RGB(48, 48, 48), gdi::RGB(96, 96, 96), gdi::RGB(145, 145, 145),
                         gdi::RGB(139, 139, 139), gdi::RGB(133, 133, 133)};

class OwnLookFrame : public ::testing::Test {
public:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
        options.SetMailMode(tracing::mmSmtpClient);
        options.SetDialogAutoCloseSeconds(0);
        options.SetLogFlags(lf::kAskReproduceText);
        options.SetInitialTab(0);
        ctx.options = &options;
        ctx.errorMessage = "Access violation at address 0000000000401000.";
        pages.generalText = "General text\r\n";
        pages.callStack = {{{}, "Exception Thread: ID=1", true, 3, -1},
                           {{"0000000000401000", "app", "main.cpp", "", "Run", "12[1]"}, "", false, 0, 3},
                           {{"0000000000401100", "app", "", "", "Start", ""}, "", false, 0, 2}};
        InstallDetailedDialog(ctx, pages);
        ctx.outcome = TDialogOutcome{};
        ctx.outcome.SendReport = true;
    }

    // Checks the frame's pixels in the window's picture; the title is somewhere in the caption.
    void ExpectFrame(HWND window, const Expected& e, const char* what) {
        SCOPED_TRACE(what);
        const gdi::Surface s = harness.Snapshot(window);
        ASSERT_GT(s.Width(), 60);
        const int w = s.Width(), h = s.Height();
        EXPECT_EQ(s.Get(0, 0), e.frame);
        EXPECT_EQ(s.Get(w - 1, h / 2), e.frame);
        EXPECT_EQ(s.Get(w / 2, h - 1), e.frame);
        EXPECT_EQ(s.Get(1, h / 2), e.border);
        EXPECT_EQ(s.Get(w / 2, 2), e.border);
        // The bands, away from the title at the caption's right end.
        EXPECT_EQ(s.Get(w - 8, 4), e.band1);
        EXPECT_EQ(s.Get(w - 8, 18), e.band1);
        EXPECT_EQ(s.Get(w - 8, 6), e.band2);
        EXPECT_EQ(s.Get(w - 8, 16), e.band2);
        EXPECT_EQ(s.Get(w - 8, 8), e.band3);
        EXPECT_EQ(s.Get(w - 8, 14), e.band3);
        std::set<gdi::COLORREF> title;
        for (int y = 4; y < 19; ++y)
            for (int x = 4; x < w / 2; ++x) title.insert(s.Get(x, y));
        if (e.frame == kActive.frame) {
            EXPECT_TRUE(title.count(gdi::RGB(255, 255, 255))) << "the white title";
            EXPECT_TRUE(title.count(gdi::RGB(34, 34, 34))) << "its shadow";
        } else {
            EXPECT_TRUE(title.count(gdi::RGB(224, 224, 224))) << "the light title";
            EXPECT_FALSE(title.count(gdi::RGB(255, 255, 255)));
        }
    }
    HostFrame FrameMode(HWND window) { return harness.Null()->State(window)->spec.frame; }

    kvtest::TempDir dir;
    kvtest::ScopedEnv env{{"XDG_CONFIG_HOME", nullptr}};
    Harness harness;
    tracing::TTelvanModuleOptions options;
    TExceptionDialogContext ctx;
    TDetailedPages pages;
};

TEST_F(OwnLookFrame, TheDetailedDialogPaintsItsFrameInBothModesAndIsShownFrameless) {
    for (const bool detailed : {false, true}) {
        SCOPED_TRACE(detailed ? "detailed" : "compact");
        SetUp();
        options.SetDialogFlags(df::kOwnLook | df::kDetailsButton | (detailed ? df::kOpenDetailed : 0));
        ctx.outcome.RequestedKind = tracing::dkDetailed;
        harness.WhenIdle([&] {
            HWND dlg = GetActiveWindow();
            EXPECT_EQ(FrameMode(dlg), HostFrame::Drawn);
            // The small caption of the template: the client area starts under 16 rows and the frame.
            RECT w;
            GetWindowRect(dlg, w);
            POINT o{0, 0};
            ClientToScreen(dlg, o);
            EXPECT_EQ(o.y - w.top, (detailed ? 4 : 3) + 16);
            ExpectFrame(dlg, kActive, "active");
            // Another window taking the activation paints the caption inactive.
            SendMessage(dlg, WM_NCACTIVATE, 0, 0);
            ExpectFrame(dlg, kInactive, "inactive");
            SendMessage(dlg, WM_NCACTIVATE, 1, 0);
            ExpectFrame(dlg, kActive, "active again");
            harness.Key(VK_ESCAPE);
        });
        ShowExceptionDialog(ctx, false);
        EXPECT_EQ(DetailedModeFlag(), detailed);
    }
}

TEST_F(OwnLookFrame, WithoutTheOwnLookTheDefaultFrameAndTheWindowManagersDecorationStay) {
    options.SetDialogFlags(df::kDetailsButton);
    ctx.outcome.RequestedKind = tracing::dkDetailed;
    harness.WhenIdle([&] {
        HWND dlg = GetActiveWindow();
        EXPECT_EQ(FrameMode(dlg), HostFrame::Native);
        // The normal caption (the tool-window style removed) under the dialog frame.
        RECT w;
        GetWindowRect(dlg, w);
        POINT o{0, 0};
        ClientToScreen(dlg, o);
        EXPECT_EQ(o.y - w.top, 3 + 19);
        const gdi::Surface s = harness.Snapshot(dlg);
        EXPECT_NE(s.Get(0, 0), kActive.frame);
        EXPECT_NE(s.Get(s.Width() - 8, 6), kActive.band2);
        harness.Key(VK_ESCAPE);
    });
    ShowExceptionDialog(ctx, false);
}

TEST_F(OwnLookFrame, TheStepsDialogAndTheProgressWindowPaintItToo) {
    options.SetDialogFlags(df::kOwnLook);
    DetailedModeFlag() = false;
    harness.WhenIdle([&] {
        HWND dlg = GetActiveWindow();
        EXPECT_EQ(FrameMode(dlg), HostFrame::Drawn);
        ExpectFrame(dlg, kActive, "steps");
        harness.Key(VK_ESCAPE);
    });
    AskReproduceSteps(ctx, true);

    options.SetSendFlags(tracing::send_flags::kSendDialog);
    auto window = StartSendProgress(options, ctx.outcome, true, true);
    ASSERT_NE(window, nullptr);
    harness.Drain();
    EXPECT_EQ(FrameMode(window->Window()), HostFrame::Drawn);
    ExpectFrame(window->Window(), kActive, "progress");
    window->Close();
    harness.Drain();
}

TEST_F(OwnLookFrame, TheSupportLinkShowsTheHandWhileThePointerIsOverIt) {
    options.SetDialogFlags(df::kDetailsButton);
    options.SetSupportLink("https://support.example/kelvarin");
    ctx.outcome.RequestedKind = tracing::dkDetailed;
    std::vector<int> cursors;
    // The link is right-aligned 4 pixels from the edge, 18 to 5 pixels above the bottom (a 20-pixel strip
    // under the buttons, no clipboard box). Each step runs once the previous move has been handled.
    harness.WhenIdle([&] {
        RECT c;
        GetClientRect(GetActiveWindow(), c);
        harness.Move(GetActiveWindow(), c.right - 8, c.bottom - 12);
    });
    harness.WhenIdle([&] {
        cursors.push_back(harness.Null()->Cursor());
        harness.Move(GetActiveWindow(), 20, 20);
    });
    harness.WhenIdle([&] {
        cursors.push_back(harness.Null()->Cursor());
        harness.Key(VK_ESCAPE);
    });
    ShowExceptionDialog(ctx, false);
    ASSERT_EQ(cursors.size(), 2u);
    EXPECT_EQ(cursors[0], kHandCursor);
    EXPECT_NE(cursors[1], kHandCursor);
}

TEST_F(OwnLookFrame, TheReportListsRowsAreTallEnoughForTheirImages) {
    options.SetDialogFlags(df::kOpenDetailed);
    options.SetInitialTab(kPageCallStack);
    ctx.outcome.RequestedKind = tracing::dkDetailed;
    int height = 0;
    bool imageBottomDrawn = false;
    harness.WhenIdle([&] {
        HWND tabs = GetDlgItem(GetActiveWindow(), kDetTabs);
        HWND list = 0;
        for (HWND page : GetChildren(tabs))
            if (HWND l = GetDlgItem(page, kPageControl)) list = l;
        ASSERT_NE(list, 0u);
        RECT r{};
        r.left = LVIR_BOUNDS;
        SendMessage(list, LVM_GETITEMRECT, 1, LPARAM(&r));
        height = r.bottom - r.top;
        UpdateWindow(list);
        // The source-line image's page ends on its 15th row (y 14): drawn in full, its dark edge is there.
        RECT bounds{};
        bounds.left = LVIR_BOUNDS;
        SendMessage(list, LVM_GETITEMRECT, 1, LPARAM(&bounds));
        imageBottomDrawn = harness.Pixel(list, bounds.left + 2 + 5, bounds.top + 14) == gdi::RGB(64, 64, 64);
        harness.Key(VK_ESCAPE);
    });
    ShowExceptionDialog(ctx, false);
    // Rows are the taller of the font and the 16-pixel images, plus one.
    EXPECT_EQ(height, 17);
    EXPECT_TRUE(imageBottomDrawn);
}

}  // namespace
