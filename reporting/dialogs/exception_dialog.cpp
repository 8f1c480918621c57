// The exception dialogs (see exception_dialog.h). The dialog procedures are plain functions, as the dialog
// manager calls them; their per-dialog state lives in one file-local record because only one library
// dialog is open at a time.
#include "reporting/dialogs/exception_dialog.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/win/dialogs/dialogs.h"
#include "platform/win/gui_thread.h"
#include "platform/win/messages.h"
#include "reporting/dialogs/dialog_frame.h"
#include "tracing/util/files.h"

namespace reporting::dialogs {

using namespace ui::win;
using tracing::TTelvanModuleOptions;

namespace {
// The flag is atomic because threads other than the one running the dialog touch it:
// ShowExceptionDialogFromAnyThread clears it on the calling thread when the GUI thread did not run
// the call. It means that a dialog really came up, not that one was asked for; the short dialog
// sets it only on its first activation or paint.
std::atomic<bool> gLibraryDialogVisible{false};
}  // namespace

bool LibraryDialogVisible() { return gLibraryDialogVisible.load(); }
void SetLibraryDialogVisible(bool visible) { gLibraryDialogVisible.store(visible); }

// Hands out a reference to one program-wide string, so the address outlives the dialog it was
// typed in. FinishShortDialog overwrites it on each attempt to close, also with an empty or
// implausible entry, so a reader has to check it with IsPlausibleAddress before using it.
std::string& UserMailAddress() {
    static std::string address;
    return address;
}

namespace {

// Blanks inside the text stay: "  a b \r\n" gives "a b". Text of blanks alone gives an empty
// string through the early return, without which substr would be called with npos as its start and
// throw.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// In a button caption '&' marks the access key and is not drawn, so measuring it would make the
// button too wide: "&Send" is measured as "Send".
std::string WithoutAmpersands(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
    return s;
}

// ---- auto-close -----------------------------------------------------------------------------------

struct AutoClose {
    int seconds = 0;
    int count = 0;
} g_autoClose;

// ---- top-most ---------------------------------------------------------------------------------------

struct TopMost {
    HWND target = 0;
    bool stayOnTop = false;
    std::vector<HWND> snapshot;  // the program's top-level windows when the dialog came up
} g_topMost;

// ---- the short dialog's template, in dialog units -------------------------------------------------

constexpr int kHeader = 102, kMessage = 103, kTerminateBox = 104, kRequestTitle = 105, kRequestText = 106,
              kDetailsLead = 107, kStepsTitle = 108, kSteps = 109, kEmailTitle = 110, kEmail = 111,
              kSendButton = 1000, kDontSendButton = 1001, kCustomButton = 1002;

// The positions here are only a start: InitShortDialog moves each control it shows to pixel
// coordinates measured from the actual texts, and hides the others. A control added here therefore
// also needs its place, its font and its hiding rule there.
DialogTemplate ShortDialogTemplate() {
    DialogTemplate t;
    t.style = 0x90C000C0;
    t.exStyle = 0x00000181;
    t.x = 0, t.y = 0, t.cx = 275, t.cy = 241;
    t.fontFace = "MS Sans Serif";
    t.fontPoints = 8;
    t.items = {
        {kMessage, "EDIT", "", 5, 36, 277, 23, 0x50001804, 0},
        {kTerminateBox, "BUTTON", "", 5, 58, 266, 14, 0x50010003, 0},
        {kRequestTitle, "STATIC", "", 6, 75, 276, 11, 0x50020000, 0},
        {kRequestText, "STATIC", "", 6, 87, 264, 23, 0x50020000, 0},
        {kDetailsLead, "STATIC", "", 7, 115, 139, 12, 0x50020000, 0},
        {kStepsTitle, "STATIC", "", 8, 129, 258, 10, 0x50020000, 0},
        {kSteps, "EDIT", "", 7, 140, 259, 60, 0x50211004, 0x200},
        {kEmailTitle, "STATIC", "", 7, 203, 81, 13, 0x50020000, 0},
        {kEmail, "EDIT", "", 88, 202, 177, 14, 0x50810080, 0},
        {kCustomButton, "BUTTON", "", 6, 221, 60, 14, 0x50010000, 0},
        {kSendButton, "BUTTON", "", 137, 221, 71, 14, 0x50010001, 0},
        {kDontSendButton, "BUTTON", "", 215, 221, 51, 14, 0x50010000, 0},
        {kHeader, "STATIC", "", 5, 5, 236, 21, 0x50020000, 0},
    };
    return t;
}

// ---- the short dialog's state ---------------------------------------------------------------------

struct ShortDialog {
    TExceptionDialogContext* ctx = nullptr;
    gdi::HFONT dialogFont = 0, boldFont = 0, underlineFont = 0, fixedFont = 0;
    gdi::HBRUSH faceBrush = 0;
    // In client pixels. The link is painted by the dialog and is no control of its own, so hit
    // test, cursor and painting all work on this rectangle. It stays empty without the details
    // option, and an empty rectangle is never hit.
    RECT link{};
    bool linkHot = false;
    bool sendOffered = false;
} g_short;

const TTelvanModuleOptions& Options(const TExceptionDialogContext& ctx) { return *ctx.options; }

std::string Text(const TExceptionDialogContext& ctx, tracing::TCustomText index) {
    return Options(ctx).GetCustomText(index);
}

// Offering to send needs three things together: a way to send (mail or web), a report that is not
// a duplicate, and the option flag. With mail off, web on and the flag set, a first report gets
// the Send button and a duplicate does not.
bool ComputeSendOffered(const TExceptionDialogContext& ctx) {
    const auto& o = Options(ctx);
    return (o.MailMode() != tracing::mmNone || o.WebMode() != tracing::wmNone) && !ctx.duplicate &&
           (o.DialogFlags() & tracing::dialog_flags::kOfferSend) != 0;
}

// Copies the base font's description and changes only weight and underline, so face and height
// follow the dialog. The caller owns the new font; FreeDialogFonts deletes it.
gdi::HFONT DerivedFont(gdi::HFONT base, int weight, bool underline) {
    gdi::LOGFONT lf;
    gdi::GetObject(base, lf);
    lf.lfWeight = weight;
    lf.lfUnderline = underline;
    return gdi::CreateFontIndirect(lf);
}

// Must run before any control is measured or given a font, as the layout takes its sizes from
// these handles.
void CreateDialogFonts(HWND dlg) {
    g_short.dialogFont = GetDialogFont(dlg);
    gdi::LOGFONT lf;
    gdi::GetObject(g_short.dialogFont, lf);
    g_short.boldFont = DerivedFont(g_short.dialogFont, 700, false);
    g_short.underlineFont = DerivedFont(g_short.dialogFont, lf.lfWeight, true);
    gdi::LOGFONT fixed;
    // The added 36 is half the divisor and rounds to the nearest pixel, as MulDiv does: (768 + 36)
    // / 72 is 11, where plain 768 / 72 would cut down to 10. The minus sign makes it a character
    // height rather than a cell height.
    fixed.lfHeight = -(8 * 96 + 36) / 72;  // MulDiv(8 points, 96 dpi, 72)
    fixed.lfFaceName = "Lucida Console";
    fixed.lfPitchAndFamily = gdi::FIXED_PITCH | gdi::FF_MODERN;
    g_short.fixedFont = gdi::CreateFontIndirect(fixed);
}

// Deletes only the three fonts created here. dialogFont was fetched from the dialog rather than
// created, so it is left out. Zeroing the handles makes a second call harmless.
void FreeDialogFonts() {
    for (gdi::HFONT f : {g_short.boldFont, g_short.underlineFont, g_short.fixedFont})
        if (f) gdi::DeleteObject(f);
    g_short.boldFont = g_short.underlineFont = g_short.fixedFont = 0;
}

int LineHeight(HWND window, gdi::HFONT font) {
    HDC dc = GetDC(window);
    auto old = gdi::SelectObject(dc, font);
    gdi::TEXTMETRIC tm;
    gdi::GetTextMetrics(dc, tm);
    // The old font goes back before the device context is released; a font still selected into a
    // context cannot be deleted properly later.
    gdi::SelectObject(dc, old);
    ReleaseDC(window, dc);
    return tm.tmHeight;
}

void SetFont(HWND dlg, int id, gdi::HFONT font) { SendDlgItemMessage(dlg, id, WM_SETFONT, WPARAM(font), 0); }

void Hide(HWND dlg, int id) { ShowWindow(GetDlgItem(dlg, id), SW_HIDE); }

// Sets the static's text, measures it and places it at (8, y) with that width; answers the height.
int Place(HWND dlg, int id, const std::string& text, gdi::HFONT font, int width, int y) {
    SetDlgItemText(dlg, id, text);
    const int h = MeasureWrappedTextHeight(dlg, font, text, width);
    // The control is one pixel taller than the height returned, so callers advance y by the text
    // alone and add their own gaps.
    MoveWindow(GetDlgItem(dlg, id), 8, y, width, h + 1);
    return h;
}

// Adds room for frame and padding and keeps a minimum of 75. With a border of 1 a caption of 90
// pixels gives 90 + 4 + 16 = 110, while one of 40 gives 60 and is raised to 75.
int ButtonWidthFor(HWND dlg, const std::string& caption) {
    const int w = MeasureTextWidth(dlg, g_short.dialogFont, WithoutAmpersands(caption)) +
                  4 * gdi::GetSystemMetrics(gdi::SM_CYBORDER) + 16;
    return std::max(w, 75);
}

// This is the full primary screen, starting at 0,0; the space of a taskbar is not taken off.
RECT WorkArea() {
    return RECT{0, 0, gdi::GetSystemMetrics(gdi::SM_CXSCREEN), gdi::GetSystemMetrics(gdi::SM_CYSCREEN)};
}

void CenterOnWorkArea(HWND window, int w, int h) {
    const RECT a = WorkArea();
    SetWindowPos(window, 0, a.left + (a.right - a.left - w) / 2, a.top + (a.bottom - a.top - h) / 2, w, h,
                 SWP_NOZORDER);
}

// Fills and lays out the dialog from the options. A running y goes down the window: each block
// that is shown adds its gap and height, each one left out is hidden and adds nothing, so the
// window's final height comes from the last y. The blocks must stay in their visual order, since
// each starts where the one before ended.
void InitShortDialog(HWND dlg) {
    auto& ctx = *g_short.ctx;
    const auto& o = Options(ctx);
    auto& out = ctx.outcome;
    const int cyBorder = gdi::GetSystemMetrics(gdi::SM_CYBORDER);
    // The short dialog keeps the standard frame: the normal caption, never the own look.
    PrepareDialogWindow(dlg, o.DialogFlags(), out.RequestedKind, false);
    CreateDialogFonts(dlg);

    for (int id : {kHeader, kRequestTitle}) SetFont(dlg, id, g_short.boldFont);
    for (int id : {kMessage, kTerminateBox, kRequestText, kDetailsLead, kStepsTitle, kEmailTitle, kEmail, kSendButton,
                   kDontSendButton, kCustomButton})
        SetFont(dlg, id, g_short.dialogFont);
    SetFont(dlg, kSteps, g_short.fixedFont);
    SetDlgItemText(dlg, kSteps, ctx.ReproduceText());
    SetDlgItemText(dlg, kEmail, tracing::ReadIniText(kDialogIniFile, "User", "Email", ""));
    SetWindowText(dlg, Text(ctx, tracing::ctDialogCaption));

    g_short.sendOffered = ComputeSendOffered(ctx);
    // Without an offer to send, the other button takes over as the default for Enter and gets the
    // focus. The dialog procedure then answers WM_INITDIALOG with 0, so that the dialog manager
    // does not move the focus again.
    if (!g_short.sendOffered) {
        Hide(dlg, kSendButton);
        EnableWindow(GetDlgItem(dlg, kSendButton), false);
        SendDlgItemMessage(dlg, kSendButton, BM_SETSTYLE, BS_PUSHBUTTON, 1);
        SendDlgItemMessage(dlg, kDontSendButton, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
        SetFocus(GetDlgItem(dlg, kDontSendButton));
    }

    // The hand-made layout: a cursor y down the left edge 8.
    int lineFontHeight = LineHeight(dlg, g_short.dialogFont);
    {
        // The header is centred in the white band of height 51 that PaintShortDialog draws: a text
        // 26 high starts at (51 - 26) / 2 = 12. Its width of 356 ends it at 364, short of the
        // error sign at 372.
        const std::string t = Text(ctx, tracing::ctMsErrorMessage);
        const int h = MeasureWrappedTextHeight(dlg, g_short.boldFont, t, 356);
        SetDlgItemText(dlg, kHeader, t);
        MoveWindow(GetDlgItem(dlg, kHeader), 8, (51 - h) / 2, 356, h + 1);
    }
    // Starts 8 pixels below the painted band, which ends at 51.
    int y = 59;
    y += Place(dlg, kMessage, ctx.errorMessage, g_short.dialogFont, 397, y);
    // The comparison is strict: with TerminateButtonAfter at 2 the check box first appears when
    // exceptionsProcessed is 3. A mode of 0 switches it off whatever the count.
    if (o.TerminateButtonMode() != 0 && o.TerminateButtonAfter() < ctx.exceptionsProcessed) {
        y += 10;
        y += Place(dlg, kTerminateBox,
                   Text(ctx, o.TerminateButtonMode() == tracing::end_action::kTerminate ? tracing::ctMsTerminateText
                                                                                        : tracing::ctMsRestartText),
                   g_short.dialogFont, 397, y);
    } else {
        Hide(dlg, kTerminateBox);
    }
    if (g_short.sendOffered) {
        y += 10;
        y += Place(dlg, kRequestTitle, Text(ctx, tracing::ctMsPleaseTellUs), g_short.boldFont, 397, y);
        y += 2;
        y += Place(dlg, kRequestText, Text(ctx, tracing::ctMsReportDescription), g_short.dialogFont, 397, y);
    } else {
        Hide(dlg, kRequestTitle);
        Hide(dlg, kRequestText);
    }
    // Emptied first, so that without the details option neither the hit test nor the cursor can
    // find a link.
    g_short.link = RECT{};
    if (o.DialogFlags() & tracing::dialog_flags::kDetailsButton) {
        y += 12;
        // Trimmed and given exactly one blank, because the link begins right where this text ends:
        // at a measured width of 120 the link's left edge is 120 + 8 = 128.
        const std::string lead = Trim(Text(ctx, tracing::ctMsToSeeData)) + " ";
        const int extent = MeasureTextWidth(dlg, g_short.dialogFont, lead);
        const int top = y;
        y += Place(dlg, kDetailsLead, lead, g_short.dialogFont, extent, y);
        const std::string linkText = Text(ctx, tracing::ctMsClickHere);
        g_short.link.left = extent + 8;
        g_short.link.top = top;
        g_short.link.right = g_short.link.left + MeasureTextWidth(dlg, g_short.underlineFont, linkText);
        g_short.link.bottom = top + MeasureWrappedTextHeight(dlg, g_short.underlineFont, linkText, 356);
    } else {
        Hide(dlg, kDetailsLead);
    }
    // The address row is left out when the mail client is the only way to send. Any web mode, or
    // another mail mode, brings it back, but only while sending is offered at all.
    const bool emailRow = g_short.sendOffered && (o.MailMode() != tracing::mmMailClient || o.WebMode() != tracing::wmNone);
    if (o.LogFlags() & tracing::log_flags::kAskReproduceText) {
        y += 12;
        y += Place(dlg, kStepsTitle, Text(ctx, tracing::ctMsWhatWereYouDoing), g_short.dialogFont, 397, y);
        y += 2;
        const int fixedLine = LineHeight(dlg, g_short.fixedFont);
        // Room for four lines of the fixed font plus the frame: with a border of 1 and a line of
        // 11 pixels this is 8 + 44 = 52.
        const int h = 8 * cyBorder + 4 * fixedLine;
        MoveWindow(GetDlgItem(dlg, kSteps), 8, y, 397, h);
        y += h - 4;
        // Without the address row the steps box is the last input above the buttons, and the
        // button height below is then taken from its font.
        if (!emailRow) lineFontHeight = fixedLine;
    } else {
        Hide(dlg, kStepsTitle);
        Hide(dlg, kSteps);
    }
    if (emailRow) {
        y += 12 + 4 * cyBorder;
        const std::string t = Text(ctx, tracing::ctMsEmailAddress) + " ";
        const int extent = MeasureTextWidth(dlg, g_short.dialogFont, t);
        Place(dlg, kEmailTitle, t, g_short.dialogFont, extent, y);
        const int h = lineFontHeight + 8 * cyBorder;
        MoveWindow(GetDlgItem(dlg, kEmail), extent + 8, y, 397 - extent, h);
        y += h;
    } else {
        Hide(dlg, kEmailTitle);
        Hide(dlg, kEmail);
    }
    y += 12;
    const int buttonHeight = 4 * cyBorder + lineFontHeight + 6;
    if (o.DialogFlags() & tracing::dialog_flags::kCustomButton) {
        SetDlgItemText(dlg, kCustomButton, Text(ctx, tracing::ctCustomButton));
        MoveWindow(GetDlgItem(dlg, kCustomButton), 8, y, ButtonWidthFor(dlg, Text(ctx, tracing::ctCustomButton)),
                   buttonHeight);
    } else {
        Hide(dlg, kCustomButton);
    }
    const std::string dontSend = Text(ctx, tracing::ctMsDontSendButton), send = Text(ctx, tracing::ctMsSendButton);
    // "Don't send" is shown only when the report would be sent and the user can decline. Otherwise
    // the same button is a plain OK, and its handler leaves SendReport as it stands if no sending
    // was offered.
    const std::string okCaption = (out.SendReport && g_short.sendOffered) ? dontSend : Text(ctx, tracing::ctOkButton);
    SetDlgItemText(dlg, kDontSendButton, okCaption);
    // The buttons are laid out from the right edge at 405 (8 + 397), always reserving the width of
    // the "don't send" caption. With both widths at 75 that button covers 330 to 405 and Send 247
    // to 322, which leaves a gap of 8.
    MoveWindow(GetDlgItem(dlg, kDontSendButton), 405 - ButtonWidthFor(dlg, dontSend), y,
               ButtonWidthFor(dlg, okCaption), buttonHeight);
    SetDlgItemText(dlg, kSendButton, send);
    MoveWindow(GetDlgItem(dlg, kSendButton), 397 - ButtonWidthFor(dlg, dontSend) - ButtonWidthFor(dlg, send), y,
               ButtonWidthFor(dlg, send), buttonHeight);
    CenterOnWorkArea(dlg, 419,
                     y + buttonHeight + 10 + gdi::GetSystemMetrics(gdi::SM_CYFRAME) +
                         gdi::GetSystemMetrics(gdi::SM_CYCAPTION));

    g_short.faceBrush = gdi::CreateSolidBrush(gdi::GetSysColor(gdi::COLOR_BTNFACE));
    g_short.linkHot = false;
    // Fires right after the dialog should have come up. If by then neither activation nor painting
    // has set the visible flag, the handler ends the dialog and ShowExceptionDialog goes on to its
    // fallback box.
    SetTimer(dlg, kIdFirstShowTimer, 1);
    StartAutoCloseTimer(dlg, o.DialogAutoCloseSeconds());
    StartTopMostTimer(dlg, o.DialogFlags());
}

// The common way out of the short dialog. Callers set SendReport and RequestedKind first; this
// takes over the typed values and ends the dialog. A non-empty address that is not plausible gets
// an error box and the dialog stays open, while an empty one is accepted.
void FinishShortDialog(HWND dlg) {
    auto& ctx = *g_short.ctx;
    const auto& o = Options(ctx);
    auto& out = ctx.outcome;
    UserMailAddress() = Trim(GetDlgItemText(dlg, kEmail));
    const std::string& address = UserMailAddress();
    if (IsPlausibleAddress(address)) {
        // The sender of the mail and the report's e-mail field, once the processing takes the result.
        ctx.userAddress = address;
        ctx.mailSenderAddress = address;
        // Stored only once it is plausible; InitShortDialog offers it again the next time the
        // dialog opens.
        tracing::WriteIniText(kDialogIniFile, "User", "Email", address);
    } else if (!address.empty()) {
        ShowErrorMessageBox(Text(ctx, tracing::ctInvalidEmail), Text(ctx, tracing::ctErrorCaption));
        return;
    }
    ctx.reproduceText = Trim(GetDlgItemText(dlg, kSteps));
    // A ticked box or an earlier request asks for termination, but a cancel takes the request back
    // unless the options have a termination pending. Box ticked, cancelled and
    // PendingTermination() at 0 gives false; the same with a pending termination gives true.
    out.TerminateRequested = (out.TerminateRequested || IsDlgButtonChecked(dlg, kTerminateBox) == BST_CHECKED) &&
                             !(out.Cancelled && o.PendingTermination() == 0);
    EndDialog(dlg, 1);
}

void PaintShortDialog(HWND dlg) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dlg, ps);
    RECT band{0, 0, 413, 51};
    gdi::FillRect(dc, band, gdi::HBRUSH(gdi::GetStockObject(gdi::WHITE_BRUSH)));
    gdi::FrameRect(dc, band, gdi::HBRUSH(gdi::GetStockObject(gdi::BLACK_BRUSH)));
    // The sign is 32 pixels high, so a top of 9 centres it in the band of 51, and its right edge
    // at 404 leaves 9 pixels to the band's end at 413.
    PaintErrorSign(dc, 372, 9);
    const auto& o = Options(*g_short.ctx);
    if (o.DialogFlags() & tracing::dialog_flags::kDetailsButton) {
        // The mouse handler invalidates the link without erasing, and the text is drawn with a
        // transparent background, so the old text has to be wiped here or the glyph edges would
        // build up with each repaint.
        gdi::FillRect(dc, g_short.link, g_short.faceBrush);
        auto old = gdi::SelectObject(dc, g_short.underlineFont);
        gdi::SetTextColor(dc, gdi::RGB(0, 0, 255));
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        RECT r = g_short.link;
        gdi::DrawText(dc, Text(*g_short.ctx, tracing::ctMsClickHere), -1, r, gdi::DT_LEFT | gdi::DT_WORDBREAK);
        gdi::SelectObject(dc, old);
    }
    EndPaint(dlg, ps);
}

// Esc is down as of the message being handled: the key state of the input taken so far, which stays
// down while the posted messages an Esc press caused are handled before its release is taken.
bool IsEscapeKeyDown() { return (GetKeyState(VK_ESCAPE) & 0x8000) != 0; }

// Goes through WM_CLOSE by SendMessage, so the dialog is finished before this returns, and a
// cancel takes the same path as any other close.
void CloseAsCancelled(HWND dlg) {
    auto& out = g_short.ctx->outcome;
    out.SendReport = false;
    out.Cancelled = true;
    out.RequestedKind = tracing::dkNone;
    SendMessage(dlg, WM_CLOSE, 0, 0);
}

// Messages arrive here before WM_INITDIALOG too, which is why the first line relies on
// ShowExceptionDialog having set g_short.ctx. The procedure turns each user action into values of
// the outcome and leaves the closing to FinishShortDialog.
INT_PTR ShortDialogProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
    auto& out = g_short.ctx->outcome;
    switch (msg) {
        case WM_INITDIALOG:
            InitShortDialog(dlg);
            return g_short.sendOffered ? 1 : 0;
        case WM_MOUSEMOVE: {
            const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            g_short.linkHot = p.x >= g_short.link.left && p.x < g_short.link.right && p.y >= g_short.link.top &&
                              p.y < g_short.link.bottom;
            if (g_short.linkHot) InvalidateRect(dlg, &g_short.link, false);
            return 0;
        }
        case WM_LBUTTONUP:
            // Uses the hit test of the last mouse move rather than the position of this message.
            if (g_short.linkHot) {
                out.RequestedKind = tracing::dkDetailed;
                FinishShortDialog(dlg);
            }
            return 0;
        case WM_SETCURSOR:
            if ((Options(*g_short.ctx).DialogFlags() & tracing::dialog_flags::kDetailsButton) &&
                SetLinkCursor(dlg, w, l, g_short.link))
                return 1;
            return 0;
        case WM_COMMAND: {
            // Every command counts as activity. Edit boxes report their changes as commands, so
            // typing also holds off the automatic close.
            RestartAutoCloseCount();
            const int id = int(LOWORD(w));
            const unsigned code = HIWORD(w);
            if (id == IDCANCEL) {
                CloseAsCancelled(dlg);
            } else if (id == kSendButton) {
                out.SendReport = true;
                out.RequestedKind = tracing::dkNone;
                FinishShortDialog(dlg);
            } else if (id == kDontSendButton) {
                // Declines only where there was something to decline: with Send offered the result
                // is false, while without the offer a report already set to be sent stays so.
                out.SendReport = out.SendReport && !g_short.sendOffered;
                out.RequestedKind = tracing::dkNone;
                FinishShortDialog(dlg);
            } else if (id == kCustomButton) {
                bool close = false;
                auto& ctx = *g_short.ctx;
                if (ctx.customButtonClick) {
                    // The lambda writes to the local close, which is read right below, so
                    // callInRaisingThread must not return before it has run the function.
                    auto fire = [&] { close = ctx.customButtonClick(); };
                    if (ctx.callInRaisingThread) ctx.callInRaisingThread(fire); else fire();
                }
                if (close) {
                    out.RequestedKind = tracing::dkNone;
                    FinishShortDialog(dlg);
                }
            } else if ((id == kMessage || id == kSteps) && code == EN_KILLFOCUS && IsEscapeKeyDown()) {
                CloseAsCancelled(dlg);
            }
            return 1;
        }
        // A plain close leaves SendReport untouched. The automatic close also arrives here, so a
        // dialog nobody answers keeps the sending decision it was opened with.
        case WM_CLOSE: {
            // Esc in the message or steps box reaches the dialog as a close (the box keeps the key from
            // the dialog manager); with Esc down that close is the cancel the key means.
            const HWND focus = GetFocus();
            if (IsEscapeKeyDown() && focus && (focus == GetDlgItem(dlg, kMessage) || focus == GetDlgItem(dlg, kSteps))) {
                out.SendReport = false;
                out.Cancelled = true;
            }
            out.RequestedKind = tracing::dkNone;
            FinishShortDialog(dlg);
            return 1;
        }
        case WM_TIMER:
            if (w == kIdFirstShowTimer) {
                KillTimer(dlg, kIdFirstShowTimer);
                if (!LibraryDialogVisible()) {
                    out.RequestedKind = tracing::dkNone;
                    FinishShortDialog(dlg);
                }
            } else if (w == kIdAutoCloseTimer) {
                AutoCloseTick(dlg);
            } else if (w == kIdTopMostTimer) {
                TopMostTick(dlg);
            }
            return 1;
        case WM_ACTIVATE:
        case WM_NCACTIVATE:
            SetLibraryDialogVisible(true);
            return 0;
        case WM_PAINT:
            SetLibraryDialogVisible(true);
            PaintShortDialog(dlg);
            return 1;
        case WM_CTLCOLORSTATIC:
            if (HWND(l) == GetDlgItem(dlg, kHeader)) {
                gdi::SetBkMode(HDC(w), gdi::TRANSPARENT);
                return INT_PTR(gdi::GetStockObject(gdi::WHITE_BRUSH));
            }
            return 0;
        case WM_NOTIFY:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_MOUSEWHEEL:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCRBUTTONDOWN:
        case WM_NCRBUTTONDBLCLK:
        case WM_NCMBUTTONDOWN:
        case WM_NCMBUTTONDBLCLK:
            RestartAutoCloseCount();
            return 0;
        case WM_DESTROY:
            // Everything InitShortDialog acquired is given back here: timers, fonts and brush.
            // Anything added there needs its release in this case.
            StopAutoCloseTimer(dlg);
            StopTopMostTimer(dlg);
            FreeDialogFonts();
            if (g_short.faceBrush) gdi::DeleteObject(g_short.faceBrush);
            g_short.faceBrush = 0;
            return 0;
        default: return 0;
    }
}

// ---- the message box ------------------------------------------------------------------------------

struct MessageBoxText {
    std::string text;
} g_box;

// OK, Esc and the close box all end the box with the same result, as it has only one answer.
INT_PTR MessageBoxProc(HWND dlg, UINT msg, WPARAM w, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            SetDlgItemText(dlg, 100, g_box.text);
            SetWindowPos(dlg, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            return 1;
        case WM_COMMAND:
            if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) EndDialog(dlg, IDOK);
            return 1;
        case WM_CLOSE: EndDialog(dlg, IDOK); return 1;
        default: return 0;
    }
}

}  // namespace

// Shows a modal box built from a template of its own. The static's id 100 must match the one
// MessageBoxProc fills. The text travels through g_box and is copied into the control during
// WM_INITDIALOG, so it has to be stored before the box is created.
void ShowErrorMessageBox(const std::string& text, const std::string& caption) {
    DialogTemplate t;
    t.style = DWORD(WS_POPUP) | DWORD(WS_CAPTION) | DWORD(WS_SYSMENU) | DWORD(DS_MODALFRAME) | DWORD(DS_CENTER) | DWORD(DS_SETFONT);
    t.cx = 220, t.cy = 70;
    t.caption = caption;
    t.items = {{100, "STATIC", "", 10, 8, 200, 36, DWORD(SS_LEFT) | DWORD(WS_VISIBLE), 0},
               {IDOK, "BUTTON", "OK", 85, 50, 50, 14, DWORD(BS_DEFPUSHBUTTON) | DWORD(WS_VISIBLE) | DWORD(WS_TABSTOP), 0}};
    g_box.text = text;
    DialogBoxParam(t, 0, MessageBoxProc, 0);
}

bool SetLinkCursor(HWND dialog, WPARAM w, LPARAM l, const RECT& link) {
    // The first parameter is the window under the pointer. A child control there keeps its own
    // cursor, and so do the frame and caption, which are not HTCLIENT.
    if (HWND(w) != dialog || int(LOWORD(std::uintptr_t(l))) != HTCLIENT) return false;
    // The pointer as of this move: the message comes before the move itself reaches the dialog.
    POINT p;
    GetCursorPos(p);
    ScreenToClient(dialog, p);
    if (p.x < link.left || p.x >= link.right || p.y < link.top || p.y >= link.bottom) return false;
    SetCursor(kHandCursor);
    // A dialog procedure passes its message result on this way. Together with the return value of
    // 1 it stops the default handling, which would set the arrow again.
    SetDlgMsgResult(dialog, 1);
    return true;
}

// A rough check only: both characters must occur somewhere, in any order. It catches a half-typed
// entry and proves nothing about the mailbox.
bool IsPlausibleAddress(const std::string& address) {
    return address.find('@') != std::string::npos && address.find('.') != std::string::npos;
}

// Replaces the value between ": " and the line end of the field numbered 3.3, so "\r\n  3.3 mail:
// old\r\n" gets the new address in place of "old". If the field, the colon or the closing line
// break is not found, the text stays as it is.
void ReplaceReportAddressField(std::string& text, const std::string& address) {
    const auto field = text.find("\r\n  3.3 ");
    if (field == std::string::npos) return;
    const auto colon = text.find(": ", field);
    if (colon == std::string::npos) return;
    const auto end = text.find("\r\n", colon + 2);
    if (end == std::string::npos) return;
    text.replace(colon + 2, end - (colon + 2), address);
}

tracing::TDialogResult DialogResultOf(const TExceptionDialogContext& ctx) {
    tracing::TDialogResult result;
    result.Outcome = ctx.outcome;
    result.MailSenderAddress = ctx.mailSenderAddress;
    result.ReproduceText = ctx.reproduceText;
    result.DialogFlags = ctx.dialogFlags;
    // The address the user gave in the short dialog (here or in the dialog program) goes into the report.
    result.ReportText = ctx.reportText;
    // userAddress is set only for an address that passed the check, so an empty or refused entry
    // leaves the report's field unchanged.
    if (ctx.userAddress) ReplaceReportAddressField(result.ReportText, *ctx.userAddress);
    return result;
}

namespace {

// Takes an unsigned char because two of the cases lie above 127; as a signed char those bytes
// would be negative and never match.
bool IsWordDelimiter(unsigned char c) {
    switch (c) {
        case ' ': case '!': case '%': case '(': case ')': case '-': case '?': case '[': case ']': case '{': case '}':
        case 167: case 176: return true;
        default: return false;
    }
}

int Extent(HDC dc, const std::string& s) {
    gdi::SIZE size;
    gdi::GetTextExtentPoint32(dc, s, size);
    return size.cx;
}

}  // namespace

// Estimates the height of wrapped text by adding up word widths. Every line break starts a line;
// within a line a further one is counted when the running width reaches the usable width. At width
// 106 the usable width is 100, so words of 60, 30 and 20 run to 60, 90 and 110: the third wraps,
// and the height is two text lines.
int MeasureWrappedTextHeight(HWND window, gdi::HFONT font, const std::string& text, int width) {
    HDC dc = GetDC(window);
    auto old = gdi::SelectObject(dc, font);
    gdi::TEXTMETRIC tm;
    gdi::GetTextMetrics(dc, tm);
    // At least 1, since it is the divisor below and a width of 6 or less would make it zero or
    // negative.
    const int usable = std::max(1, width - 6);
    int height = 0;
    std::vector<std::string> lines;
    std::string line;
    // Runs one step past the end so that the last line is stored without a closing line break.
    // Empty text therefore still gives one line.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // An empty line becomes a blank so that it keeps its height.
            lines.push_back(line.empty() ? " " : line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    for (const auto& l : lines) {
        height += tm.tmHeight;
        std::vector<std::string> words;
        std::string word;
        for (char c : l) {
            word += c;
            if (IsWordDelimiter(static_cast<unsigned char>(c))) {
                words.push_back(word);
                word.clear();
            }
        }
        if (!word.empty()) words.push_back(word);
        int running = 0;
        for (const auto& wd : words) {
            const int e = Extent(dc, wd);
            running += e;
            if (running / usable >= 1) {
                height += (running / usable) * tm.tmHeight;
                // The word that crossed the limit starts the new line, so its own width is the new
                // running width.
                running = e;
            }
        }
    }
    gdi::SelectObject(dc, old);
    ReleaseDC(window, dc);
    return height;
}

int MeasureTextWidth(HWND window, gdi::HFONT font, const std::string& text) {
    HDC dc = GetDC(window);
    auto old = gdi::SelectObject(dc, font);
    const int e = Extent(dc, text);
    gdi::SelectObject(dc, old);
    ReleaseDC(window, dc);
    return e;
}

// Sets the record even when no timer starts, so that a limit left by an earlier dialog cannot act
// on this one.
void StartAutoCloseTimer(HWND dialog, int seconds) {
    g_autoClose = AutoClose{seconds, 0};
    if (seconds > 0) SetTimer(dialog, kIdAutoCloseTimer, 1000);
}

void StopAutoCloseTimer(HWND dialog) {
    KillTimer(dialog, kIdAutoCloseTimer);
    g_autoClose = AutoClose{};
}

void RestartAutoCloseCount() { g_autoClose.count = 0; }

bool AutoCloseTick(HWND dialog) {
    if (g_autoClose.seconds <= 0) return false;
    // Counts first and compares then: with a limit of 3 the third tick without user action closes
    // the dialog. Each action sets the count back to 0.
    if (++g_autoClose.count < g_autoClose.seconds) return false;
    SendMessage(dialog, WM_CLOSE, 0, 0);
    return true;
}

// The snapshot is taken once, when the dialog opens. Windows that appear later, such as the box
// for a refused address, are not in it and are not pushed behind the dialog.
void StartTopMostTimer(HWND dialog, std::uint16_t dialogFlags) {
    g_topMost.snapshot = GetTopLevels();
    g_topMost.target = dialog;
    g_topMost.stayOnTop = (dialogFlags & tracing::dialog_flags::kTopMost) != 0;
    SetTimer(dialog, kIdTopMostTimer, 10);
}

void StopTopMostTimer(HWND dialog) {
    KillTimer(dialog, kIdTopMostTimer);
    if (g_topMost.target == dialog) g_topMost = TopMost{};
}

// Takes the foreground back only from a window in the snapshot. Other programs' windows and later
// ones keep it, and with the top-most option the tick does nothing.
bool TopMostTick(HWND dialog) {
    if (g_topMost.target != dialog || g_topMost.stayOnTop) return false;
    const HWND foreground = GetForegroundWindow();
    if (foreground == 0 || foreground == dialog) return false;
    const auto& before = g_topMost.snapshot;
    if (std::find(before.begin(), before.end(), foreground) == before.end()) return false;
    return SetForegroundWindow(dialog);
}

// Runs the requested kind of dialog on the calling thread and leaves the user's answers in ctx.
// The visible flag is cleared before the dialog and looked at after it; if it is still false,
// nothing came up, and the outcome is marked as failed after the fallback box.
void ShowExceptionDialog(TExceptionDialogContext& ctx, bool beep) {
    auto& out = ctx.outcome;
    out.DialogFailed = false;
    const HWND foreground = GetForegroundWindow();
    // Only a report dialog beeps: the message box and the empty kind stay silent.
    if (beep && (out.RequestedKind == tracing::dkMsStyle || out.RequestedKind == tracing::dkDetailed))
        MessageBeep(MB_ICONHAND);
    const std::string boxCaption = Text(ctx, tracing::ctDialogCaption);
    bool again = true;
    do {
        again = true;
        SetLibraryDialogVisible(false);
        switch (out.RequestedKind) {
            case tracing::dkDetailed:
                if (ctx.showDetailed) ctx.showDetailed();
                // A kind left unchanged counts as done and is cleared. One that was changed while
                // the dialog was up stays in the outcome; the short dialog's link leaves
                // dkDetailed there in this way.
                if (out.RequestedKind == tracing::dkDetailed) out.RequestedKind = tracing::dkNone;
                break;
            case tracing::dkMsStyle:
                g_short = ShortDialog{};
                g_short.ctx = &ctx;
                DialogBoxParam(ShortDialogTemplate(), 0, ShortDialogProc, 0);
                g_short.ctx = nullptr;
                if (out.RequestedKind == tracing::dkMsStyle) out.RequestedKind = tracing::dkNone;
                break;
            case tracing::dkMessageBox:
                out.RequestedKind = tracing::dkNone;
                // The message box procedure does not set the flag itself, so it is set here;
                // otherwise the fallback would show the same text a second time.
                SetLibraryDialogVisible(true);
                ShowErrorMessageBox(ctx.errorMessage, boxCaption);
                break;
            // Nothing to show is no failure: setting the flag keeps the fallback box and the
            // warning away.
            case tracing::dkNone: SetLibraryDialogVisible(true); break;
        }
        // The fallback box when nothing came up (it does not count as shown).
        if (!LibraryDialogVisible()) ShowErrorMessageBox(ctx.errorMessage, boxCaption);
        if (out.TerminateRequested) {
            if (ctx.clearWarning) ctx.clearWarning();
            if (ctx.beforeTermination) {
                auto fire = [&] { ctx.beforeTermination(out.TerminateRequested); };
                if (ctx.callInRaisingThread) ctx.callInRaisingThread(fire); else fire();
            }
            again = out.TerminateRequested;
        }
        // Still false after the fallback box, as that box does not touch the flag, so the failure
        // is recorded even though the user saw the message.
        if (!LibraryDialogVisible()) {
            if (ctx.reportWarning) ctx.reportWarning("Cannot show the DialogBox window.");
            out.RequestedKind = tracing::dkNone;
            out.DialogFailed = true;
        }
    } while (!again);
    SetLibraryDialogVisible(false);
    // Gives the foreground back to the window that had it before the dialog; the handle is 0 when
    // no window had it.
    if (foreground) SetForegroundWindow(foreground);
}

// Returns true when the dialog code ran to its end, even if DialogFailed is set, so callers have
// to look at the outcome as well. An exception thrown on the GUI thread is thrown again here; in
// the remaining case the outcome is set as for a dialog that did not come up.
bool ShowExceptionDialogFromAnyThread(TExceptionDialogContext& ctx, bool beep, int timeoutMs) {
    const auto result = ui::GuiThread::Invoke([&] { ShowExceptionDialog(ctx, beep); }, timeoutMs);
    if (result.status == ui::GuiThread::Status::Done) return true;
    if (result.status == ui::GuiThread::Status::Threw) std::rethrow_exception(result.error);
    auto& out = ctx.outcome;
    if (ctx.reportWarning) ctx.reportWarning("Cannot show the DialogBox window.");
    out.RequestedKind = tracing::dkNone;
    out.DialogFailed = true;
    SetLibraryDialogVisible(false);
    return false;
}

void PaintErrorSign(gdi::HDC dc, int x, int y) {
    auto red = gdi::CreateSolidBrush(gdi::RGB(204, 0, 0));
    RECT sign{x, y, x + 32, y + 32};
    gdi::FillRect(dc, sign, red);
    // The created brush is deleted as soon as it has been used, while the white one is a stock
    // object and is not ours to delete.
    gdi::DeleteObject(red);
    auto white = gdi::HBRUSH(gdi::GetStockObject(gdi::WHITE_BRUSH));
    // Two diagonals of 3 by 3 blocks make the cross. The first runs from x + 8 at step 0 to x + 21
    // at step 13, the second the other way, so the cross covers 8 to 24 of the 32 pixels and keeps
    // a margin of 8 on each side.
    for (int i = 0; i < 14; ++i) {
        RECT a{x + 8 + i, y + 8 + i, x + 11 + i, y + 11 + i}, b{x + 21 - i, y + 8 + i, x + 24 - i, y + 11 + i};
        gdi::FillRect(dc, a, white);
        gdi::FillRect(dc, b, white);
    }
}

}  // namespace reporting::dialogs
