// The steps-to-reproduce dialog and the extra report sections (see reproduce_dialog.h).
#include "reporting/dialogs/reproduce_dialog.h"

#include <algorithm>

#include "platform/win/dialogs/dialogs.h"
#include "platform/win/messages.h"
#include "reporting/dialogs/dialog_frame.h"
#include "reporting/report/log_item.h"

namespace reporting::dialogs {

using namespace ui::win;

namespace {

// The OK button has id 2, the window system's cancel id. That is how Esc and the close command
// reach the OK branch of the dialog procedure, so the number can't be changed freely.
constexpr int kPrompt = 100, kSteps = 101, kOk = 2;

// The texts are empty because InitRequestDialog fills them from the options. It also moves every
// control, but the template's size still counts: the layout starts from the window rectangle it
// produces.
DialogTemplate RequestTemplate() {
    DialogTemplate t;
    t.style = 0x90C008C4;
    t.exStyle = 0x00000181;
    t.cx = 316, t.cy = 153;
    t.items = {
        {kPrompt, "STATIC", "", 8, 6, 301, 10, 0x50020000, 0x4},
        {kSteps, "EDIT", "", 8, 16, 302, 115, 0x50211004, 0x204},
        {kOk, "BUTTON", "", 260, 135, 50, 14, 0x50010001, 0x4},
    };
    return t;
}

// Strips blanks and line breaks at both ends and keeps those inside, so a text of several lines
// stays as typed. A text of blanks only becomes empty.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The dialog procedure reaches its context through this one global, so only one such dialog can be
// up at a time. The context is borrowed for the duration of AskReproduceSteps; the font is owned
// from WM_INITDIALOG until WM_DESTROY deletes it.
struct RequestState {
    TExceptionDialogContext* ctx = nullptr;
    gdi::HFONT fixedFont = 0;
} g_request;

void InitRequestDialog(HWND dlg) {
    const auto& o = *g_request.ctx->options;
    PrepareDialogWindow(dlg, o.DialogFlags(), g_request.ctx->outcome.RequestedKind, false);
    if (OwnLook(o.DialogFlags())) SetHostFrame(dlg, HostFrame::Drawn);
    SetWindowText(dlg, o.GetCustomText(tracing::ctReproduceCaption));
    SetDlgItemText(dlg, kPrompt, o.GetCustomText(tracing::ctReproduceRequest));
    SetDlgItemText(dlg, kOk, o.GetCustomText(tracing::ctReproduceOkButton));
    gdi::LOGFONT fixed;
    // This is 8 points at 96 dots per inch, with 36 added to round to the nearest: -804 / 72 gives
    // -11. The negative sign asks for the character height rather than the cell height.
    fixed.lfHeight = -(8 * 96 + 36) / 72;
    fixed.lfFaceName = "Lucida Console";
    fixed.lfPitchAndFamily = gdi::FIXED_PITCH | gdi::FF_MODERN;
    g_request.fixedFont = gdi::CreateFontIndirect(fixed);
    SendDlgItemMessage(dlg, kSteps, WM_SETFONT, WPARAM(g_request.fixedFont), 0);
    // Starts from the context's value, so steps already entered in an earlier dialog appear here
    // before the options' own text does.
    SetDlgItemText(dlg, kSteps, g_request.ctx->ReproduceText());

    // The prompt wraps over as many lines as it needs; the window grows by them and the edit fills the rest.
    RECT window;
    GetWindowRect(dlg, window);
    const int width = window.right - window.left, height = window.bottom - window.top;
    // The OK button's right edge lines up with the edit's: at a width of 480, a is 453, the edit
    // runs from 10 to 463, and the button starts at 388 and is 75 wide.
    const int a = width - 27;
    const int h = MeasureWrappedTextHeight(dlg, GetDialogFont(dlg), o.GetCustomText(tracing::ctReproduceRequest), a);
    const int editHeight = height - h - 83;
    const int newHeight = height + h - 10;
    MoveWindow(GetDlgItem(dlg, kPrompt), 10, 10, a, h);
    MoveWindow(GetDlgItem(dlg, kSteps), 10, h + 14, a, editHeight);
    MoveWindow(GetDlgItem(dlg, kOk), a - 65, h + editHeight + 20, 75, 23);
    const int sw = gdi::GetSystemMetrics(gdi::SM_CXSCREEN), sh = gdi::GetSystemMetrics(gdi::SM_CYSCREEN);
    const bool topMost = (o.DialogFlags() & tracing::dialog_flags::kTopMost) != 0;
    // Without the top-most flag SWP_NOZORDER makes the window system ignore the zero handle. With
    // it the flag must be absent, or HWND_TOPMOST would have no effect. The window is centred by
    // its new height.
    SetWindowPos(dlg, topMost ? HWND(HWND_TOPMOST) : HWND(0), (sw - width) / 2, (sh - newHeight) / 2, width, newHeight,
                 topMost ? UINT(0) : UINT(SWP_NOZORDER));
    StartAutoCloseTimer(dlg, o.DialogAutoCloseSeconds());
    StartTopMostTimer(dlg, o.DialogFlags());
}

INT_PTR ReproduceDialogProc(HWND dlg, UINT msg, WPARAM w, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG: InitRequestDialog(dlg); return 1;
        case WM_COMMAND:
            // Notifications from the edit arrive as commands too, so typing holds off the
            // auto-close.
            RestartAutoCloseCount();
            // The OK button is also Esc and the close command: the typed text is always kept.
            if (LOWORD(w) == kOk) {
                // The text must be read before the dialog ends, while the edit still exists. The
                // auto-close sends WM_CLOSE and so comes through here as well, keeping what was
                // typed so far.
                g_request.ctx->reproduceText = Trim(GetDlgItemText(dlg, kSteps));
                EndDialog(dlg, kOk);
            }
            return 1;
        case WM_TIMER:
            if (w == kIdAutoCloseTimer) AutoCloseTick(dlg);
            else if (w == kIdTopMostTimer) TopMostTick(dlg);
            return 1;
        case WM_ACTIVATE:
        case WM_PAINT:
            SetLibraryDialogVisible(true);
            return 0;
        case WM_NCPAINT:
        case WM_NCACTIVATE:
            SetLibraryDialogVisible(true);
            if (!PaintOwnLookFrame(msg, w, g_request.ctx->options->GetCustomText(tracing::ctReproduceCaption), dlg,
                                   g_request.ctx->options->DialogFlags()))
                return 0;
            // Returning 1 only says that the message was handled; its actual result has to be set
            // separately. For WM_NCACTIVATE a result of 1 lets the activation change go ahead.
            SetDlgMsgResult(dlg, 1);
            return 1;
        case WM_NOTIFY:
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_MOUSEWHEEL:
            RestartAutoCloseCount();
            return 0;
        case WM_DESTROY:
            StopAutoCloseTimer(dlg);
            StopTopMostTimer(dlg);
            if (g_request.fixedFont) gdi::DeleteObject(g_request.fixedFont);
            g_request.fixedFont = 0;
            return 0;
        default: return 0;
    }
}

}  // namespace

// When one of the conditions fails, ctx.reproduceText is left as it was, so ReproduceText() still
// answers the earlier or the options' value. Otherwise the call blocks until the dialog ends, and
// the flag for a visible library window is cleared again afterwards.
void AskReproduceSteps(TExceptionDialogContext& ctx, bool guiProgram) {
    const auto& o = *ctx.options;
    const auto& out = ctx.outcome;
    if ((o.LogFlags() & tracing::log_flags::kAskReproduceText) == 0 || !guiProgram || ctx.duplicate) return;
    if ((!out.SendReport && !o.KeepLogFile()) || out.DialogFailed) return;
    SetLibraryDialogVisible(false);
    g_request = RequestState{&ctx, 0};
    DialogBoxParam(RequestTemplate(), 0, ReproduceDialogProc, 0);
    g_request.ctx = nullptr;
    SetLibraryDialogVisible(false);
}

void AddTextSection(TReportWithGeneralPart& report, int firstNumber, const std::string& title, const std::string& text) {
    if (text.empty()) return;
    TLogItem item(firstNumber);
    item.AddHeader(title);
    item.AddItem("", text, true);
    InsertReportSection(report, item.GetText() + "\r\n");
}

void AddFieldsSection(TReportWithGeneralPart& report, int firstNumber, const std::string& title,
                      const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    TLogItem item(firstNumber);
    item.AddHeader(title);
    for (const auto& line : lines) {
        // Only the first "=" splits: "Build = 12=b" gives the name "Build" and the value "12=b". A
        // line without one becomes a name with an empty value.
        const auto eq = line.find('=');
        const std::string name = Trim(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
        item.AddItem(name, value, true);
    }
    InsertReportSection(report, item.GetText() + "\r\n");
}

// The section has to end with a line break. With a general length of 100 and a section of 40, the
// text goes in at 102, behind the existing break, and the length becomes 140. The section's own
// last two characters then lie outside the general part, so the next insert at 142 lands right
// behind it. Both positions are held within the text when it is shorter.
void InsertReportSection(TReportWithGeneralPart& report, const std::string& section) {
    const std::size_t n = std::min(report.generalLength, report.text.size());
    report.text.insert(std::min(report.text.size(), n + 2), section);
    report.generalLength = n + section.size();
}

}  // namespace reporting::dialogs
