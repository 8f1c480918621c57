// The send-progress window on the headless harness: the options and states that keep it away, its place
// (centred, or in the bottom-right corner of the screen for a background send), the status line and bar
// written through the senders' progress model, and opening, writing and closing from a delivering thread
// while the GUI thread serves calls; a GUI thread that never answers leaves the delivery without a window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/gui_thread.h"
#include "platform/win/test_support/harness.h"
#include "reporting/delivery/send_progress.h"
#include "reporting/dialogs/exception_dialog.h"
#include "reporting/dialogs/send_progress_dialog.h"

namespace {

using namespace ui::win;
using namespace reporting::dialogs;

class SendProgressWindow : public ::testing::Test {
public:
    void SetUp() override {
        options.SetSendFlags(tracing::send_flags::kSendDialog);
        options.SetMailMode(tracing::mmSmtpClient);
        outcome = TDialogOutcome{};
        SetLibraryDialogVisible(false);
    }
    ui::test::Harness harness;
    tracing::TTelvanModuleOptions options;
    TDialogOutcome outcome;
};

TEST_F(SendProgressWindow, IsNotShownWhenTheOptionsOrTheStateSaySo) {
    const struct {
        const char* name;
        std::function<void(SendProgressWindow&)> set;
        bool gui;
    } cases[] = {
        {"no send dialog bit", [](SendProgressWindow& t) { t.options.SetSendFlags(0); }, true},
        {"neither mail nor web", [](SendProgressWindow& t) { t.options.SetMailMode(tracing::mmNone); }, true},
        {"no GUI", [](SendProgressWindow&) {}, false},
        {"main dialog failed", [](SendProgressWindow& t) { t.outcome.DialogFailed = true; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.set(*this);
        EXPECT_EQ(StartSendProgress(options, outcome, true, c.gui), nullptr);
        EXPECT_EQ(reporting::dialogs::SendProgressWindow(), 0u);
        EXPECT_TRUE(LibraryDialogVisible());
    }
}

TEST_F(SendProgressWindow, SitsCentredOrInTheCornerAndShowsWhatTheSendersWrite) {
    const int sw = gdi::GetSystemMetrics(gdi::SM_CXSCREEN), sh = gdi::GetSystemMetrics(gdi::SM_CYSCREEN);
    for (bool centred : {true, false}) {
        SCOPED_TRACE(centred);
        auto window = StartSendProgress(options, outcome, centred, true);
        ASSERT_NE(window, nullptr);
        HWND h = window->Window();
        ASSERT_TRUE(IsWindow(h));
        EXPECT_EQ(GetWindowText(h), "Send.");
        EXPECT_EQ(GetDlgItemText(h, 100), "...");
        RECT r;
        GetWindowRect(h, r);
        if (centred) {
            EXPECT_LE(std::abs((r.left + r.right) - sw), 1);
            EXPECT_LE(std::abs((r.top + r.bottom) - sh), 1);
            EXPECT_NE(GetWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
        } else {
            EXPECT_EQ(r.right, sw);
            EXPECT_EQ(r.bottom, sh);
        }
        reporting::TSendProgress progress(&options);
        progress.Attach(window.get(), false);
        progress.ShowSendStage("Connecting...");
        progress.SetSendProgress(40);
        harness.Drain();
        EXPECT_EQ(GetDlgItemText(h, 100), "Connecting...");
        EXPECT_EQ(SendDlgItemMessage(h, 101, PBM_GETPOS, 0, 0), 40);
        progress.CloseSendProgress();
        harness.Drain();
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(window->Window(), 0u);
    }
}

TEST_F(SendProgressWindow, OpensAndClosesFromTheDeliveringThread) {
    std::atomic<bool> finished{false};
    HWND seen = 0;
    std::string statusSeen;
    std::thread sender([&] {
        auto window = StartSendProgress(options, outcome, false, true);
        if (window) {
            seen = window->Window();
            window->SetStatusText("Resolving DNS...");
            // The GUI thread reads it back for us.
            ui::GuiThread::Invoke([&] { statusSeen = GetDlgItemText(seen, 100); });
            window->Close();
            ui::GuiThread::Invoke([] {});  // the close has been served
        }
        finished = true;
    });
    for (int i = 0; i < 5000 && !finished; ++i) {
        ui::GuiThread::ServiceCalls();
        harness.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sender.join();
    ASSERT_NE(seen, 0u);
    EXPECT_EQ(statusSeen, "Resolving DNS...");
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_EQ(reporting::dialogs::SendProgressWindow(), 0u);
}

TEST_F(SendProgressWindow, AGuiThreadThatNeverAnswersLeavesTheDeliveryWithoutAWindow) {
    std::unique_ptr<TSendProgressDialog> window;
    bool returned = false;
    std::thread sender([&] {
        window = StartSendProgress(options, outcome, true, true, 50);
        returned = true;
    });
    sender.join();  // this GUI thread serves nothing meanwhile
    EXPECT_TRUE(returned);
    EXPECT_EQ(window, nullptr);
    ui::GuiThread::ServiceCalls();  // nothing withdrawn runs late
    EXPECT_EQ(reporting::dialogs::SendProgressWindow(), 0u);
}

}  // namespace
