// The detailed report dialog (see detailed_dialog.h). Its procedure and the page procedures are plain
// functions driven by the dialog manager; their state lives in one file-local record because only one
// library dialog is open at a time.
#include "reporting/dialogs/detailed_dialog.h"

#include <algorithm>
#include <memory>

#include "platform/base/services.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/window_services.h"
#include "platform/win/messages.h"
#include "reporting/dialogs/dialog_frame.h"
#include "reporting/dialogs/rtf_panes.h"
#include "reporting/dialogs/tree_list_view.h"
#include "tracing/util/files.h"

namespace reporting::dialogs {

using namespace ui::win;
using tracing::TTelvanModuleOptions;
namespace df = tracing::dialog_flags;
namespace lf = tracing::log_flags;

namespace {

// The window rectangle, the window state and the column widths of the three list pages share this
// one section, so their key names must differ from each other.
constexpr const char* kSection = "Coordinates";

// A missing or empty value gives the fallback, and so does text that std::stoi rejects or a number
// too large for an int. Text after leading digits is ignored: "120px" reads as 120.
int ReadIniInt(const char* key, int fallback) {
    const std::string v = tracing::ReadIniText(kDialogIniFile, kSection, key, "");
    try {
        return v.empty() ? fallback : std::stoi(v);
    } catch (...) {
        return fallback;
    }
}
void WriteIniInt(const char* key, int value) {
    tracing::WriteIniText(kDialogIniFile, kSection, key, std::to_string(value));
}

// The whole screen from 0,0, not the part that a task bar leaves free. Centring and the off-screen
// test both measure against this rectangle.
RECT WorkArea() {
    return RECT{0, 0, gdi::GetSystemMetrics(gdi::SM_CXSCREEN), gdi::GetSystemMetrics(gdi::SM_CYSCREEN)};
}

// ShowDetailedDialog sets this record to its defaults before the dialog opens and again after it
// closes. ctx and pages are borrowed from its caller and are null at any other time, so the
// helpers below may run only while the dialog is open.
struct Detailed {
    TExceptionDialogContext* ctx = nullptr;
    const TDetailedPages* pages = nullptr;
    HWND dlg = 0;
    HWND page = 0;
    // PageProc reads the page number from here, so it has to be right both while a page is created
    // and while it is destroyed.
    int pageIndex = -1;
    // Exists only while a list page is shown. The wheel, paint and row-click code take null to
    // mean that the current page has no list.
    std::unique_ptr<TListViewItems> list;
    // Size and move messages are ignored until InitDetailedDialog sets this, because they arrive
    // while fonts, page and strip are not ready.
    bool initialised = false;
    bool detailed = false;
    bool sendOffered = false, screenshotOffered = false, clipboardOffered = false, linkShown = false;
    // Pixels at the bottom for the check boxes and the support link: 0, 20 for one row or 34 for
    // two.
    int strip = 0;
    // The height excludes the strip when ReadDialogCoordinates has just filled it, but includes
    // the strip once Layout has measured the window. windowsState is 1 for normal, 3 for maximized
    // and 6 for minimized.
    int left = 0, top = 0, width = 0, height = 0, windowsState = 1;
    gdi::HFONT dialogFont = 0, fixedFont = 0, linkFont = 0;
    gdi::HBRUSH faceBrush = 0;
    RECT link{};  // the support link's rectangle in client coordinates
    bool linkHot = false;
} g_det;

const TTelvanModuleOptions& Options() { return *g_det.ctx->options; }
// The dialog flags of the options (the dialog returns its send and screenshot choices in ctx.dialogFlags).
std::uint16_t DialogFlags() { return Options().DialogFlags(); }
std::string Text(tracing::TCustomText index) { return Options().GetCustomText(index); }

// An ampersand in a caption marks the access key and is not drawn, so it must not count when the
// caption's width is measured.
std::string WithoutAmpersands(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
    return s;
}

// ---- coordinates ----------------------------------------------------------------------------------

void ReadDialogCoordinates() {
    const RECT a = WorkArea();
    // Width and height are read first because the default position centres that size. On a 1024 ×
    // 768 screen with a strip of 34 the defaults give left (1024 - 745) / 2 = 139 and top (768 -
    // 468 - 34) / 2 = 133.
    g_det.width = ReadIniInt("Width", 745);
    g_det.height = ReadIniInt("Height", 468);
    g_det.left = ReadIniInt("Left", a.left + (a.right - a.left - g_det.width) / 2);
    g_det.top = ReadIniInt("Top", a.top + (a.bottom - a.top - g_det.height - g_det.strip) / 2);
    g_det.windowsState = ReadIniInt("WindowsState", 1);
    // A stored rectangle that sticks out on any side, for instance after a change to a smaller
    // screen, is centred again with its size kept. With left 600 and width 745 on a screen 1024
    // wide the right edge would be 1345, so left becomes 139.
    if (g_det.top < a.top || g_det.top + g_det.height > a.bottom || g_det.left < a.left ||
        g_det.left + g_det.width > a.right) {
        g_det.left = a.left + (a.right - a.left - g_det.width) / 2;
        g_det.top = a.top + (a.bottom - a.top - g_det.height) / 2;
    }
}

void SaveDialogCoordinates() {
    // A width of 0 means that the coordinates were not read in this run; writing them would
    // overwrite the stored rectangle with zeros.
    if (g_det.width == 0) return;
    // The rectangle is written only in the normal state, so closing the dialog maximized or
    // minimized leaves the last normal one in the file.
    if (g_det.windowsState == 1) {
        WriteIniInt("Width", g_det.width);
        // The strip is taken off because its height depends on what the next report offers;
        // SetDetailedMode adds the current one back on opening.
        WriteIniInt("Height", g_det.height - g_det.strip);
        WriteIniInt("Left", g_det.left);
        WriteIniInt("Top", g_det.top);
    }
    WriteIniInt("WindowsState", g_det.windowsState);
}

// ---- pages ----------------------------------------------------------------------------------------

void FitPageToTab() {
    if (!g_det.page) return;
    HWND tabs = GetDlgItem(g_det.dlg, kDetTabs);
    RECT r;
    GetClientRect(tabs, r);
    // With a WPARAM of 0 the tab control turns its window rectangle into the display area below
    // the tabs. The page is a child of the tab control, so the result can be used for MoveWindow
    // as it stands.
    SendMessage(tabs, TCM_ADJUSTRECT, 0, LPARAM(&r));
    // Left and top move outwards while right and bottom stay, so the page grows by 3 pixels in
    // width and 1 in height over the tab's inner border.
    r.left -= 3;
    r.top -= 1;
    MoveWindow(g_det.page, r.left, r.top, r.right - r.left, r.bottom - r.top);
    // The control starts at y 20, below the heading, and keeps 5 pixels free on the right and 4 at
    // the bottom.
    MoveWindow(GetDlgItem(g_det.page, kPageControl), 3, 20, r.right - r.left - 8, r.bottom - r.top - 24);
}

// Besides giving the rows, this is the test for the kind of page: null stands for a page with a
// rich edit control instead of a list.
const std::vector<TDetailedListRow>* RowsOf(int page) {
    switch (page) {
        case kPageCallStack: return &g_det.pages->callStack;
        case kPageModules: return &g_det.pages->modules;
        case kPageProcesses: return &g_det.pages->processes;
        default: return nullptr;
    }
}

void InitListPage(HWND page, int index) {
    HWND list = GetDlgItem(page, kPageControl);
    // Replaces the row store of an earlier list page. PageProc calls this only for pages where
    // RowsOf is not null, which the loop over the rows relies on.
    g_det.list = std::make_unique<TListViewItems>(list);
    const auto& columns = ListColumns(index);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // The column record points into this string, so it must live until the insert message has
        // returned.
        std::string caption = Text(columns[i].textIndex);
        LVCOLUMN c;
        c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        c.fmt = columns[i].right ? LVCFMT_RIGHT : LVCFMT_LEFT;
        // The width the user last left under this key wins over the built-in one; SaveColumnWidths
        // writes the same keys.
        c.cx = ReadIniInt(columns[i].key, columns[i].width);
        c.pszText = caption.data();
        c.iSubItem = int(i);
        SendMessage(list, LVM_INSERTCOLUMNA, WPARAM(i), LPARAM(&c));
    }
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (const auto& row : *RowsOf(index))
        g_det.list->AddRow(row.cells, row.caption, row.isGroup, row.colourCode, row.imageIndex);
}

// Writes every column's width to its key.
void SaveColumnWidths(HWND page, int index) {
    // Needs the list control and its columns to exist still, which is why PageProc calls it on
    // WM_DESTROY and not later.
    HWND list = GetDlgItem(page, kPageControl);
    const auto& columns = ListColumns(index);
    for (std::size_t i = 0; i < columns.size(); ++i)
        WriteIniInt(columns[i].key, int(SendMessage(list, LVM_GETCOLUMNWIDTH, WPARAM(i), 0)));
}

// The row toggles when it is a group row; a call-stack row with a line hands its position on.
void ActivateCallStackRow(HWND list, int item, POINT p, bool onlyOnSign) {
    // A click below the last row or beside the rows comes with item -1.
    if (item < 0 || !g_det.list) return;
    char line[257] = {};
    LVITEM it;
    // Subitem 5 is the line column of the call stack in ListColumns; if the columns there change
    // their order, this index must follow. The buffer starts zeroed, so a row without text reads
    // as an empty line.
    it.iSubItem = 5;
    it.pszText = line;
    it.cchTextMax = sizeof(line);
    SendMessage(list, LVM_GETITEMTEXTA, WPARAM(item), LPARAM(&it));
    // A click is passed on whatever the row holds, with onlyOnSign telling ToggleRow to react on
    // the sign alone. An activation toggles the row only when its line column is empty.
    if (onlyOnSign || line[0] == 0) g_det.list->ToggleRow(item, p, onlyOnSign);
}

// With the own look the dialog and its pages answer their colour messages with the dialog's brush, and
// statics draw black on it with no background of their own.
INT_PTR OwnLookColour(UINT msg, WPARAM w) {
    // 0 leaves the colours to the default handling. That is also the answer while the brush does
    // not exist, before InitDetailedDialog has created it or after WM_DESTROY has deleted it.
    if (!OwnLook(DialogFlags()) || !g_det.faceBrush) return 0;
    if (msg == WM_CTLCOLORSTATIC) {
        gdi::SetBkMode(HDC(w), gdi::TRANSPARENT);
        gdi::SetTextColor(HDC(w), gdi::RGB(0, 0, 0));
    }
    return INT_PTR(g_det.faceBrush);
}

// The wheel goes to the window with the focus and from a control that does not take it up to its parents:
// on a list page it scrolls the list wherever the focus is (the tabs, a button), as the user expects of the
// list under the pointer.
bool WheelToList(WPARAM w, LPARAM l) {
    // False tells the caller that the message was not used, as on a text page, where no list
    // exists.
    if (!g_det.list) return false;
    const HWND list = g_det.list->ListView();
    if (!IsWindow(list) || !IsWindowVisible(list)) return false;
    SendMessage(list, WM_MOUSEWHEEL, w, l);
    return true;
}

// Serves the six kinds of page; the page number in g_det decides which controls are filled and
// what is saved at the end. Input messages restart the auto-close count, so the dialog does not
// close under a user who is working in a page.
INT_PTR PageProc(HWND page, UINT msg, WPARAM w, LPARAM l) {
    const int index = g_det.pageIndex;
    switch (msg) {
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC: return OwnLookColour(msg, w);
        case WM_INITDIALOG: {
            // Indexed by the page number, so the order must match the page constants: general,
            // call stack, modules, processes, assembler, CPU.
            static const tracing::TCustomText headings[] = {tracing::ctGeneralHeader,   tracing::ctCallStackHeader,
                                                            tracing::ctModulesHeader,   tracing::ctProcessesHeader,
                                                            tracing::ctAssemblerHeader, tracing::ctCpuHeader};
            SendDlgItemMessage(page, kPageHeading, WM_SETFONT, WPARAM(g_det.dialogFont), 0);
            SetDlgItemText(page, kPageHeading, Text(headings[index]));
            if (RowsOf(index)) {
                InitListPage(page, index);
            } else {
                HWND edit = GetDlgItem(page, kPageControl);
                SendMessage(edit, WM_SETFONT, WPARAM(g_det.fixedFont), 0);
                const TRtfFont font{};
                const auto& p = *g_det.pages;
                // The choice ends in the CPU text for whatever is neither general nor assembler; a
                // new text page needs its own branch here.
                std::string rtf = index == kPageGeneral     ? BuildGeneralRtf(p.generalText, font)
                                  : index == kPageAssembler ? BuildAssemblerRtf(p.assemblerText, font)
                                                            : BuildCpuRtf(p.cpuText, font,
                                                                          MeasureStackRuleWidth(edit, g_det.fixedFont));
                LoadRtfIntoRichEdit(edit, rtf);
                SetRichEditBackground(edit, long(gdi::RGB(255, 255, 255)));
            }
            return 1;
        }
        case WM_NOTIFY: {
            RestartAutoCloseCount();
            const auto* hdr = reinterpret_cast<const NMHDR*>(l);
            // The control and page are checked before the header is read as an NMITEMACTIVATE,
            // because other notifications carry a different structure.
            if (index == kPageCallStack && hdr && int(hdr->idFrom) == kPageControl) {
                const auto* act = reinterpret_cast<const NMITEMACTIVATE*>(l);
                // A single click toggles a group only on its sign, so a row can be selected
                // without folding it. The activation, by double click or Enter, works on the whole
                // row.
                if (int(hdr->code) == NM_CLICK) ActivateCallStackRow(hdr->hwndFrom, act->iItem, act->ptAction, true);
                if (int(hdr->code) == LVN_ITEMACTIVATE)
                    ActivateCallStackRow(hdr->hwndFrom, act->iItem, act->ptAction, false);
            }
            return 0;
        }
        case WM_DRAWITEM:
            // The lists are created with LVS_OWNERDRAWFIXED, so their rows appear only if this
            // message is passed to the row store.
            if (g_det.list) return g_det.list->PaintRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(l)) ? 1 : 0;
            return 0;
        case WM_MOUSEWHEEL:
            RestartAutoCloseCount();
            return WheelToList(w, l) ? 1 : 0;
        case WM_COMMAND:
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: RestartAutoCloseCount(); return 0;
        case WM_DESTROY:
            // The widths are read while the list and this page's number are still in place; the
            // row store goes afterwards.
            if (RowsOf(index)) {
                SaveColumnWidths(page, index);
                g_det.list.reset();
            }
            return 0;
        default: return 0;
    }
}

void DestroyPage() {
    // DestroyWindow sends WM_DESTROY to PageProc before it returns, so the column widths are saved
    // inside this call. Calling it again without a page does nothing.
    if (g_det.page) DestroyWindow(g_det.page);
    g_det.page = 0;
}

// A negative index names a page; otherwise it is a tab.
void ActivatePage(int index) {
    RestartAutoCloseCount();
    // Page 0 cannot be told from tab 0 by its sign, but PageOfTab maps tab 0 to page 0, so both
    // give the general page. -4 names the assembler page even where it sits on tab 2.
    const int page = index < 0 ? -index : PageOfTab(index, Options().LogFlags());
    // The old page goes before pageIndex changes: its WM_DESTROY handler uses the number to pick
    // the keys for the column widths, and the new one would store them under another page's keys.
    DestroyPage();
    // Set before the page is created, because PageProc needs the number already in WM_INITDIALOG.
    g_det.pageIndex = page;
    g_det.page = CreateDialogParam(DetailedPageTemplate(page), GetDlgItem(g_det.dlg, kDetTabs), PageProc, 0);
    if (g_det.page) ShowWindow(g_det.page, SW_SHOW);
    FitPageToTab();
}

// ---- modes and layout -----------------------------------------------------------------------------

int ButtonWidth() {
    // One width serves all the buttons: at least 75 pixels, or the widest of these captions with
    // the width of an "O" as margin. Terminate and restart are both measured, although the same
    // button shows one or the other.
    int b = 75;
    for (tracing::TCustomText t : {tracing::ctOkButton, tracing::ctTerminateButton, tracing::ctRestartButton,
                                   tracing::ctDetailsButton, tracing::ctCustomButton})
        b = std::max(b, MeasureTextWidth(g_det.dlg, g_det.dialogFont, WithoutAmpersands(Text(t)) + "O"));
    return b;
}

void SetDetailedMode(bool detailed) {
    HWND dlg = g_det.dlg;
    // Records the mode outside g_det, which is cleared when the dialog closes.
    DetailedModeFlag() = detailed;
    // A maximized window has to return to its normal state before it loses the maximize box and
    // gets the compact size.
    if (!detailed) ShowWindow(dlg, SW_SHOWNORMAL);
    // The template's buttons are flat; they keep that only with the own look.
    if (!OwnLook(DialogFlags()))
        for (int id : {kDetOk, kDetTerminate, kDetDetails, kDetCustom, kDetSend, kDetScreenshot, kDetCopy}) {
            HWND item = GetDlgItem(dlg, id);
            SetWindowLongPtr(item, GWL_STYLE, GetWindowLongPtr(item, GWL_STYLE) & ~LONG_PTR(BS_FLAT));
        }
    LONG_PTR style = GetWindowLongPtr(dlg, GWL_STYLE);
    // A sizable frame and a maximize box belong to the detailed mode only. The system menu comes
    // with them unless the own look is on.
    const LONG_PTR bits = WS_THICKFRAME | WS_MAXIMIZEBOX | ((DialogFlags() & df::kOwnLook) ? LONG_PTR(0) : LONG_PTR(WS_SYSMENU));
    SetWindowLongPtr(dlg, GWL_STYLE, detailed ? (style | bits) : (style & ~bits));
    if (detailed) {
        SetDlgItemText(dlg, kDetDetails, "<< " + Text(tracing::ctDetailsButton));
        // The message line holds a general text here and the exception's own message in the
        // compact mode.
        SetDlgItemText(dlg, kDetMessage, Text(tracing::ctErrorMessage));
        // When the user switches modes, the button handler has saved or kept the last detailed
        // rectangle in the file, so reading it here brings the window back to its former place.
        ReadDialogCoordinates();
        ShowWindow(GetDlgItem(dlg, kDetTabs), SW_SHOWNA);
        // A dialog closed maximized comes back maximized over the saved normal rectangle. One closed minimized
        // comes back normal: an error dialog that opens as an icon is easily missed.
        if (g_det.windowsState == 3) {
            WINDOWPLACEMENT wp;
            // Fills in the fields that are not set below, so that SetWindowPlacement does not get
            // undefined values for them.
            GetWindowPlacement(dlg, wp);
            wp.showCmd = SW_SHOWMAXIMIZED;
            wp.rcNormalPosition = {g_det.left, g_det.top, g_det.left + g_det.width,
                                   g_det.top + g_det.height + g_det.strip};
            SetWindowPlacement(dlg, wp);
            return;
        }
        SetWindowPos(dlg, 0, g_det.left, g_det.top, g_det.width, g_det.height + g_det.strip, SWP_NOZORDER);
        return;
    }
    SetDlgItemText(dlg, kDetDetails, Text(tracing::ctDetailsButton) + " >>");
    const std::string message = g_det.ctx->errorMessage;
    SetDlgItemText(dlg, kDetMessage, message);
    // What the window needs beside the text: both side frames, the 48 pixels left of the message
    // and 10 more. With frames of 4 pixels that is 66, and the text may be 640 - 66 = 574 wide.
    const int overhead = 2 * gdi::GetSystemMetrics(gdi::SM_CXFRAME) + 58;
    const int limit = 640 - overhead;
    int widest = 0, height = 0;
    std::vector<std::string> lines;
    std::string line;
    // Runs one step past the end so that the last line is stored without a closing line break. An
    // empty message gives one line holding a space.
    for (std::size_t i = 0; i <= message.size(); ++i) {
        if (i == message.size() || message[i] == '\n') {
            // Splitting at '\n' leaves the '\r' of a Windows line break at the end of the line,
            // where it would be measured as text.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line.empty() ? " " : line);
            line.clear();
        } else {
            line += message[i];
        }
    }
    // The two check box captions are measured like a line of the message, so the window is wide
    // enough for them side by side. They also add one line to the height.
    lines.push_back(Text(tracing::ctSendCheckBox) + "    " + Text(tracing::ctCopyCheckBox));
    HDC dc = GetDC(dlg);
    auto old = gdi::SelectObject(dc, g_det.dialogFont);
    gdi::TEXTMETRIC tm;
    gdi::GetTextMetrics(dc, tm);
    for (const auto& l : lines) {
        gdi::SIZE size;
        gdi::GetTextExtentPoint32(dc, l, size);
        if (size.cx > widest) {
            widest = size.cx + 16;
            // A line that is too wide is counted with the extra lines it will wrap into. With a
            // limit of 574, a line of 1200 pixels gives 1216, and (1216 - 574) / 574 + 1 = 2 more
            // lines besides its own. The width then stays at the limit.
            if (limit < widest) {
                height += ((widest - limit) / limit + 1) * tm.tmHeight;
                widest = limit;
            }
        }
        height += tm.tmHeight;
    }
    gdi::SelectObject(dc, old);
    ReleaseDC(dlg, dc);
    // Short messages still get a window 340 pixels wide, so that the buttons have room.
    const int windowWidth = std::max(widest + overhead, 340);
    MoveWindow(GetDlgItem(dlg, kDetMessage), 48, 8, windowWidth - overhead, height);
    // The fixed 86 pixels already cover a message up to 39 pixels high; only the rest is added. A
    // message of 60 pixels makes the window 21 higher.
    const int windowHeight = (height > 39 ? height - 39 : 0) + 2 * gdi::GetSystemMetrics(gdi::SM_CYFRAME) +
                             gdi::GetSystemMetrics(gdi::SM_CYCAPTION) + 86;
    const RECT a = WorkArea();
    ShowWindow(GetDlgItem(dlg, kDetTabs), SW_HIDE);
    SetWindowPos(dlg, 0, a.left + (a.right - a.left - windowWidth) / 2,
                 a.top + (a.bottom - a.top - windowHeight) / 2, windowWidth, windowHeight + g_det.strip, SWP_NOZORDER);
}

void Layout(int w, int h, UINT kind) {
    HWND dlg = g_det.dlg;
    const auto& o = Options();
    const int strip = g_det.strip;
    // The tabs end at h - 38 - strip, 6 pixels above the button row, which starts at h - 32 -
    // strip.
    MoveWindow(GetDlgItem(dlg, kDetTabs), 4, 52, w - 8, h - 90 - strip, false);
    // In the compact mode SetDetailedMode has sized the message to its text, and that size must
    // stay.
    if (g_det.detailed) MoveWindow(GetDlgItem(dlg, kDetMessage), 48, 8, w - 56, 42);
    const int b = ButtonWidth();
    const int y = h - strip - 32;
    int okX = (w - b) / 2;
    // The count must be passed, not just reached: with a setting of 2 the button appears from the
    // third exception on.
    const bool terminateShown =
        o.TerminateButtonMode() != 0 && o.TerminateButtonAfter() < g_det.ctx->exceptionsProcessed;
    MoveWindow(GetDlgItem(dlg, kDetTerminate), 5, y, b, 25);
    ShowWindow(GetDlgItem(dlg, kDetTerminate), terminateShown ? SW_SHOW : SW_HIDE);
    // The custom button takes the left place when the terminate button is hidden. With buttons of
    // 75 pixels it stands at 88 or at 5.
    const int x = terminateShown ? b + 13 : 5;
    const bool customShown = (DialogFlags() & df::kCustomButton) != 0;
    // OK is centred unless the custom button would touch it. With w 300 and b 75 the centre is
    // 112; a custom button at 88 ends at 163, so OK moves to 171.
    if (customShown && x + b >= okX) okX = x + b + 8;
    MoveWindow(GetDlgItem(dlg, kDetCustom), x, y, b, 25);
    MoveWindow(GetDlgItem(dlg, kDetOk), okX, y, b, 25);
    ShowWindow(GetDlgItem(dlg, kDetFrame), SW_HIDE);
    const int half = (w - 8) / 2;
    MoveWindow(GetDlgItem(dlg, kDetSend), 4, y + 34, half, 16);
    SetDlgItemText(dlg, kDetSend, Text(tracing::ctSendCheckBox));
    MoveWindow(GetDlgItem(dlg, kDetCopy), w - half - 4, y + 34, half, 16);
    SetDlgItemText(dlg, kDetCopy, Text(tracing::ctCopyCheckBox));
    MoveWindow(GetDlgItem(dlg, kDetScreenshot), 23, y + 50, w / 2, 16);
    SetDlgItemText(dlg, kDetScreenshot, Text(tracing::ctScreenshotCheckBox));
    {
        HDC dc = GetDC(dlg);
        auto old = gdi::SelectObject(dc, g_det.linkFont);
        gdi::SIZE size;
        gdi::GetTextExtentPoint32(dc, Text(tracing::ctSupportLink), size);
        gdi::SelectObject(dc, old);
        ReleaseDC(dlg, dc);
        // The link shares the first row with the send box, or drops to the second when the copy
        // box takes the right half of the first.
        const int linkTop = g_det.clipboardOffered ? y + 34 + 16 : y + 34;
        g_det.link = {w - size.cx - 4, linkTop, w - 4, linkTop + 13};
        // The rectangle may have moved away from the pointer; the next mouse move decides again,
        // so a click cannot use the old place.
        g_det.linkHot = false;
    }
    MoveWindow(GetDlgItem(dlg, kDetDetails), w - b - 5, y, b, 25);
    // After a first showing the dialog opens in detailed mode and has no way back to the compact
    // one.
    const bool detailsShown = (DialogFlags() & df::kDetailsButton) && !g_det.ctx->outcome.DialogShownOnce;
    ShowWindow(GetDlgItem(dlg, kDetDetails), detailsShown ? SW_SHOW : SW_HIDE);
    if (kind == SIZE_MAXIMIZED) {
        g_det.windowsState = 3;
    } else if (kind == SIZE_MINIMIZED) {
        g_det.windowsState = 6;
    } else if (g_det.detailed) {
        g_det.windowsState = 1;
        RECT r;
        GetWindowRect(dlg, r);
        g_det.width = r.right - r.left;
        g_det.height = r.bottom - r.top;
    }
    // Comes last because the page takes its size from the tab control moved above.
    FitPageToTab();
}

void InitDetailedDialog(HWND dlg) {
    const auto& o = Options();
    auto& out = g_det.ctx->outcome;
    g_det.dlg = dlg;
    // The small caption of the template with the own look, whose frame the dialog paints and the host
    // shows as it is; the normal caption and the window manager's frame without it.
    PrepareCaption(dlg, DialogFlags(), OwnLook(DialogFlags()));
    if (OwnLook(DialogFlags())) SetHostFrame(dlg, HostFrame::Drawn);
    // Sending needs a mail or web route, a report that is not a duplicate and the flag that offers
    // it.
    g_det.sendOffered = (o.MailMode() != tracing::mmNone || o.WebMode() != tracing::wmNone) && !g_det.ctx->duplicate &&
                        (DialogFlags() & df::kOfferSend) != 0;
    // A screenshot travels with the report, so it is not offered where sending is not.
    g_det.screenshotOffered = (o.SendFlags() & tracing::send_flags::kScreenshot) && g_det.sendOffered &&
                              (DialogFlags() & df::kOfferScreenshot);
    g_det.clipboardOffered = (DialogFlags() & df::kCopyChecked) != 0;
    g_det.linkShown = o.SupportLink().find_first_not_of(" \t\r\n") != std::string::npos;
    // Both start as true and are combined with the check boxes in FinishDetailedDialog; a cancel
    // sets them to false beforehand and so overrides the ticks.
    out.CopyToClipboard = true;
    out.SendReport = true;
    // The left half can hold send above screenshot and the right half copy above the link. Two
    // entries in one half need both rows, as with send and screenshot; send with copy fits into
    // one.
    if (!g_det.sendOffered && !g_det.screenshotOffered && !g_det.clipboardOffered && !g_det.linkShown)
        g_det.strip = 0;
    else if ((g_det.sendOffered && g_det.screenshotOffered) || (g_det.clipboardOffered && g_det.linkShown))
        g_det.strip = 34;
    else
        g_det.strip = 20;
    g_det.detailed = out.DialogShownOnce || (DialogFlags() & df::kOpenDetailed);
    g_det.dialogFont = GetDialogFont(dlg);
    gdi::LOGFONT fixed;
    // Eight points at 96 dots per inch, rounded: (768 + 36) / 72 = 11. The negative sign asks for
    // the character height rather than the cell height.
    fixed.lfHeight = -(8 * 96 + 36) / 72;
    fixed.lfFaceName = "Lucida Console";
    fixed.lfPitchAndFamily = gdi::FIXED_PITCH | gdi::FF_MODERN;
    g_det.fixedFont = gdi::CreateFontIndirect(fixed);
    gdi::LOGFONT link;
    gdi::GetObject(g_det.dialogFont, link);
    link.lfWeight = 700;
    link.lfUnderline = true;
    g_det.linkFont = gdi::CreateFontIndirect(link);
    g_det.faceBrush = gdi::CreateSolidBrush((DialogFlags() & df::kOwnLook) ? gdi::RGB(212, 208, 200)
                                                                             : gdi::GetSysColor(gdi::COLOR_BTNFACE));

    SetDlgItemText(dlg, kDetOk, Text(tracing::ctOkButton));
    SetDlgItemText(dlg, kDetTerminate,
                   Text(o.TerminateButtonMode() == tracing::end_action::kTerminate ? tracing::ctTerminateButton
                                                                                   : tracing::ctRestartButton));
    if (DialogFlags() & df::kCustomButton)
        SetDlgItemText(dlg, kDetCustom, Text(tracing::ctCustomButton));
    else
        ShowWindow(GetDlgItem(dlg, kDetCustom), SW_HIDE);
    const bool send = (DialogFlags() & df::kSendChecked) != 0;
    CheckDlgButton(dlg, kDetSend, send ? BST_CHECKED : BST_UNCHECKED);
    // The screenshot box follows the send box here and on every click on it.
    EnableWindow(GetDlgItem(dlg, kDetScreenshot), send);
    if (!g_det.sendOffered) ShowWindow(GetDlgItem(dlg, kDetSend), SW_HIDE);
    if (!g_det.sendOffered || !g_det.screenshotOffered) ShowWindow(GetDlgItem(dlg, kDetScreenshot), SW_HIDE);
    CheckDlgButton(dlg, kDetScreenshot,
                   out.AttachScreenshot && (DialogFlags() & df::kScreenshotChecked) ? BST_CHECKED : BST_UNCHECKED);
    // The flag only offers the copy box; copying has to be chosen anew for each dialog.
    CheckDlgButton(dlg, kDetCopy, BST_UNCHECKED);
    if (!g_det.clipboardOffered) ShowWindow(GetDlgItem(dlg, kDetCopy), SW_HIDE);
    SetWindowText(dlg, Text(tracing::ctDialogCaption));

    HWND tabs = GetDlgItem(dlg, kDetTabs);
    auto insert = [&](int at, tracing::TCustomText text) {
        const std::string caption = Text(text);
        TCITEM it;
        it.mask = TCIF_TEXT;
        it.pszText = caption.c_str();
        SendMessage(tabs, TCM_INSERTITEMA, WPARAM(at), LPARAM(&it));
    };
    insert(0, tracing::ctGeneralTab);
    insert(1, tracing::ctCallStackTab);
    // Without the modules and processes tabs the two inserted next sit at tabs 2 and 3 instead of
    // 4 and 5. PageOfTab and TabOfPage make up for that shift.
    if (o.LogFlags() & lf::kModulesAndProcesses) insert(2, tracing::ctModulesTab), insert(3, tracing::ctProcessesTab);
    if (o.LogFlags() & lf::kAssemblerAndCpu) insert(4, tracing::ctAssemblerTab), insert(5, tracing::ctCpuTab);

    const int page = InitialPage(o.InitialTab(), o.LogFlags());
    SetFocus(GetDlgItem(dlg, kDetOk));
    ActivatePage(-page);
    // Selecting a tab by message sends no TCN_SELCHANGE, so the page has to be created by the call
    // above and is not created twice.
    SendMessage(tabs, TCM_SETCURSEL, WPARAM(TabOfPage(page, o.LogFlags())), 0);
    // Set before the mode is applied, because the resizing in SetDetailedMode has to reach Layout
    // through WM_SIZE.
    g_det.initialised = true;
    SetDetailedMode(g_det.detailed);
    RECT c;
    GetClientRect(dlg, c);
    Layout(c.right, c.bottom, SIZE_RESTORED);
    SetTimer(dlg, kIdFirstShowTimer, 1);
    StartAutoCloseTimer(dlg, o.DialogAutoCloseSeconds());
    StartTopMostTimer(dlg, DialogFlags());
}

void FinishDetailedDialog(HWND dlg) {
    auto& out = g_det.ctx->outcome;
    // Still true here unless the dialog was cancelled, so the tick decides. A hidden box keeps the
    // tick from its flag and is read like a visible one.
    out.SendReport = out.SendReport && IsDlgButtonChecked(dlg, kDetSend) == BST_CHECKED;
    out.AttachScreenshot = IsDlgButtonChecked(dlg, kDetScreenshot) == BST_CHECKED;
    // The two choices replace their old bits and the other flags pass through unchanged. The
    // result goes to ctx, not to the options.
    std::uint16_t flags = DialogFlags() & ~(df::kSendChecked | df::kScreenshotChecked);
    if (out.SendReport) flags |= df::kSendChecked;
    if (out.AttachScreenshot) flags |= df::kScreenshotChecked;
    g_det.ctx->dialogFlags = flags;
    out.CopyToClipboard = out.CopyToClipboard && IsDlgButtonChecked(dlg, kDetCopy) == BST_CHECKED;
    DestroyPage();
    // When the dialog closes in the compact mode, the detailed rectangle was already saved at the
    // switch.
    if (g_det.detailed) SaveDialogCoordinates();
}

// The error sign, and the support link when there is one: its text in bold underlined navy.
void PaintDetailedDialog(HWND dlg) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dlg, ps);
    PaintErrorSign(dc, 8, 8);
    if (g_det.linkShown) {
        // Clears the old text first, since a mouse move over the link invalidates it without
        // erasing the background.
        gdi::FillRect(dc, g_det.link, g_det.faceBrush);
        auto old = gdi::SelectObject(dc, g_det.linkFont);
        gdi::SetTextColor(dc, gdi::RGB(0, 0, 128));
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        RECT r = g_det.link;
        gdi::DrawText(dc, Text(tracing::ctSupportLink), -1, r, gdi::DT_LEFT | gdi::DT_SINGLELINE | gdi::DT_NOCLIP);
        gdi::SelectObject(dc, old);
    }
    EndPaint(dlg, ps);
}

// The common way out. The check boxes are not read here but in WM_DESTROY, so a caller sets its
// outcome fields before calling this.
void End(HWND dlg) {
    g_det.ctx->outcome.RequestedKind = tracing::dkNone;
    EndDialog(dlg, 1);
}

// Turns the dialog's messages into calls of the functions above and writes the user's decision to
// ctx->outcome. Layout follows from WM_SIZE, page changes from the tab control's notification and
// the final reading of the boxes from WM_DESTROY.
INT_PTR DetailedDialogProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
    auto& out = g_det.ctx->outcome;
    switch (msg) {
        // 0 keeps the focus on the OK button, where InitDetailedDialog put it; any other value
        // lets the dialog manager choose the first control.
        case WM_INITDIALOG: InitDetailedDialog(dlg); return 0;
        case WM_COMMAND: {
            RestartAutoCloseCount();
            const int id = int(LOWORD(w));
            // Cancelling drops sending and copying whatever the boxes say. Closing through
            // WM_CLOSE ends like OK instead and keeps the ticks.
            if (id == IDCANCEL) {
                out.SendReport = false;
                out.Cancelled = true;
                out.CopyToClipboard = false;
                End(dlg);
            } else if (id == kDetOk) {
                End(dlg);
            } else if (id == kDetTerminate) {
                out.TerminateRequested = true;
                End(dlg);
            } else if (id == kDetDetails) {
                // Saved before the flag changes and the window shrinks, while g_det still
                // describes the detailed window.
                if (g_det.detailed) SaveDialogCoordinates();
                // Changed before SetDetailedMode, because the resizing there runs Layout, which
                // reads this flag.
                g_det.detailed = !g_det.detailed;
                InvalidateRect(dlg, nullptr, true);
                SetDetailedMode(g_det.detailed);
            } else if (id == kDetCustom) {
                bool close = false;
                auto& ctx = *g_det.ctx;
                if (ctx.customButtonClick) {
                    // The handler's answer says whether the dialog closes. It is written to a
                    // local variable by reference, so callInRaisingThread must have finished the
                    // call when it returns.
                    auto fire = [&] { close = ctx.customButtonClick(); };
                    if (ctx.callInRaisingThread) ctx.callInRaisingThread(fire); else fire();
                }
                if (close) End(dlg);
            } else if (id == kDetSend) {
                EnableWindow(GetDlgItem(dlg, kDetScreenshot), IsDlgButtonChecked(dlg, kDetSend) == BST_CHECKED);
            }
            return 1;
        }
        case WM_CLOSE: End(dlg); return 1;
        case WM_TIMER:
            if (w == kIdFirstShowTimer) {
                KillTimer(dlg, kIdFirstShowTimer);
                // Painting, activation or a frame message marks the dialog as visible. If none has
                // come by the first timer tick, the dialog is ended as if by OK, so that the
                // program does not wait for a window nobody sees.
                if (!LibraryDialogVisible()) End(dlg);
            } else if (w == kIdAutoCloseTimer) {
                AutoCloseTick(dlg);
            } else if (w == kIdTopMostTimer) {
                TopMostTick(dlg);
            }
            return 1;
        case WM_PAINT:
            SetLibraryDialogVisible(true);
            PaintDetailedDialog(dlg);
            return 1;
        case WM_MOUSEMOVE: {
            const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            // Right and bottom edges lie outside the link. The result is kept for WM_LBUTTONUP,
            // which does not test the position itself.
            g_det.linkHot = g_det.linkShown && p.x >= g_det.link.left && p.x < g_det.link.right &&
                            p.y >= g_det.link.top && p.y < g_det.link.bottom;
            if (g_det.linkHot) InvalidateRect(dlg, &g_det.link, false);
            return 0;
        }
        case WM_SETCURSOR: return g_det.linkShown && SetLinkCursor(dlg, w, l, g_det.link) ? 1 : 0;
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC: return OwnLookColour(msg, w);
        case WM_LBUTTONUP:
            // The support page comes up above the dialog: the dialog stops being top-most first.
            if (g_det.linkHot) {
                SetWindowPos(dlg, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                plat::Shell().Open(Options().SupportLink());
            }
            return 0;
        case WM_ACTIVATE: SetLibraryDialogVisible(true); return 0;
        case WM_NCPAINT:
        case WM_NCACTIVATE:
            SetLibraryDialogVisible(true);
            // Without the own look 0 hands the message to the default handling, which draws the
            // normal frame.
            if (!PaintOwnLookFrame(msg, w, Text(tracing::ctDialogCaption), dlg, DialogFlags())) return 0;
            // A dialog procedure's return value only says that the message was handled; the
            // message's own result has to be stored separately. For WM_NCACTIVATE a result of 1
            // lets the change of activation go on.
            SetDlgMsgResult(dlg, 1);
            return 1;
        case WM_NOTIFY: {
            RestartAutoCloseCount();
            const auto* hdr = reinterpret_cast<const NMHDR*>(l);
            if (hdr && int(hdr->idFrom) == kDetTabs && int(hdr->code) == TCN_SELCHANGE)
                ActivatePage(int(SendMessage(hdr->hwndFrom, TCM_GETCURSEL, 0, 0)));
            return 0;
        }
        case WM_SIZE:
            if (g_det.initialised) Layout(LOWORD(l), HIWORD(l), UINT(w));
            return 0;
        case WM_MOVE:
            // The position of a maximized window must not replace that of the normal one.
            if (g_det.initialised && g_det.detailed && g_det.windowsState != 3) {
                RECT r;
                GetWindowRect(dlg, r);
                g_det.left = r.left;
                g_det.top = r.top;
            }
            return 0;
        case WM_MOUSEWHEEL:
            RestartAutoCloseCount();
            return WheelToList(w, l) ? 1 : 0;
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: RestartAutoCloseCount(); return 0;
        case WM_DESTROY:
            KillTimer(dlg, kIdFirstShowTimer);
            StopAutoCloseTimer(dlg);
            StopTopMostTimer(dlg);
            // Runs before the fonts and the brush are deleted, because it destroys the page whose
            // edit control may still use the fixed font.
            FinishDetailedDialog(dlg);
            // The dialog font is not in this list: it came from GetDialogFont and was not created
            // here.
            for (gdi::HGDIOBJ o : {gdi::HGDIOBJ(g_det.fixedFont), gdi::HGDIOBJ(g_det.linkFont), gdi::HGDIOBJ(g_det.faceBrush)})
                if (o) gdi::DeleteObject(o);
            g_det.fixedFont = g_det.linkFont = 0;
            g_det.faceBrush = 0;
            return 0;
        default: return 0;
    }
}

}  // namespace

DialogTemplate DetailedDialogTemplate() {
    DialogTemplate t;
    t.style = DWORD(WS_POPUP) | DWORD(WS_CAPTION) | DWORD(DS_MODALFRAME) | DWORD(DS_SETFONT);
    t.exStyle = DWORD(WS_EX_DLGMODALFRAME) | DWORD(WS_EX_TOOLWINDOW) | DWORD(WS_EX_WINDOWEDGE);
    t.cx = 311, t.cy = 164;  // 466 × 252 pixels in the dialog font
    t.fontFace = "MS Sans Serif";
    t.fontPoints = 8;
    const DWORD child = DWORD(WS_VISIBLE), tab = DWORD(WS_VISIBLE) | DWORD(WS_TABSTOP) | DWORD(BS_FLAT);
    // These places are only a start; Layout moves the controls to fit the real window. The frame
    // item has no WS_VISIBLE and stays hidden.
    t.items = {
        {kDetMessage, "STATIC", "", 32, 5, 275, 27, child, 0},
        {kDetTabs, WC_TABCONTROL, "", 3, 34, 301, 87, child, 0},
        {kDetFrame, "STATIC", "", 3, 34, 301, 87, 0, 0},
        {kDetTerminate, "BUTTON", "", 3, 127, 50, 16, tab | DWORD(BS_PUSHBUTTON), 0},
        {kDetCustom, "BUTTON", "", 58, 127, 50, 16, tab | DWORD(BS_PUSHBUTTON), 0},
        {kDetOk, "BUTTON", "", 130, 127, 50, 16, tab | DWORD(BS_DEFPUSHBUTTON), 0},
        {kDetDetails, "BUTTON", "", 257, 127, 50, 16, tab | DWORD(BS_PUSHBUTTON), 0},
        {kDetSend, "BUTTON", "", 3, 147, 150, 10, tab | DWORD(BS_AUTOCHECKBOX), 0},
        {kDetScreenshot, "BUTTON", "", 15, 157, 150, 10, tab | DWORD(BS_AUTOCHECKBOX), 0},
        {kDetCopy, "BUTTON", "", 157, 147, 150, 10, tab | DWORD(BS_AUTOCHECKBOX), 0},
    };
    return t;
}

DialogTemplate DetailedPageTemplate(int page) {
    DialogTemplate t;
    // DS_CONTROL lets the Tab key move between the page's controls and those of the dialog around
    // it.
    t.style = DWORD(WS_CHILD) | DWORD(DS_CONTROL) | DWORD(DS_SETFONT);
    t.cx = 299, t.cy = 85;
    const bool list = page == kPageCallStack || page == kPageModules || page == kPageProcesses;
    t.items = {
        {kPageHeading, "STATIC", "", 2, 2, 290, 9, DWORD(WS_VISIBLE), 0},
        {kPageControl, list ? WC_LISTVIEW : RICHEDIT_CLASS, "", 2, 13, 294, 70,
         DWORD(WS_VISIBLE) | DWORD(WS_TABSTOP) | DWORD(WS_BORDER) |
             (list ? DWORD(LVS_REPORT) | DWORD(LVS_SINGLESEL) | DWORD(LVS_SHOWSELALWAYS) | DWORD(LVS_OWNERDRAWFIXED) |
                         DWORD(WS_VSCROLL) | DWORD(WS_HSCROLL)
                   : DWORD(0)),
         0},
    };
    return t;
}

// Without modules and processes, pages 4 and 5 stand on tabs 2 and 3. The inverse of PageOfTab for
// the pages that have a tab; both must change together.
int TabOfPage(int page, unsigned logFlags) {
    return (page >= kPageAssembler && !(logFlags & lf::kModulesAndProcesses)) ? page - 2 : page;
}

int PageOfTab(int tab, unsigned logFlags) {
    return (tab > 1 && !(logFlags & lf::kModulesAndProcesses)) ? tab + 2 : tab;
}

// A page whose tab the log flags leave out, or a number outside the range, falls back to the
// general page.
int InitialPage(int initialTab, unsigned logFlags) {
    if ((initialTab == kPageModules || initialTab == kPageProcesses) && !(logFlags & lf::kModulesAndProcesses))
        return 0;
    if ((initialTab == kPageAssembler || initialTab == kPageCpu) && !(logFlags & lf::kAssemblerAndCpu)) return 0;
    return (initialTab < 0 || initialTab > kPageCpu) ? 0 : initialTab;
}

// The order here is the order of the columns and must match the cells of the rows. The line column
// has to remain the sixth of the call stack, because ActivateCallStackRow reads subitem 5. Each
// key must be unique across the three lists.
const std::vector<TListColumn>& ListColumns(int page) {
    // The address and handle columns are 48 pixels (eight digits) wider than for 32-bit values: they show
    // 16 hexadecimal digits. The call stack's procedure column gives those pixels back, so that the line
    // column stays in the default dialog.
    static const std::vector<TListColumn> callStack = {
        {tracing::ctStackAddress, "Col0", 137, false},   {tracing::ctStackModule, "Col1", 92, false},
        {tracing::ctStackUnit, "Col2", 126, false},      {tracing::ctStackClass, "Col3", 126, false},
        {tracing::ctStackProcedure, "Col4", 152, false}, {tracing::ctStackLine, "Col5", 61, true},
    };
    // Modified and Path keep their widths under each other's key numbers, as stored files have them.
    static const std::vector<TListColumn> modules = {
        {tracing::ctModuleHandle, "ColMod0", 128, false},      {tracing::ctModuleName, "ColMod1", 96, false},
        {tracing::ctModuleDescription, "ColMod2", 175, false}, {tracing::ctModuleVersion, "ColMod3", 50, true},
        {tracing::ctModuleSize, "ColMod4", 54, true},          {tracing::ctModuleModified, "ColMod6", 80, false},
        {tracing::ctModulePath, "ColMod5", 712, false},
    };
    static const std::vector<TListColumn> processes = {
        {tracing::ctProcessId, "ColPro0", 48, false},           {tracing::ctProcessName, "ColPro1", 134, false},
        {tracing::ctProcessDescription, "ColPro2", 232, false}, {tracing::ctProcessVersion, "ColPro3", 56, true},
        {tracing::ctProcessMemory, "ColPro4", 57, true},        {tracing::ctProcessPriority, "ColPro5", 47, true},
        {tracing::ctProcessThreads, "ColPro6", 52, true},       {tracing::ctProcessPath, "ColPro7", 330, false},
    };
    // Text pages get an empty list, so a loop over the columns does nothing.
    static const std::vector<TListColumn> none;
    switch (page) {
        case kPageCallStack: return callStack;
        case kPageModules: return modules;
        case kPageProcesses: return processes;
        default: return none;
    }
}

// Blocks until the dialog is closed; the user's choices are then in ctx.outcome and
// ctx.dialogFlags.
void ShowDetailedDialog(TExceptionDialogContext& ctx, const TDetailedPages& pages) {
    g_det = Detailed{};
    g_det.ctx = &ctx;
    g_det.pages = &pages;
    DialogBoxParam(DetailedDialogTemplate(), 0, DetailedDialogProc, 0);
    // Drops the pointers to the caller's objects, which may not live beyond this call.
    g_det = Detailed{};
}

void InstallDetailedDialog(TExceptionDialogContext& ctx, const TDetailedPages& pages) {
    // Both objects are captured by reference and must outlive the stored function. A copy of ctx
    // would still open the dialog for the original one.
    ctx.showDetailed = [&ctx, &pages] { ShowDetailedDialog(ctx, pages); };
}

}  // namespace reporting::dialogs
