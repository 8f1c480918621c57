// The detailed report dialog driven headless through ShowExceptionDialog on the window system's test
// harness: which page and tab open by the log flags, the buttons' and keys' outcomes, the tabs switching
// pages, the placement kept in the ini file (re-centred when off the work area) and the list pages' column
// widths, read back with Python's configparser.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/dialogs/window_services.h"
#include "platform/win/test_support/harness.h"
#include "reporting/dialogs/detailed_dialog.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/util/files.h"

namespace {

using namespace ui::win;
using namespace reporting::dialogs;
using ui::test::Harness;
namespace df = tracing::dialog_flags;
namespace lf = tracing::log_flags;

// Fixture for all the tests here. SetUp fills the options, the context and the page data, a test
// changes what it needs, and Show runs the dialog with scripted steps and writes its result back
// into the options. Tests that loop over cases call SetUp again themselves; the temporary
// directory, the ini file in it and the harness stay the same through those cases.
class DetailedDialog : public ::testing::Test {
public:
    // The test framework calls this once before the body, and the loops call it again for a clean
    // start. Overrides must therefore come after it. A setting it does not touch, such as the
    // support link, keeps its value from the previous case.
    void SetUp() override {
        // The last argument overwrites a value already present. Ini reads the dialog's file back
        // from this same directory.
        setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
        options.SetInitialTab(0);
        options.SetTerminateButtonMode(0);
        options.SetMailMode(tracing::mmSmtpClient);
        // kOpenDetailed starts the dialog in detailed mode, so tests of the compact mode have to
        // replace these flags after SetUp.
        options.SetDialogFlags(df::kOfferSend | df::kSendChecked | df::kDetailsButton | df::kOpenDetailed);
        options.SetLogFlags(lf::kModulesAndProcesses | lf::kAssemblerAndCpu);
        options.SetDialogAutoCloseSeconds(0);
        // The whole context is replaced first, as this also clears the options pointer and the
        // message set just below.
        ctx = TExceptionDialogContext{};
        ctx.options = &options;
        ctx.errorMessage = "Access violation at address 0000000000401000.";
        pages.generalText = "General text\r\n";
        pages.assemblerText = "Assembler listing\r\n";
        pages.cpuText = "CPU registers\r\n";
        // The cells stand in column order: cell 1 is the module's name and cell 6 its path, the
        // two columns whose widths the column test reads.
        pages.modules = {{{"00400000", "app", "", "1.2.x", "10 Kb", "2026-01-01 00:00:00", "/opt/app"}, "", false, 0, 2}};
        // One group row with one line under it: the toggle test counts two rows before collapsing
        // the group and one after.
        pages.callStack = {{{}, "Exception Thread: ID=1", true, 3, -1},
                           {{"00401000", "app", "Main", "", "Run", ""}, "", false, 0, 2}};
        // Tests go on changing ctx and pages after this call and expect the dialog to show the
        // changes, so both must stay alive and be read when the dialog is shown.
        InstallDetailedDialog(ctx, pages);
        auto& out = ctx.outcome;
        out = TDialogOutcome{};
        // This asks for the detailed dialog. The request is used up by showing it: the button test
        // finds dkNone afterwards, so a further Show needs SetUp first.
        out.RequestedKind = tracing::dkDetailed;
    }
    // The steps are queued before the dialog opens because ShowExceptionDialog returns only once
    // it has closed. They run one at a time when the dialog's loop is idle, so input sent by one
    // step is handled before the next. The last step has to close the dialog, or the call would
    // not return.
    void Show(std::vector<std::function<void()>> steps) {
        for (auto& s : steps) harness.WhenIdle(s);
        ShowExceptionDialog(ctx, false);
        // What the dialog changed of the options, taken as the processing takes it.
        tracing::ApplyDialogChanges(DialogResultOf(ctx), options);
    }
    // Meaningful only inside a step, while the dialog is up and active; the same holds for the
    // helpers below that start from it.
    HWND Dialog() { return GetActiveWindow(); }
    HWND Tabs() { return GetDlgItem(Dialog(), kDetTabs); }
    // This is the position among the tabs present, counted from 0, and not the page number that
    // SetInitialTab takes. The two differ once a page is left out.
    int Selected() { return int(SendMessage(Tabs(), TCM_GETCURSEL, 0, 0)); }
    // The shown page: the tab control's child dialog, and the text of its heading.
    HWND Page() {
        // The first child that has a heading control is taken, which is the shown page as long as
        // no other page has a window under the tab control.
        for (HWND c : GetChildren(Tabs()))
            if (GetDlgItem(c, kPageHeading)) return c;
        return 0;
    }
    std::string Heading() { return GetDlgItemText(Page(), kPageHeading); }
    // Clicks the middle of a control through the harness's pointer input. A client rectangle
    // starts at 0, 0, so half of right and bottom is the centre.
    void ClickItem(int id) {
        RECT r;
        GetClientRect(GetDlgItem(Dialog(), id), r);
        harness.Click(GetDlgItem(Dialog(), id), r.right / 2, r.bottom / 2);
    }
    // Reads one key of the Coordinates section with a parser independent of the code that wrote
    // it. Setting optionxform to str keeps the case of the keys, which configparser would
    // otherwise turn to lower case. An absent key gives an empty string; an absent file or section
    // makes the script fail, and the exit code check reports it.
    std::string Ini(const std::string& key) {
        const auto py = kvtest::RunProcess(
            {"/usr/bin/python3", "-c",
             "import configparser,sys; c=configparser.ConfigParser(); c.optionxform=str; c.read(sys.argv[1]);"
             "print(c['Coordinates'].get(sys.argv[2], ''))",
             dir.File("config") + "/TelvanLog/TelvanLog.ini", key});
        EXPECT_EQ(py.exitCode, 0) << py.err;
        // print ends its output with a newline, which is cut off here. The test for empty output
        // keeps size() - 1 from wrapping around.
        return py.out.empty() ? "" : py.out.substr(0, py.out.size() - 1);
    }

    // Members are destroyed in reverse order, so ctx goes before the options it points to, and the
    // harness before the directory that holds the configuration.
    kvtest::TempDir dir;
    kvtest::ScopedEnv env{{"XDG_CONFIG_HOME", nullptr}};
    Harness harness;
    tracing::TTelvanModuleOptions options;
    TExceptionDialogContext ctx;
    TDetailedPages pages;
};

TEST_F(DetailedDialog, TheInitialPageAndItsTabFollowTheLogFlags) {
    // initialTab is a fixed page number, from 0 for General to 5 for CPU, while tab is the
    // expected position. With pages 2 and 3 absent, page 4 is the third of four tabs, at position
    // 2.
    struct Case {
        unsigned logFlags;
        int initialTab;
        int tabs, tab;
        const char* heading;
    };
    const std::vector<Case> cases = {
        // Modules and processes absent: the assembler page sits on the third tab.
        {lf::kAssemblerAndCpu, 4, 4, 2, "Assembler Information"},
        // A page that does not exist opens General.
        {0, 2, 2, 0, "General Information"},
        {lf::kModulesAndProcesses, 5, 4, 0, "General Information"},
        {lf::kModulesAndProcesses | lf::kAssemblerAndCpu, 5, 6, 5, "CPU Information"},
        {lf::kModulesAndProcesses, 3, 4, 3, "Processes Information"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initialTab);
        SetUp();
        options.SetLogFlags(c.logFlags);
        options.SetInitialTab(std::uint8_t(c.initialTab));
        // Starting at -1 makes the checks fail if the step never ran; 0 would pass for the General
        // tab.
        int tabs = -1, tab = -1;
        std::string heading;
        // The windows are gone once Show returns, so the step copies out what is to be checked and
        // the comparisons follow later.
        Show({[&] {
            tabs = int(SendMessage(Tabs(), TCM_GETITEMCOUNT, 0, 0));
            tab = Selected();
            heading = Heading();
            harness.Key(VK_ESCAPE);
        }});
        EXPECT_EQ(tabs, c.tabs);
        EXPECT_EQ(tab, c.tab);
        EXPECT_EQ(heading, c.heading);
    }
}

TEST_F(DetailedDialog, TheTabsSwitchPagesAndTheTextPagesShowTheReport) {
    // The tabs are now General, Call Stack, Assembler and CPU, so two presses of the right arrow
    // end on the assembler page.
    options.SetLogFlags(lf::kAssemblerAndCpu);
    std::vector<std::string> headings, texts;
    // Keys reach the dialog when its loop runs again: each step reads the page the previous key opened.
    auto record = [&] {
        headings.push_back(Heading());
        // A list page's control has no rich-text document and is recorded with a marker instead of
        // a text.
        const RtfDocument* doc = RichEditDocument(GetDlgItem(Page(), kPageControl));
        texts.push_back(doc ? doc->PlainText() : "<list>");
    };
    Show({[&] {
              // The arrow keys change the tab only while the tab control has the focus. It keeps
              // the focus through the page change, so the later steps do not set it again.
              SetFocus(Tabs());
              record();
              harness.Key(VK_RIGHT);
          },
          [&] {
              record();
              harness.Key(VK_RIGHT);
          },
          [&] {
              record();
              harness.Key(VK_ESCAPE);
          }});
    // Stops the test here if a step did not run, as the indexes below would then be out of range.
    ASSERT_EQ(headings.size(), 3u);
    EXPECT_EQ(headings[0], "General Information");
    EXPECT_EQ(headings[1], "Call Stack Information");
    EXPECT_EQ(headings[2], "Assembler Information");
    EXPECT_NE(texts[0].find("General text"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], "<list>");
    EXPECT_NE(texts[2].find("Assembler listing"), std::string::npos) << texts[2];
}

TEST_F(DetailedDialog, EachButtonAndKeyLeavesTheOutcomeOfTheMessageTable) {
    struct Case {
        const char* name;
        std::function<void(DetailedDialog&)> act;
        bool send, copy, cancelled, terminate, sendBitAfter;
    };
    // The five values of a row are send, copy, cancelled, terminate and the send bit left in the
    // options. Esc cancels and also clears that bit, although the box was checked. Closing the
    // window counts as OK and not as Esc: the report is sent and nothing is cancelled.
    const std::vector<Case> cases = {
        {"Esc", [](DetailedDialog& t) { t.harness.Key(VK_ESCAPE); }, false, false, true, false, false},
        {"OK", [](DetailedDialog& t) { t.ClickItem(kDetOk); }, true, false, false, false, true},
        {"send unchecked, OK",
         [](DetailedDialog& t) {
             t.ClickItem(kDetSend);
             t.ClickItem(kDetOk);
         },
         false, false, false, false, false},
        {"copy checked, Enter",
         [](DetailedDialog& t) {
             t.ClickItem(kDetCopy);
             t.harness.Key(VK_RETURN);
         },
         true, true, false, false, true},
        {"terminate", [](DetailedDialog& t) { t.ClickItem(kDetTerminate); }, true, false, false, true, true},
        {"window closed", [](DetailedDialog& t) { t.harness.CloseRequest(t.Dialog()); }, true, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // With this flag the copy box can be clicked but starts clear: plain OK leaves copy false,
        // and one click makes it true.
        options.SetDialogFlags(options.DialogFlags() | df::kCopyChecked);
        options.SetTerminateButtonMode(1);
        options.SetTerminateButtonAfter(0);
        Show({[&] { c.act(*this); }});
        const auto& out = ctx.outcome;
        EXPECT_EQ(out.SendReport, c.send);
        EXPECT_EQ(out.CopyToClipboard, c.copy);
        EXPECT_EQ(out.Cancelled, c.cancelled);
        EXPECT_EQ(out.TerminateRequested, c.terminate);
        // Read from the options and not from the outcome, so this also covers the
        // ApplyDialogChanges call in Show.
        EXPECT_EQ((options.DialogFlags() & df::kSendChecked) != 0, c.sendBitAfter);
        EXPECT_EQ(out.RequestedKind, tracing::dkNone);
        EXPECT_FALSE(out.DialogFailed);
    }
}

TEST_F(DetailedDialog, TheDetailsButtonSwitchesModesAndThePlacementIsKept) {
    // Without kOpenDetailed the dialog starts compact, and the click on the details button has
    // something to switch.
    options.SetDialogFlags(df::kOfferSend | df::kSendChecked | df::kDetailsButton);
    // Both flags start as the opposite of what is expected, so a step that did not run is noticed.
    bool tabsInCompact = true, tabsInDetailed = false;
    std::string compactMessage, detailedMessage, caption;
    RECT detailed{};
    Show({[&] {
        compactMessage = GetDlgItemText(Dialog(), kDetMessage);
        tabsInCompact = IsWindowVisible(Tabs());
        // The click takes effect after this step returns, which is why the detailed mode is looked
        // at in a second step.
        ClickItem(kDetDetails);
    },
    [&] {
        tabsInDetailed = IsWindowVisible(Tabs());
        detailedMessage = GetDlgItemText(Dialog(), kDetMessage);
        caption = GetDlgItemText(Dialog(), kDetDetails);
        GetWindowRect(Dialog(), detailed);
        harness.Key(VK_ESCAPE);
    }});
    EXPECT_EQ(compactMessage, ctx.errorMessage);
    EXPECT_FALSE(tabsInCompact);
    EXPECT_TRUE(tabsInDetailed);
    EXPECT_EQ(caption, "<< &Details");
    EXPECT_NE(detailedMessage, ctx.errorMessage);
    // Closed in detailed mode: the placement is written; the height without the check-box strip (20 here).
    EXPECT_EQ(Ini("Width"), std::to_string(detailed.right - detailed.left));
    EXPECT_EQ(Ini("Height"), std::to_string(detailed.bottom - detailed.top - 20));
    EXPECT_EQ(Ini("Left"), std::to_string(detailed.left));
    EXPECT_EQ(Ini("WindowsState"), "1");

    // A saved place inside the work area is taken; one outside it is centred.
    const int screenW = gdi::GetSystemMetrics(gdi::SM_CXSCREEN), screenH = gdi::GetSystemMetrics(gdi::SM_CYSCREEN);
    // With a width of 500, a left edge of 10 fits on the screen, while screenW - 100 would put 400
    // pixels beyond the right edge.
    for (int left : {10, screenW - 100}) {
        SCOPED_TRACE(left);
        // The ini file keeps what the earlier dialog saved, so all four coordinates are written
        // anew for each case.
        SetUp();
        tracing::WriteIniText(kDialogIniFile, "Coordinates", "Left", std::to_string(left));
        tracing::WriteIniText(kDialogIniFile, "Coordinates", "Top", "12");
        tracing::WriteIniText(kDialogIniFile, "Coordinates", "Width", "500");
        tracing::WriteIniText(kDialogIniFile, "Coordinates", "Height", "300");
        RECT r{};
        Show({[&] {
            GetWindowRect(Dialog(), r);
            harness.Key(VK_ESCAPE);
        }});
        const bool inside = left == 10;
        // The centre follows from the saved size: on a screen 1024 pixels wide, left would be
        // (1024 - 500) / 2 = 262.
        EXPECT_EQ(r.left, inside ? 10 : (screenW - 500) / 2);
        EXPECT_EQ(r.top, inside ? 12 : (screenH - 300) / 2);
        EXPECT_EQ(r.right - r.left, 500);
    }
}

TEST_F(DetailedDialog, ADialogClosedMaximizedComesBackMaximizedAndOneClosedMinimizedComesBackNormal) {
    // The states are show commands: 3 is SW_SHOWMAXIMIZED and 6 is SW_MINIMIZE.
    for (const char* state : {"3", "6"}) {
        SCOPED_TRACE(state);
        SetUp();
        options.SetDialogFlags(df::kOfferSend | df::kDetailsButton);
        tracing::WriteIniText(kDialogIniFile, "Coordinates", "Left", "10");
        tracing::WriteIniText(kDialogIniFile, "Coordinates", "Top", "12");
        tracing::WriteIniText(kDialogIniFile, "Coordinates", "Width", "500");
        tracing::WriteIniText(kDialogIniFile, "Coordinates", "Height", "300");
        tracing::WriteIniText(kDialogIniFile, "Coordinates", "WindowsState", state);
        WINDOWPLACEMENT wp;
        // The dialog opens compact here; the saved placement is looked at after the switch to
        // detailed mode.
        Show({[&] { ClickItem(kDetDetails); },
              [&] {
                  GetWindowPlacement(Dialog(), wp);
                  harness.Key(VK_ESCAPE);
              }});
        const bool maximized = std::string(state) == "3";
        EXPECT_EQ(wp.showCmd, maximized ? UINT(SW_SHOWMAXIMIZED) : UINT(SW_SHOWNORMAL));
        // The normal rectangle is the saved one either way (20: the check-box strip), and it stays saved.
        EXPECT_EQ(wp.rcNormalPosition, (RECT{10, 12, 510, 12 + 300 + 20}));
        // Closing writes the state the dialog really had, so the 6 read at the start is replaced
        // by 1.
        EXPECT_EQ(Ini("WindowsState"), maximized ? "3" : "1");
        // The saved width is that of the normal rectangle, even when the dialog was closed
        // maximized.
        EXPECT_EQ(Ini("Width"), "500");
    }
}

TEST_F(DetailedDialog, TheListPagesKeepTheirColumnWidthsUnderTheirKeys) {
    options.SetInitialTab(kPageModules);
    // Only this key is set beforehand; the other columns open at their default widths.
    tracing::WriteIniText(kDialogIniFile, "Coordinates", "ColMod1", "120");
    int nameWidth = 0, pathDefault = 0;
    Show({[&] {
        HWND list = GetDlgItem(Page(), kPageControl);
        nameWidth = int(SendMessage(list, LVM_GETCOLUMNWIDTH, 1, 0));
        pathDefault = int(SendMessage(list, LVM_GETCOLUMNWIDTH, 6, 0));
        SendMessage(list, LVM_SETCOLUMNWIDTH, 6, 800);  // Path widened
        harness.Key(VK_ESCAPE);
    }});
    EXPECT_EQ(nameWidth, 120);
    EXPECT_EQ(pathDefault, 712);
    // Path is stored under "ColMod5" and Modified under "ColMod6", as the files written so far have it.
    EXPECT_EQ(Ini("ColMod5"), "800");
    // The Modified column was not touched, yet its width of 80 is written too: closing stores
    // unchanged columns as well.
    EXPECT_EQ(Ini("ColMod6"), "80");
    EXPECT_EQ(Ini("ColMod1"), "120");
    EXPECT_EQ(Ini("Col0"), "");  // the call-stack page was never opened
}

TEST_F(DetailedDialog, AGroupRowOfTheCallStackTogglesOnActivation) {
    options.SetInitialTab(kPageCallStack);
    int before = 0, after = 0;
    Show({[&] {
        HWND list = GetDlgItem(Page(), kPageControl);
        before = int(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
        SetFocus(list);
        // Home moves to the first row, the thread's group row, so that Return acts on it.
        harness.Key(VK_HOME);
        harness.Key(VK_RETURN);  // activates the thread row: no line, so it collapses
    },
    [&] {
        HWND list = GetDlgItem(Page(), kPageControl);
        after = int(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
        harness.Key(VK_ESCAPE);
    }});
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 1);
}

TEST_F(DetailedDialog, TheCallStackListHasAScrollBarAndTheWheelScrollsItWhereverTheFocusIs) {
    options.SetInitialTab(kPageCallStack);
    // Replaces the two rows from SetUp: one group row and 59 lines make 60 rows, numbered 0 to 59,
    // which is the range expected of the scroll bar.
    pages.callStack = {{{}, "Exception Thread: ID=1", true, 3, -1}};
    for (int i = 0; i < 59; ++i) pages.callStack.push_back({{"00401000", "app", "Main", "", "Run", ""}, "", false, 0, 2});
    auto position = [](HWND list, SCROLLINFO& si) {
        // GetScrollInfo fills in the parts named by fMask, so the structure is cleared and the
        // mask set before each query.
        si = SCROLLINFO{};
        si.fMask = SIF_ALL;
        GetScrollInfo(list, SB_VERT, si);
        return si.nPos;
    };
    SCROLLINFO bar{};
    int atStart = -1, fromTabs = -1, fromList = -1, backUp = -1;
    Show({[&] {
        HWND list = GetDlgItem(Page(), kPageControl);
        atStart = position(list, bar);
        SetFocus(Tabs());
        harness.Wheel(Dialog(), -120);  // one notch down: three rows
        // Handles the wheel message within this step, so the position read next already includes
        // it.
        harness.Drain();
        SCROLLINFO si;
        fromTabs = position(list, si);
        SetFocus(list);
        // Two notches of three rows each, on top of the three already scrolled, give position 9.
        harness.Wheel(Dialog(), -240);
        harness.Drain();
        fromList = position(list, si);
        // Ten notches would be 30 rows, far more than the 9 scrolled so far, so the position has
        // to stop at 0.
        harness.Wheel(Dialog(), 1200);  // far up: the top
        harness.Drain();
        backUp = position(list, si);
        harness.Key(VK_ESCAPE);
    }});
    EXPECT_EQ(bar.nMin, 0);
    EXPECT_EQ(bar.nMax, 59);
    EXPECT_GT(bar.nPage, 0u);
    EXPECT_LT(bar.nPage, 60u);
    EXPECT_EQ(atStart, 0);
    EXPECT_EQ(fromTabs, 3);
    EXPECT_EQ(fromList, 9);
    EXPECT_EQ(backUp, 0);
}

TEST_F(DetailedDialog, TheCompactModeWidensWithTheMessageUpTo640Pixels) {
    options.SetDialogFlags(df::kOfferSend | df::kSendChecked | df::kDetailsButton);
    struct Case {
        std::string message;
        int width;
    };
    // A short message is as wide as the check-box captions' line needs (at least 340); a long line stops at
    // 640 in all (the message wraps instead).
    std::vector<int> widths;
    // The width is used just as the trace label; the checks after the loop compare the measured
    // widths. The 0 of the short message is no expected value.
    for (const Case& c : {Case{"x", 0}, Case{std::string(400, 'W'), 640}}) {
        SCOPED_TRACE(c.width);
        SetUp();
        // SetUp has put kOpenDetailed back, so the compact flags must be set again before the
        // dialog is shown.
        options.SetDialogFlags(df::kOfferSend | df::kSendChecked | df::kDetailsButton);
        ctx.errorMessage = c.message;
        RECT r{};
        Show({[&] {
            GetWindowRect(Dialog(), r);
            harness.Key(VK_ESCAPE);
        }});
        widths.push_back(r.right - r.left);
    }
    EXPECT_GE(widths[0], 340);
    EXPECT_LT(widths[0], 640);
    EXPECT_EQ(widths[1], 640);
}

}  // namespace

// The dialog's own painting: the error sign at (8, 8) and, when the options name a support page, its link
// in navy at the right end of the check-box strip; a click on the link (after the pointer came over it)
// opens the page through the desktop's shell and leaves the dialog up.
TEST_F(DetailedDialog, TheSupportLinkIsPaintedAndOpensThePageOnClick) {
    for (const std::string link : {"https://support.example/kelvarin", ""}) {
        SCOPED_TRACE(link);
        SetUp();
        options.SetDialogFlags(df::kOfferSend | df::kSendChecked | df::kCopyChecked);
        options.SetSupportLink(link);
        // The harness keeps its list of opened pages from one case to the next, so the check
        // compares with the count taken before the dialog is shown.
        std::size_t opened = harness.Services().Opened().size();
        // An inverted rectangle: the first navy pixel replaces all four sides through min and max.
        // If none is found, right stays -1, which the case without a link checks.
        RECT navy{10000, 10000, -1, -1};
        gdi::COLORREF sign = 0, beside = 0;
        int clientWidth = 0;
        Show({[&] {
                  HWND dlg = Dialog();
                  const gdi::Surface s = harness.Snapshot(dlg);
                  RECT w;
                  GetWindowRect(dlg, w);
                  POINT origin{0, 0};
                  ClientToScreen(dlg, origin);
                  // The snapshot covers the whole window with its frame, so client coordinates are
                  // shifted by this offset before a pixel is read.
                  const int dx = origin.x - w.left, dy = origin.y - w.top;
                  // One pixel inside the sign's corner at (8, 8); the next sample lies 33 pixels
                  // right of that corner, where the sign's red must have ended.
                  sign = s.Get(dx + 8 + 1, dy + 8 + 1);
                  beside = s.Get(dx + 8 + 33, dy + 8 + 1);
                  for (int y = dy; y < s.Height(); ++y)
                      for (int x = dx; x < s.Width(); ++x)
                          if (s.Get(x, y) == gdi::RGB(0, 0, 128))
                              navy = {std::min(navy.left, x - dx), std::min(navy.top, y - dy),
                                      std::max(navy.right, x - dx + 1), std::max(navy.bottom, y - dy + 1)};
                  RECT c;
                  GetClientRect(dlg, c);
                  clientWidth = c.right;
                  // Where the link's text lies (or would lie): the middle of the strip's right end.
                  const int x = link.empty() ? c.right - 30 : (navy.left + navy.right) / 2;
                  const int y = link.empty() ? c.bottom - 10 : (navy.top + navy.bottom) / 2;
                  harness.Move(dlg, x, y);
                  harness.Click(dlg, x, y);
              },
              [&] { harness.Key(VK_ESCAPE); }});
        EXPECT_EQ(sign, gdi::RGB(204, 0, 0));
        EXPECT_NE(beside, gdi::RGB(204, 0, 0));
        if (link.empty()) {
            EXPECT_EQ(navy.right, -1) << "nothing is painted in the link's colour";
            EXPECT_EQ(harness.Services().Opened().size(), opened);
            continue;
        }
        // The text ends 4 pixels from the client's right edge, one line high.
        EXPECT_LE(navy.right, clientWidth - 4);
        EXPECT_GE(navy.right, clientWidth - 12);
        EXPECT_GT(navy.right - navy.left, 40);
        EXPECT_LE(navy.bottom - navy.top, 13);
        // Asserted and not just expected, because back() on the next line needs an entry in the
        // list.
        ASSERT_EQ(harness.Services().Opened().size(), opened + 1);
        EXPECT_EQ(harness.Services().Opened().back(), link);
        EXPECT_TRUE(ctx.outcome.Cancelled) << "the dialog stayed up until Esc";
    }
}
