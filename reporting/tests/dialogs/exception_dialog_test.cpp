// The exception dialogs driven headless on the window system's test harness (no display, a fake clock):
// the table of user actions against the resulting outcome for the short dialog, the message box and the
// empty kind, auto-close with its restart on activity, the e-mail rule with the ini file read back by
// Python's configparser, the terminate rule and its before-termination event, and a dialog asked for by a
// worker thread running on the GUI thread (and failing soundly when the GUI thread does not answer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/dialogs/dialogs.h"
#include "platform/win/gui_thread.h"
#include "platform/win/test_support/harness.h"
#include "reporting/dialogs/exception_dialog.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/util/files.h"

namespace {

using namespace ui::win;
using namespace reporting::dialogs;
using ui::test::Harness;

constexpr int kTerminateBox = 104, kDetailsLead = 107, kEmail = 111, kSend = 1000, kDontSend = 1001, kCustom = 1002;
const std::string kReport = "General\r\n  3.2 Computer Name : box\r\n  3.3 Email       : old@x.y\r\n  3.4 Date : d\r\n";

class ExceptionDialogs : public ::testing::Test {
public:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
        options.SetMailMode(tracing::mmSmtpClient);
        options.SetDialogFlags(tracing::dialog_flags::kOfferSend | tracing::dialog_flags::kDetailsButton |
                               tracing::dialog_flags::kCustomButton);
        options.SetLogFlags(tracing::log_flags::kAskReproduceText);
        options.SetDialogAutoCloseSeconds(0);
        report = kReport;
        ctx = TExceptionDialogContext{};
        ctx.options = &options;
        ctx.errorMessage = "Access violation at address 0000000000401000.";
        ctx.reportText = kReport;
        ctx.reportWarning = [this](const std::string& w) { warnings.push_back(w); };
        auto& out = ctx.outcome;
        out = TDialogOutcome{};
        out.RequestedKind = tracing::dkMsStyle;
        out.SendReport = true;
        UserMailAddress().clear();
    }

    // Runs the dialog loop with the steps the harness plays whenever the dialog waits.
    void Show(std::vector<std::function<void()>> steps, bool beep = false) {
        for (auto& s : steps) harness.WhenIdle(s);
        ShowExceptionDialog(ctx, beep);
        // What the dialog returns, taken as the processing takes it.
        const tracing::TDialogResult result = DialogResultOf(ctx);
        tracing::ApplyDialogChanges(result, options);
        report = result.ReportText;
        // The next dialog starts from the options as changed, like the processing's next dialog.
        ctx.userAddress.reset();
        ctx.mailSenderAddress.reset();
        ctx.reproduceText.reset();
        ctx.dialogFlags.reset();
    }
    void ClickItem(int id) {
        HWND dlg = GetActiveWindow();
        RECT r;
        GetClientRect(GetDlgItem(dlg, id), r);
        harness.Click(GetDlgItem(dlg, id), r.right / 2, r.bottom / 2);
    }
    std::string IniPath() const { return dir.File("config") + "/TelvanLog/TelvanLog.ini"; }

    kvtest::TempDir dir;
    kvtest::ScopedEnv env{{"XDG_CONFIG_HOME", nullptr}};
    Harness harness;
    tracing::TTelvanModuleOptions options;
    TExceptionDialogContext ctx;
    std::string report;  // the report text as the dialog leaves it
    std::vector<std::string> warnings;
};

// ---- the action table ------------------------------------------------------------------------------

struct ActionCase {
    const char* name;
    bool offerSend;
    std::function<void(ExceptionDialogs&)> act;
    bool sendReport;
    bool cancelled;
};

TEST_F(ExceptionDialogs, EachUserActionLeavesTheOutcomeOfTheActionTable) {
    const std::vector<ActionCase> cases = {
        {"Esc", true, [](ExceptionDialogs& t) { t.harness.Key(VK_ESCAPE); }, false, true},
        {"send", true, [](ExceptionDialogs& t) { t.ClickItem(kSend); }, true, false},
        {"do not send, offered", true, [](ExceptionDialogs& t) { t.ClickItem(kDontSend); }, false, false},
        // Not offered, the same button is OK and leaves the pipeline's preset alone.
        {"OK, not offered", false, [](ExceptionDialogs& t) { t.ClickItem(kDontSend); }, true, false},
        {"Enter, not offered", false, [](ExceptionDialogs& t) { t.harness.Key(VK_RETURN); }, true, false},
        {"window closed", true, [](ExceptionDialogs& t) { t.harness.CloseRequest(GetActiveWindow()); }, true, false},
        // Esc while typing in a multi-line box: the box hands it to the dialog, which takes it as a cancel.
        {"Esc in the steps box", true, [](ExceptionDialogs& t) {
             SetFocus(GetDlgItem(GetActiveWindow(), 109));
             t.harness.Type("opened");
             t.harness.Key(VK_ESCAPE);
         }, false, true},
        {"Esc in the message box", true, [](ExceptionDialogs& t) {
             SetFocus(GetDlgItem(GetActiveWindow(), 103));
             t.harness.Key(VK_ESCAPE);
         }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (!c.offerSend) options.SetDialogFlags(0);
        bool sendShown = false;
        std::string okCaption;
        Show({[&] {
            HWND dlg = GetActiveWindow();
            sendShown = IsWindowVisible(GetDlgItem(dlg, kSend));
            okCaption = GetDlgItemText(dlg, kDontSend);
            c.act(*this);
        }});
        const auto& out = ctx.outcome;
        EXPECT_EQ(sendShown, c.offerSend);
        EXPECT_EQ(okCaption, c.offerSend ? "&Don't Send" : "&OK");
        EXPECT_EQ(out.SendReport, c.sendReport);
        EXPECT_EQ(out.Cancelled, c.cancelled);
        EXPECT_EQ(out.RequestedKind, tracing::dkNone);
        EXPECT_FALSE(out.DialogFailed);
        EXPECT_TRUE(warnings.empty());
    }
}

TEST_F(ExceptionDialogs, TheDetailsLinkLeavesTheDetailedDialogForTheNextPass) {
    Show({[&] {
        HWND dlg = GetActiveWindow();
        RECT lead;
        GetWindowRect(GetDlgItem(dlg, kDetailsLead), lead);
        POINT p{lead.right + 3, lead.top + 3};
        ScreenToClient(dlg, p);
        harness.Move(dlg, p.x, p.y);
        harness.Click(dlg, p.x, p.y);
    }});
    auto& out = ctx.outcome;
    EXPECT_EQ(out.RequestedKind, tracing::dkDetailed);
    // The pipeline's next pass shows the detailed dialog, which here only records that it ran.
    int detailedRuns = 0;
    ctx.showDetailed = [&] { ++detailedRuns; SetLibraryDialogVisible(true); };
    out.DialogShownOnce = true;
    ShowExceptionDialog(ctx, false);
    EXPECT_EQ(detailedRuns, 1);
    EXPECT_EQ(out.RequestedKind, tracing::dkNone);
}

TEST_F(ExceptionDialogs, TheDetailsLinkShowsTheHandWhileThePointerIsOverIt) {
    // Each step runs when the dialog waits again, so each move has been handled by then.
    POINT link{};
    std::vector<int> cursors;
    Show({[&] {
              HWND dlg = GetActiveWindow();
              RECT lead;
              GetWindowRect(GetDlgItem(dlg, kDetailsLead), lead);
              link = {lead.right + 3, lead.top + 3};
              ScreenToClient(dlg, link);
              harness.Move(dlg, link.x, link.y);
          },
          [&] {
              cursors.push_back(harness.Null()->Cursor());
              harness.Move(GetActiveWindow(), 2, 55);  // the dialog's face left of the message
          },
          [&] {
              cursors.push_back(harness.Null()->Cursor());
              harness.Move(GetActiveWindow(), link.x + 1, link.y);
          },
          [&] {
              cursors.push_back(harness.Null()->Cursor());
              harness.Key(VK_ESCAPE);
          }});
    ASSERT_EQ(cursors.size(), 3u);
    EXPECT_EQ(cursors[0], kHandCursor);
    EXPECT_NE(cursors[1], kHandCursor);
    EXPECT_EQ(cursors[2], kHandCursor);
}

TEST_F(ExceptionDialogs, TheCustomButtonClosesOnlyWhenItsHandlerSaysSo) {
    std::vector<bool> answers = {false, true};
    int calls = 0;
    ctx.customButtonClick = [&] { return answers[calls++]; };
    bool stillOpen = false;
    Show({[&] { ClickItem(kCustom); }, [&] { stillOpen = IsWindow(GetActiveWindow()); ClickItem(kCustom); }});
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(ctx.outcome.RequestedKind, tracing::dkNone);
    EXPECT_TRUE(ctx.outcome.SendReport);  // the preset stands
}

TEST_F(ExceptionDialogs, NoneShowsNothingAndTheMessageBoxShowsTheErrorWithoutABeep) {
    auto& out = ctx.outcome;
    out.RequestedKind = tracing::dkNone;
    const unsigned beeps = BeepCount();
    ShowExceptionDialog(ctx, true);  // no idle step: a dialog waiting for input would fail the test
    EXPECT_EQ(BeepCount(), beeps);
    EXPECT_FALSE(out.DialogFailed);
    EXPECT_TRUE(warnings.empty());

    out.RequestedKind = tracing::dkMessageBox;
    std::string text, caption;
    Show({[&] {
              HWND box = GetActiveWindow();
              text = GetDlgItemText(box, 100);
              caption = GetWindowText(box);
              harness.Key(VK_RETURN);
          }},
         true);
    EXPECT_EQ(text, ctx.errorMessage);
    EXPECT_EQ(caption, "Error occurred");
    EXPECT_EQ(BeepCount(), beeps);
    EXPECT_EQ(out.RequestedKind, tracing::dkNone);
    EXPECT_FALSE(out.DialogFailed);

    // The short dialog beeps once when asked to.
    out.RequestedKind = tracing::dkMsStyle;
    Show({[&] { harness.Key(VK_ESCAPE); }}, true);
    EXPECT_EQ(BeepCount(), beeps + 1);
}

// ---- auto-close ------------------------------------------------------------------------------------

TEST_F(ExceptionDialogs, AutoCloseKeepsThePresetChoicesAndAClickRestartsTheCount) {
    options.SetDialogAutoCloseSeconds(2);
    HWND dlg = 0;
    bool openAfterClick = false;
    Show({[&] {
              dlg = GetActiveWindow();
              harness.Advance(1000);  // one tick of two

              harness.Click(dlg, 2, 60);  // activity: the count starts again
              harness.Advance(1000);
              openAfterClick = IsWindow(dlg);
          },
          // The dialog's own loop takes the last tick (a draining Advance here would swallow its wake-up).
          [&] { harness.Clock().Advance(1000); }});
    EXPECT_TRUE(openAfterClick);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_TRUE(ctx.outcome.SendReport);
    EXPECT_FALSE(ctx.outcome.Cancelled);
    EXPECT_EQ(ctx.outcome.RequestedKind, tracing::dkNone);
}

// ---- top-most ---------------------------------------------------------------------------------------

TEST_F(ExceptionDialogs, AProgramWindowThatTakesTheForegroundGivesItBackUnlessTheDialogStaysOnTopOrItCameLater) {
    struct Case {
        const char* name;
        std::uint16_t flags;
        bool openBefore;
        bool backToDialog;
    };
    const std::vector<Case> cases = {
        {"a window open before the dialog", 0, true, true},
        {"the stays-on-top flag", tracing::dialog_flags::kTopMost, true, false},
        {"a window opened while the dialog is up", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        options.SetDialogFlags(options.DialogFlags() | c.flags);
        auto open = [] { return CreateWindowEx(0, "#32770", "main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 60, 300, 200, 0); };
        HWND main = c.openBefore ? open() : HWND(0);
        HWND dlg = 0, foreground = 0;
        Show({[&] {
            dlg = GetActiveWindow();
            if (!main) main = open();
            SetForegroundWindow(main);
            harness.Advance(30);
            foreground = GetForegroundWindow();
            harness.CloseRequest(dlg);
        }});
        EXPECT_EQ(foreground, c.backToDialog ? dlg : main);
        DestroyWindow(main);
    }
}

// ---- the e-mail address ----------------------------------------------------------------------------

TEST_F(ExceptionDialogs, AnImplausibleAddressKeepsTheDialogAndAPlausibleOneIsWrittenEverywhere) {
    std::string boxText;
    bool openAfterBox = false;
    Show({[&] {
              SetDlgItemText(GetActiveWindow(), kEmail, "  nobody  ");
              ClickItem(kSend);
          },
          [&] {
              boxText = GetDlgItemText(GetActiveWindow(), 100);
              harness.Key(VK_RETURN);
          },
          [&] {
              openAfterBox = GetDlgItemText(GetActiveWindow(), kEmail) == "  nobody  ";
              SetDlgItemText(GetActiveWindow(), kEmail, " user@example.org ");
              ClickItem(kSend);
          }});
    EXPECT_EQ(boxText, "Invalid email.");
    EXPECT_TRUE(openAfterBox);
    EXPECT_EQ(UserMailAddress(), "user@example.org");
    EXPECT_EQ(options.MailSenderAddress(), "user@example.org");
    const std::string expected =
        "General\r\n  3.2 Computer Name : box\r\n  3.3 Email       : user@example.org\r\n  3.4 Date : d\r\n";
    EXPECT_EQ(report, expected);
    // An independent ini reader finds the address.
    const auto py = kvtest::RunProcess(
        {"/usr/bin/python3", "-c",
         "import configparser,sys; c=configparser.ConfigParser(); c.optionxform=str; c.read(sys.argv[1]);"
         "print(c['User']['Email'])",
         IniPath()});
    EXPECT_EQ(py.exitCode, 0) << py.err;
    EXPECT_EQ(py.out, "user@example.org\n");

    // The next dialog opens with the remembered address; emptied, it is accepted and nothing is written.
    std::filesystem::remove(IniPath());
    SetUp();
    tracing::WriteIniText(kDialogIniFile, "User", "Email", "kept@example.org");
    std::string shown;
    Show({[&] {
        shown = GetDlgItemText(GetActiveWindow(), kEmail);
        SetDlgItemText(GetActiveWindow(), kEmail, "");
        ClickItem(kSend);
    }});
    EXPECT_EQ(shown, "kept@example.org");
    EXPECT_EQ(tracing::ReadIniText(kDialogIniFile, "User", "Email", "?"), "kept@example.org");
    EXPECT_EQ(report, kReport);
}

TEST(ReportAddressField, IsReplacedOnlyWhenTheFieldLineIsComplete) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"x\r\n  3.3 E : a\r\n", "x\r\n  3.3 E : b@c.d\r\n"},
        {"x\r\n  3.3 E : \r\n", "x\r\n  3.3 E : b@c.d\r\n"},
        {"x\r\n  3.3 E : a", "x\r\n  3.3 E : a"},      // no line end
        {"x\r\n  3.3 E - a\r\n", "x\r\n  3.3 E - a\r\n"},  // no ": "
        {"x\r\n 3.3 E : a\r\n", "x\r\n 3.3 E : a\r\n"},    // not the field line
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        ReplaceReportAddressField(s, "b@c.d");
        EXPECT_EQ(s, c.out);
    }
    EXPECT_TRUE(IsPlausibleAddress("a@b.c"));
    EXPECT_FALSE(IsPlausibleAddress("a@bc"));
    EXPECT_FALSE(IsPlausibleAddress("a.b.c"));
}

// ---- termination -----------------------------------------------------------------------------------

TEST_F(ExceptionDialogs, TheTerminateBoxAndTheBeforeTerminationEvent) {
    options.SetTerminateButtonMode(1);
    options.SetTerminateButtonAfter(0);
    ctx.exceptionsProcessed = 1;
    int events = 0;
    ctx.beforeTermination = [&](bool& terminate) {
        ++events;
        terminate = false;  // the handler keeps the program alive
    };
    std::string boxText;
    Show({[&] {
        boxText = GetDlgItemText(GetActiveWindow(), kTerminateBox);
        CheckDlgButton(GetActiveWindow(), kTerminateBox, BST_CHECKED);
        ClickItem(kSend);
    }});
    EXPECT_EQ(boxText, "Terminate application.");
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(ctx.outcome.TerminateRequested);

    // Without a handler the request stands; Esc takes back a request while none is pending.
    SetUp();
    ctx.beforeTermination = nullptr;
    options.SetTerminateButtonMode(1);
    Show({[&] {
        CheckDlgButton(GetActiveWindow(), kTerminateBox, BST_CHECKED);
        ClickItem(kDontSend);
    }});
    EXPECT_TRUE(ctx.outcome.TerminateRequested);
    SetUp();
    options.SetTerminateButtonMode(0);
    ctx.outcome.TerminateRequested = true;
    Show({[&] { harness.Key(VK_ESCAPE); }});
    EXPECT_FALSE(ctx.outcome.TerminateRequested);
}

// ---- the layout ------------------------------------------------------------------------------------

TEST_F(ExceptionDialogs, TheLayoutIs419WideWithTheButtonsAgainstTheRightEdge) {
    RECT window{}, dontSend{}, send{};
    HWND dlg = 0;
    Show({[&] {
        dlg = GetActiveWindow();
        GetWindowRect(dlg, window);
        GetWindowRect(GetDlgItem(dlg, kDontSend), dontSend);
        GetWindowRect(GetDlgItem(dlg, kSend), send);
        harness.Key(VK_ESCAPE);
    }});
    EXPECT_EQ(window.right - window.left, 419);
    // Both buttons at least 75 wide; the do-not-send button ends at 405 and the send button 8 before it.
    EXPECT_GE(dontSend.right - dontSend.left, 75);
    EXPECT_GE(send.right - send.left, 75);
    EXPECT_EQ(dontSend.left - send.right, 8);
    EXPECT_EQ(send.top, dontSend.top);
}

// ---- threads ---------------------------------------------------------------------------------------

TEST_F(ExceptionDialogs, ADialogAskedForByAWorkerRunsOnTheGuiThreadAndReturnsTheChoice) {
    std::atomic<bool> finished{false};
    bool ran = false;
    std::thread::id dialogThread;
    harness.WhenIdle([&] {
        dialogThread = std::this_thread::get_id();
        ClickItem(kDontSend);
    });
    std::thread worker([&] {
        ran = ShowExceptionDialogFromAnyThread(ctx, false, 5000);
        finished = true;
    });
    for (int i = 0; i < 5000 && !finished; ++i) {
        ui::GuiThread::ServiceCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(dialogThread, std::this_thread::get_id());
    EXPECT_FALSE(ctx.outcome.SendReport);
    EXPECT_FALSE(ctx.outcome.DialogFailed);
}

TEST_F(ExceptionDialogs, AGuiThreadThatDoesNotAnswerGivesTheDialogFailedPath) {
    bool ran = true;
    std::thread worker([&] { ran = ShowExceptionDialogFromAnyThread(ctx, false, 50); });
    worker.join();  // this GUI thread serves no calls meanwhile
    EXPECT_FALSE(ran);
    EXPECT_TRUE(ctx.outcome.DialogFailed);
    EXPECT_EQ(ctx.outcome.RequestedKind, tracing::dkNone);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Cannot show the DialogBox window.");
}

}  // namespace
