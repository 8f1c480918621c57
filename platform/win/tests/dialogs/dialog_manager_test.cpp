// The dialog manager on NullHost with the fixed-metric font engine: dialog units and template geometry
// (expected values worked out by hand from the unit rule and the engine's metrics), the modal and
// modeless machinery, WM_INITDIALOG and the focus, the keyboard rules of IsDialogMessage against small
// test control classes that answer WM_GETDLGCODE as the native ones do, control colours, and a modal
// dialog started from a worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/gui_thread.h"
#include "platform/win/test_support/harness.h"

namespace {

using namespace ui::win;
using ui::test::Harness;

// ---- test controls ---------------------------------------------------------------------------------

std::map<HWND, UINT>* g_checks = nullptr;
// Points at the fixture's vector while a test runs and is null otherwise, so TestEditProc checks
// it before recording. Each entry pairs the edit's control id with the wParam of EM_SETSEL, the
// start of the selection.
std::vector<std::pair<int, WPARAM>>* g_setsel = nullptr;  // control id, start

// A button that answers WM_GETDLGCODE by its type, clicks on BM_CLICK and keeps its check state.
LRESULT TestButtonProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // The type shares the style word with bits such as WS_TABSTOP and WS_GROUP, so it must be
    // masked out before the comparisons below. It is read again for each message and therefore
    // follows the style the window has at that moment.
    DWORD type = DWORD(GetWindowLongPtr(h, GWL_STYLE)) & BS_TYPEMASK;
    switch (msg) {
        case WM_GETDLGCODE:
            // The two push button codes differ so that the dialog code can tell the default button
            // from an ordinary one. In Sample(), OK answers the first and Cancel the second.
            if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            return DLGC_BUTTON;
        case BM_CLICK:
            if (type == BS_AUTORADIOBUTTON && g_checks) {
                // Uncheck the others of the group as an automatic radio button does.
                for (auto& [b, c] : *g_checks)
                    if (GetParent(b) == GetParent(h)) c = 0;
                (*g_checks)[h] = BST_CHECKED;
            } else if (type == BS_AUTOCHECKBOX && g_checks) {
                (*g_checks)[h] ^= 1;
            }
            // The click is reported after the check state has changed, and synchronously, so a
            // parent that asks for the state while handling the command sees the new one. The
            // control id sits in the low word and the notification code in the high word, which is
            // why TestDlgProc reads LOWORD(w).
            SendMessage(GetParent(h), WM_COMMAND, WPARAM(GetDlgCtrlID(h)) | (WPARAM(BN_CLICKED) << 16), LPARAM(h));
            return 0;
        // The lookup goes through count() because operator[] would insert an entry for a button
        // that was merely asked. A button without an entry counts as unchecked.
        case BM_GETCHECK: return g_checks && g_checks->count(h) ? LRESULT((*g_checks)[h]) : 0;
        case BM_SETCHECK:
            if (g_checks) (*g_checks)[h] = UINT(w);
            return 0;
        default: return DefWindowProc(h, msg, w, l);
    }
}
// Answering DLGC_STATIC marks the control as a label, so its mnemonic passes the focus on to the
// control that follows it. MnemonicsFocusOrClick relies on this for "&Name:".
LRESULT TestStaticProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_GETDLGCODE) return DLGC_STATIC;
    return DefWindowProc(h, msg, w, l);
}
// DLGC_WANTCHARS keeps typed letters from being taken as mnemonics, DLGC_WANTARROWS keeps the
// arrow keys in the edit, and DLGC_HASSETSEL makes the dialog code select the text when Tab
// arrives. A multiline edit also claims the remaining keys, among them Enter and Esc.
LRESULT TestEditProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    DWORD style = DWORD(GetWindowLongPtr(h, GWL_STYLE));
    if (msg == WM_GETDLGCODE)
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | ((style & ES_MULTILINE) ? unsigned(DLGC_WANTALLKEYS) : 0u);
    // The message is recorded and then still handed to DefWindowProc. The procedure keeps no
    // selection of its own, so tests judge selecting by this record.
    if (msg == EM_SETSEL && g_setsel) g_setsel->push_back({GetDlgCtrlID(h), w});
    return DefWindowProc(h, msg, w, l);
}

// ---- the dialog procedure --------------------------------------------------------------------------

struct DlgLog {
    // Holds the low word of each WM_COMMAND in order of arrival, whether it came from a button
    // click or from a key that the dialog code turned into a command.
    std::vector<int> commands;
    LPARAM initParam = 0;
    // The wParam of WM_INITDIALOG, which is the handle of the control about to receive the focus.
    WPARAM initFocusCandidate = 0;
    // What the procedure returns from WM_INITDIALOG. Nonzero lets the dialog code set the initial
    // focus, while 0 tells it to leave the focus as it is.
    INT_PTR initAnswer = 1;
    // While true, IDOK and IDCANCEL end the dialog with their id as the result. Tests that send
    // several commands to one dialog set it to false, as the first of them would otherwise close
    // it.
    bool endOnCommand = true;
    // The answer to WM_CTLCOLORDLG. The value 0 means the message was not handled, so the default
    // background applies.
    gdi::HBRUSH dialogBrush = 0;
    // The thread on which WM_INITDIALOG arrived, which the worker thread test compares with its
    // own.
    std::thread::id thread;
    int closes = 0;
};
// Set by the fixture for the length of one test, since a dialog procedure is a plain function and
// cannot carry the fixture with it.
DlgLog* g_dlg = nullptr;

// Records what the dialog code sends and answers from the settings in DlgLog. A return of 0 leaves
// a message to the default dialog handling, so closing, default button and control colour messages
// all get their standard treatment.
INT_PTR TestDlgProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // Without a log there is nowhere to record, so every message is left to the default handling.
    // This covers messages that arrive after TearDown has cleared the pointer.
    if (!g_dlg) return 0;
    switch (msg) {
        case WM_INITDIALOG:
            g_dlg->initParam = l;
            g_dlg->initFocusCandidate = w;
            g_dlg->thread = std::this_thread::get_id();
            return g_dlg->initAnswer;
        case WM_COMMAND:
            g_dlg->commands.push_back(int(LOWORD(w)));
            if (g_dlg->endOnCommand && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) EndDialog(h, INT_PTR(LOWORD(w)));
            return 1;
        case WM_CTLCOLORDLG: return INT_PTR(g_dlg->dialogBrush);
        default: return 0;
    }
}

// Each test gets its own records, and the globals above are pointed at them because the window
// procedures have no other way to reach the fixture.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        g_checks = &checks;
        g_setsel = &setsel;
        g_dlg = &log;
        const std::pair<const char*, WNDPROC> classes[] = {
            {"TestButton", TestButtonProc}, {"TestStatic", TestStaticProc}, {"TestEdit", TestEditProc}};
        for (auto [name, proc] : classes) {
            WNDCLASS c;
            c.lpszClassName = name;
            c.lpfnWndProc = proc;
            // A fatal failure here makes googletest skip the test body, so no test runs with a
            // control class missing.
            ASSERT_TRUE(RegisterClass(c));
        }
    }
    // The harness is destroyed after the records, because members go in reverse order of
    // declaration. Clearing the pointers first means a window procedure called during that time
    // finds null and not a dead object.
    void TearDown() override {
        g_checks = nullptr;
        g_setsel = nullptr;
        g_dlg = nullptr;
    }

    // A dialog of plain controls: a static label, an edit, a radio group of three, a check box, a
    // disabled tab stop, OK (default) and Cancel.
    static DialogTemplate Sample(DWORD extraStyle = 0) {
        DialogTemplate t;
        // WS_VISIBLE is not part of the base style. Modeless tests that need the dialog shown pass
        // it in extraStyle.
        t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | extraStyle;
        t.x = 10;
        t.y = 10;
        t.cx = 200;
        t.cy = 120;
        t.caption = "Sample";
        const DWORD vis = WS_CHILD | WS_VISIBLE;
        // The order matters to the expected values: it is the Tab order, and the label must stand
        // directly before its edit. WS_GROUP opens a group that lasts until the next item carrying
        // it, so 102, 103 and 104 form one group that ends at 105. Of the three radio buttons, 102
        // alone is a tab stop.
        t.items = {
            {100, "TestStatic", "&Name:", 5, 5, 40, 8, vis},
            {101, "TestEdit", "", 50, 5, 100, 12, vis | WS_TABSTOP | WS_GROUP},
            {102, "TestButton", "&Red", 5, 25, 60, 10, vis | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON},
            {103, "TestButton", "&Green", 5, 37, 60, 10, vis | BS_AUTORADIOBUTTON},
            {104, "TestButton", "&Blue", 5, 49, 60, 10, vis | BS_AUTORADIOBUTTON},
            {105, "TestButton", "&Keep", 5, 65, 60, 10, vis | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX},
            {106, "TestButton", "Off", 5, 80, 60, 10, vis | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON},
            {IDOK, "TestButton", "&OK", 90, 100, 50, 14, vis | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON},
            {IDCANCEL, "TestButton", "Cancel", 145, 100, 50, 14, vis | WS_TABSTOP | BS_PUSHBUTTON},
        };
        return t;
    }

    // Declared first, so it is constructed before the other members and outlives them, and it
    // already exists when SetUp registers the classes.
    Harness harness;
    std::map<HWND, UINT> checks;
    std::vector<std::pair<int, WPARAM>> setsel;
    DlgLog log;
};

// ---- dialog units --------------------------------------------------------------------------------

TEST_F(Dialogs, BaseUnitsComeFromTheTemplateFont) {
    // Fixed-metric engine: advance ⌈0.6·em⌉, height ⌈0.8·em⌉ + ⌈0.2·em⌉.
    // 8 pt = 11 px: advance 7, bx = (52·7 + 26) / 52 = 7; by = 9 + 3 = 12.
    // 10 pt = 13 px: advance 8, bx = (52·8 + 26) / 52 = 8; by = 11 + 3 = 14.
    BaseUnits eight = DialogBaseUnitsOf("MS Sans Serif", 8);
    EXPECT_EQ(eight.x, 7);
    EXPECT_EQ(eight.y, 12);
    BaseUnits ten = DialogBaseUnitsOf("MS Sans Serif", 10);
    EXPECT_EQ(ten.x, 8);
    EXPECT_EQ(ten.y, 14);
    // The system-wide units come packed in one value, x in the low word and y in the high word.
    // They match the 8 point font above.
    LONG_PTR u = GetDialogBaseUnits();
    EXPECT_EQ(LOWORD(std::uintptr_t(u)), 7u);
    EXPECT_EQ(HIWORD(std::uintptr_t(u)), 12u);
}

TEST_F(Dialogs, TemplateGeometryInDialogUnits) {
    // The progress window's template: (0, 0, 174, 34), styles 0x90C008C4 / 0x181.
    DialogTemplate t;
    t.style = 0x90C008C4;
    t.exStyle = 0x181;
    t.cx = 174;
    t.cy = 34;
    t.items = {{101, "msctls_progress32", "", 31, 16, 136, 10, 0x50000000, 0x4},
               {100, "TestStatic", "...", 31, 6, 136, 10, 0x50020000, 0x4}};
    HWND dlg = CreateDialogParam(t, 0, TestDlgProc, 0);
    ASSERT_NE(dlg, 0u);
    RECT cr, wr;
    GetClientRect(dlg, cr);
    GetWindowRect(dlg, wr);
    // Client: 174·7/4 = 304.5 → 305, 34·12/8 = 51. Frame 3 (modal frame), tool-window caption 16.
    EXPECT_EQ(cr.Width(), 305);
    EXPECT_EQ(cr.Height(), 51);
    // Width is 305 + 2·3 = 311 and height is 51 + 2·3 + 16 = 73, the client area plus the frame on
    // both sides and the caption once.
    EXPECT_EQ(wr.Width(), 311);
    EXPECT_EQ(wr.Height(), 73);
    // DS_CENTER on the primary work area (0, 0, 1024, 738).
    EXPECT_EQ(wr.left, (1024 - 311) / 2);
    EXPECT_EQ(wr.top, (738 - 73) / 2);
    // Item 101 at (31, 16, 136, 10) → (54, 24) 238 × 15.
    HWND bar = GetDlgItem(dlg, 101);
    ASSERT_NE(bar, 0u);
    RECT br;
    GetWindowRect(bar, br);
    POINT o{0, 0};
    // GetWindowRect answers in screen coordinates, so the client origin is converted to the screen
    // and subtracted to get positions inside the dialog.
    ClientToScreen(dlg, o);
    EXPECT_EQ(br.left - o.x, 54);
    EXPECT_EQ(br.top - o.y, 24);
    EXPECT_EQ(br.Width(), 238);
    EXPECT_EQ(br.Height(), 15);
    // MapDialogRect on the detailed dialog's rectangle (12, 25, 473, 248).
    RECT r{12, 25, 473, 248};
    ASSERT_TRUE(MapDialogRect(dlg, r));
    // Horizontally 12·7/4 = 21 and 473·7/4 = 827.75 → 828; vertically 25·12/8 = 37.5 → 38 and
    // 248·12/8 = 372. Halves round up, as with the client width above.
    EXPECT_EQ(r, (RECT{21, 38, 828, 372}));
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(GetDlgItemText(dlg, 100), "...");
    DestroyWindow(dlg);
}

// ---- modal and modeless ------------------------------------------------------------------------------

TEST_F(Dialogs, ModalDialogRunsItsLoopDisablesOthersAndReturnsTheResult) {
    HWND other = CreateWindowEx(0, "TestStatic", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0);
    ASSERT_NE(other, 0u);
    // The window is made active beforehand so that the check after the dialog has ended can show
    // the activation coming back to it.
    SetActiveWindow(other);
    HWND dlgSeen = 0;
    // The callback is queued before DialogBoxParam because that call does not return until the
    // dialog ends. It therefore runs inside the modal loop, with the dialog as the active window.
    harness.WhenIdle([&] {
        dlgSeen = GetActiveWindow();
        EXPECT_NE(dlgSeen, other);
        EXPECT_FALSE(IsWindowEnabled(other));
        // The first tab stop has the focus and WM_INITDIALOG named it.
        EXPECT_EQ(GetFocus(), GetDlgItem(dlgSeen, 101));
        EXPECT_EQ(HWND(log.initFocusCandidate), GetDlgItem(dlgSeen, 101));
        // Esc becomes the IDCANCEL command, TestDlgProc passes that id to EndDialog, and it comes
        // back as the result of DialogBoxParam.
        harness.Key(VK_ESCAPE);
    });
    INT_PTR r = DialogBoxParam(Sample(), other, TestDlgProc, 4711);
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(log.initParam, 4711);
    EXPECT_EQ(log.commands, std::vector<int>{IDCANCEL});
    EXPECT_FALSE(IsWindow(dlgSeen));
    EXPECT_TRUE(IsWindowEnabled(other));
    EXPECT_EQ(GetActiveWindow(), other);
    DestroyWindow(other);
}

TEST_F(Dialogs, InitDialogAnsweringFalseLeavesTheFocusAlone) {
    log.initAnswer = 0;
    harness.WhenIdle([&] {
        HWND f = GetFocus();
        HWND dlg = GetActiveWindow();
        EXPECT_TRUE(f == dlg || f == 0) << "focus went to a control";
        // The result is an arbitrary value that no command id uses, so getting 77 back shows that
        // it came from this call.
        EndDialog(dlg, 77);
    });
    EXPECT_EQ(DialogBoxParam(Sample(), 0, TestDlgProc, 0), 77);
}

TEST_F(Dialogs, ADialogWhoseControlCannotBeMadeFailsWithMinusOne) {
    DialogTemplate t = Sample();
    // No class of this name is registered. The item stands last, so the failure strikes after the
    // usable controls have had their turn.
    t.items.push_back({200, "NoSuchClass", "", 0, 0, 10, 10, WS_CHILD | WS_VISIBLE});
    std::size_t before = GetTopLevels().size();
    EXPECT_EQ(DialogBoxParam(t, 0, TestDlgProc, 0), -1);
    EXPECT_EQ(CreateDialogParam(t, 0, TestDlgProc, 0), 0u);
    // An unchanged count shows that neither failed attempt left a half-built dialog window behind.
    EXPECT_EQ(GetTopLevels().size(), before);
}

TEST_F(Dialogs, CloseRequestIsTheCancelCommand) {
    // TestDlgProc has no case for a close request, so the IDCANCEL it logs comes from the default
    // dialog handling.
    harness.WhenIdle([&] { harness.CloseRequest(GetActiveWindow()); });
    EXPECT_EQ(DialogBoxParam(Sample(), 0, TestDlgProc, 0), IDCANCEL);
    EXPECT_EQ(log.commands, std::vector<int>{IDCANCEL});
}

TEST_F(Dialogs, ModelessDialogTakesItsKeysThroughIsDialogMessage) {
    log.endOnCommand = false;
    HWND dlg = CreateDialogParam(Sample(WS_VISIBLE), 0, TestDlgProc, 5);
    ASSERT_NE(dlg, 0u);
    EXPECT_EQ(log.initParam, 5);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 101));
    // The application's loop, as the class library runs it for modeless dialogs.
    auto pump = [&] {
        MSG m;
        // IsDialogMessage sees each message first. Whatever it consumes must not be translated and
        // dispatched as well, or the key would act twice.
        while (PeekMessage(m, 0, 0, 0, PM_REMOVE))
            if (!IsDialogMessage(dlg, m)) {
                TranslateMessage(m);
                DispatchMessage(m);
            }
    };
    harness.Key(VK_TAB);
    pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 102));
    harness.Key(VK_RETURN);
    pump();
    // The focus is on a radio button, which is not a push button, so Enter yields the id of the
    // default button.
    EXPECT_EQ(log.commands, std::vector<int>{IDOK});
    // For a modeless dialog EndDialog hides the window without destroying it, so the handle stays
    // valid until the explicit DestroyWindow.
    EXPECT_TRUE(EndDialog(dlg, 3));
    EXPECT_FALSE(IsWindowVisible(dlg));
    EXPECT_TRUE(IsWindow(dlg));
    DestroyWindow(dlg);
    EXPECT_FALSE(IsDialogMessage(dlg, MSG{}));
}

// ---- the keyboard rules --------------------------------------------------------------------------

class DialogKeys : public Dialogs {
protected:
    // Runs the dialog modally; each step runs when the loop goes idle.
    void Run(std::vector<std::function<void(HWND)>> steps, DialogTemplate t = Sample()) {
        // Steps run in the order they were queued. A key sent by one step is handled before the
        // loop is idle again, so its effect is seen in the next step and not in the one that sent
        // it.
        for (auto& s : steps)
            harness.WhenIdle([this, s] { s(GetActiveWindow()); });
        // Queued after all steps, this ends the modal loop. Commands cannot do so here because
        // endOnCommand is turned off before the dialog starts.
        harness.WhenIdle([] { EndDialog(GetActiveWindow(), 0); });
        log.endOnCommand = false;
        DialogBoxParam(t, 0, TestDlgProc, 0);
    }
    static int FocusId() { return GetDlgCtrlID(GetFocus()); }
};

TEST_F(DialogKeys, TabAndShiftTabVisitTheUsableTabStopsInTemplateOrder) {
    std::vector<int> seen;
    auto tab = [&](bool back) {
        // The direction is captured by value because the returned function runs long after this
        // call has returned and its parameter is gone.
        return [&, back](HWND) {
            // The focus is noted before the key is sent, so each entry shows the result of the
            // previous step, and the first one shows the initial focus. Seven keys thus need an
            // eighth step to record where the last one led.
            seen.push_back(FocusId());
            harness.Key(VK_TAB, back ? ui::test::Modifiers{ui::test::ssShift} : ui::test::Modifiers{});
        };
    };
    // 101 → 102 (first of the radio group) → 105 → OK (106 is disabled) → Cancel → wraps to 101; back again.
    Run({tab(false), tab(false), tab(false), tab(false), tab(false), tab(true), tab(true),
         [&](HWND) { seen.push_back(FocusId()); }});
    EXPECT_EQ(seen, (std::vector<int>{101, 102, 105, IDOK, IDCANCEL, 101, IDCANCEL, IDOK}));
    // The edit reached by Tab has its text selected.
    int selects = 0;
    // Each matching entry adds 1. The check asks for at least one, since the edit gets the focus
    // more than once during the run.
    for (auto& [id, start] : setsel) selects += id == 101 && start == 0;
    EXPECT_GE(selects, 1);
}

TEST_F(DialogKeys, ArrowsMoveInsideTheGroupAndCheckAutomaticRadioButtons) {
    std::vector<int> seen;
    std::vector<UINT> checked;
    auto key = [&](int vk) {
        return [&, vk](HWND dlg) {
            // Focus and check state are read before the next key, so they describe what the
            // previous arrow key did.
            seen.push_back(FocusId());
            checked.push_back(IsDlgButtonChecked(dlg, FocusId()));
            harness.Key(vk);
        };
    };
    Run({[&](HWND dlg) {
             SetFocus(GetDlgItem(dlg, 102));
             harness.Key(VK_DOWN);
         },
         key(VK_DOWN), key(VK_DOWN), key(VK_UP),
         [&](HWND dlg) {
             seen.push_back(FocusId());
             checked.push_back(IsDlgButtonChecked(dlg, FocusId()));
             // The edit keeps its arrows.
             SetFocus(GetDlgItem(dlg, 101));
             harness.Key(VK_DOWN);
         },
         [&](HWND) { seen.push_back(FocusId()); }});
    // 102 → 103 → 104 → wraps to 102 → Up back to 104: each newly reached radio button checked.
    EXPECT_EQ(seen, (std::vector<int>{103, 104, 102, 104, 101}));
    EXPECT_EQ(checked, (std::vector<UINT>{BST_CHECKED, BST_CHECKED, BST_CHECKED, BST_CHECKED}));
}

TEST_F(DialogKeys, EnterAndEscBecomeCommands) {
    Run({[&](HWND) { harness.Key(VK_RETURN); },  // focus in the edit: the default button's id
         [&](HWND dlg) {
             SetFocus(GetDlgItem(dlg, IDCANCEL));  // a focused push button gives its own id
             harness.Key(VK_RETURN);
         },
         [&](HWND) { harness.Key(VK_ESCAPE); },
         [&](HWND dlg) {
             // Replaces the default id that the OK button supplied, so the same Enter in the same
             // edit now gives 105 where it gave IDOK in the first step.
             SendMessage(dlg, DM_SETDEFID, 105, 0);
             SetFocus(GetDlgItem(dlg, 101));
             harness.Key(VK_RETURN);
         }});
    EXPECT_EQ(log.commands, (std::vector<int>{IDOK, IDCANCEL, IDCANCEL, 105}));
}

TEST_F(DialogKeys, EnterWithoutDefaultButtonIsIdokAndAControlWantingAllKeysKeepsEnterAndEsc) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
    t.cx = 100;
    t.cy = 60;
    t.items = {{10, "TestEdit", "", 2, 2, 90, 40, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE},
               {11, "TestEdit", "", 2, 44, 90, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP}};
    std::vector<int> focus;
    Run({[&](HWND) {
             // All three keys are sent in one step while the focus is in the multiline edit. Enter
             // and Esc must leave no command behind, and Tab then moves the focus to item 11.
             harness.Key(VK_RETURN);
             harness.Key(VK_ESCAPE);
             harness.Key(VK_TAB);  // without DLGC_WANTTAB, Tab still moves on
         },
         [&](HWND) {
             focus.push_back(FocusId());
             harness.Key(VK_RETURN);
         }},
        t);
    EXPECT_EQ(focus, std::vector<int>{11});
    // The single IDOK comes from Enter in the single-line edit. No item is a default push button,
    // so the dialog code falls back to that id.
    EXPECT_EQ(log.commands, std::vector<int>{IDOK});
}

TEST_F(DialogKeys, MnemonicsFocusOrClick) {
    std::vector<int> seen;
    Run({[&](HWND dlg) {
             SetFocus(GetDlgItem(dlg, 105));  // a button: it does not want characters
             harness.Type("n");               // "&Name:" is a label: the edit after it takes the focus
         },
         [&](HWND) {
             seen.push_back(FocusId());
             // The focus is now in the edit, which wants characters, so a plain letter would go to
             // it as text. Alt makes the key a mnemonic regardless.
             harness.Key('O', {ui::test::ssAlt});  // Alt+O: "&OK" clicks without moving the focus
         },
         [&](HWND dlg) {
             seen.push_back(FocusId());
             SetFocus(GetDlgItem(dlg, IDCANCEL));
             harness.Type("g");  // "&Green": a radio button gets the focus and the click
         },
         [&](HWND dlg) {
             seen.push_back(FocusId());
             seen.push_back(int(IsDlgButtonChecked(dlg, 103)));
             harness.Type("x");  // no mnemonic: nothing happens
         },
         [&](HWND) { seen.push_back(FocusId()); }});
    EXPECT_EQ(seen, (std::vector<int>{101, 101, 103, 1, 103}));
    // The label's mnemonic merely moved the focus and so left no command. The 103 is the
    // WM_COMMAND that TestButtonProc sends when the radio button is clicked.
    EXPECT_EQ(log.commands, (std::vector<int>{IDOK, 103}));
}

TEST_F(DialogKeys, ItemFunctions) {
    Run({[&](HWND dlg) {
        EXPECT_TRUE(SetDlgItemText(dlg, 101, "Привет"));
        EXPECT_EQ(GetDlgItemText(dlg, 101), "Привет");
        EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dlg, 104)), 104);
        EXPECT_EQ(GetDlgItem(dlg, 999), 0u);
        EXPECT_TRUE(CheckDlgButton(dlg, 105, BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(dlg, 105), UINT(BST_CHECKED));
        EXPECT_EQ(SendDlgItemMessage(dlg, 105, BM_GETCHECK, 0, 0), BST_CHECKED);
        // With no starting control the search begins at the ends: forward gives the first usable
        // tab stop, backward the last.
        EXPECT_EQ(GetNextDlgTabItem(dlg, 0, false), GetDlgItem(dlg, 101));
        EXPECT_EQ(GetNextDlgTabItem(dlg, 0, true), GetDlgItem(dlg, IDCANCEL));
        // The search wraps within the group, so after 104 comes 102 and before 102 comes 104. Item
        // 105 is not reached because its WS_GROUP opens another group.
        EXPECT_EQ(GetNextDlgGroupItem(dlg, GetDlgItem(dlg, 104), false), GetDlgItem(dlg, 102));
        EXPECT_EQ(GetNextDlgGroupItem(dlg, GetDlgItem(dlg, 102), true), GetDlgItem(dlg, 104));
        // The reply carries the id in its low word and a flag in the high word, so the low word is
        // taken before comparing.
        EXPECT_EQ(LOWORD(std::uintptr_t(SendMessage(dlg, DM_GETDEFID, 0, 0))), unsigned(IDOK));
    }});
}

// ---- colours -----------------------------------------------------------------------------------------

TEST_F(Dialogs, ABrushAnsweredToCtlColorDlgFillsTheBackground) {
    gdi::HBRUSH red = gdi::CreateSolidBrush(gdi::RGB(200, 0, 0));
    HWND plain = CreateDialogParam(Sample(WS_VISIBLE), 0, TestDlgProc, 0);
    // Lets the pending paint finish before a pixel is read.
    harness.Drain();
    // Column 2 lies to the left of every control, as the leftmost ones start 5 dialog units in, so
    // the pixel belongs to the dialog's own background.
    EXPECT_EQ(harness.Pixel(plain, 2, 150), gdi::GetSysColor(gdi::COLOR_BTNFACE));
    DestroyWindow(plain);
    // Set before the dialog is created, so that its first painting already asks for this brush.
    log.dialogBrush = red;
    HWND dlg = CreateDialogParam(Sample(WS_VISIBLE), 0, TestDlgProc, 0);
    harness.Drain();
    EXPECT_EQ(harness.Pixel(dlg, 2, 150), gdi::RGB(200, 0, 0));
    // The default answers for controls: face colours for statics and buttons, window colours for edits.
    HDC dc = GetDC(dlg);
    log.dialogBrush = 0;
    // TestDlgProc answers 0 to the control colour messages, so the brush returned here is the
    // default one for the kind of control.
    EXPECT_EQ(gdi::HBRUSH(SendMessage(dlg, WM_CTLCOLORSTATIC, dc, LPARAM(GetDlgItem(dlg, 100)))),
              gdi::GetSysColorBrush(gdi::COLOR_BTNFACE));
    EXPECT_EQ(gdi::HBRUSH(SendMessage(dlg, WM_CTLCOLOREDIT, dc, LPARAM(GetDlgItem(dlg, 101)))),
              gdi::GetSysColorBrush(gdi::COLOR_WINDOW));
    // Besides returning a brush, the default answer sets the background colour of the device
    // context, which text drawn in the edit would use.
    EXPECT_EQ(gdi::GetBkColor(dc), gdi::GetSysColor(gdi::COLOR_WINDOW));
    ReleaseDC(dlg, dc);
    DestroyWindow(dlg);
    // The test owns the brush and frees it after the dialog that paints with it has been
    // destroyed.
    gdi::DeleteObject(red);
}

// ---- threads ---------------------------------------------------------------------------------------

TEST_F(Dialogs, ADialogStartedFromAWorkerRunsModallyOnTheGuiThread) {
    // Atomic because this thread polls it while the worker writes it. The plain result and status
    // are read after join(), which makes the worker's writes visible.
    std::atomic<bool> finished{false};
    INT_PTR result = 0;
    ui::GuiThread::Result status;
    harness.WhenIdle([&] { harness.Key(VK_RETURN); });
    std::thread worker([&] {
        status = ui::GuiThread::Invoke([&] { result = DialogBoxParam(Sample(), 0, TestDlgProc, 9); }, 5000);
        finished = true;
    });
    // The GUI thread serves calls, as the tracing library's waiting loop does.
    for (int i = 0; i < 5000 && !finished; ++i) {
        ui::GuiThread::ServiceCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_EQ(status.status, ui::GuiThread::Status::Done);
    EXPECT_EQ(result, IDOK);
    // WM_INITDIALOG arrived on the thread running this test, although the worker asked for the
    // dialog.
    EXPECT_EQ(log.thread, std::this_thread::get_id());
    EXPECT_EQ(log.initParam, 9);
}

}  // namespace
