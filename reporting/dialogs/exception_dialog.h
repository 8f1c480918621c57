// The exception dialogs: the loop that shows the dialog the options name (nothing, a message box, the short report
// dialog), the short dialog itself with its hand-made layout, auto-close count and e-mail rule, and the calls that hand
// a dialog to the GUI thread from another thread and wait for its result.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "tracing/options/module_options.h"
#include "tracing/pipeline/dialog_outcome.h"

namespace reporting::dialogs {

using tracing::TDialogOutcome;
// Whether a window of the report library is up (an exception dialog, the steps question, the delivery's
// window): the program's windows take no input meanwhile, and a raising GUI thread that waits for the
// processing keeps serving its messages.
bool LibraryDialogVisible();
void SetLibraryDialogVisible(bool visible);
// The address typed into the short dialog (empty at start).
std::string& UserMailAddress();

// The facts of the current exception the dialogs read and the calls they make out. The pipeline fills it;
// every call may be left empty (event calls then do nothing, CallInRaisingThread calls directly). The
// options are the processing's working options, read only: what a dialog changes of them stays here until
// the processing applies the dialog's result (DialogResultOf).
struct TExceptionDialogContext {
    const tracing::TTelvanModuleOptions* options = nullptr;
    std::string errorMessage;     // the current error message
    bool duplicate = false;       // the log's duplicate check found this report
    int exceptionsProcessed = 1;  // since the program started
    std::string reportText;       // the report text as the processing handed it over
    // What the user chose: the dialogs start from it and change it; the caller takes it back.
    TDialogOutcome outcome;
    // The plausible address the user gave for the report's e-mail field.
    std::optional<std::string> userAddress;
    // What the dialogs changed of the options (unset: left as the options have it).
    std::optional<std::string> mailSenderAddress;
    std::optional<std::string> reproduceText;
    std::optional<std::uint16_t> dialogFlags;
    // The options' values as the dialogs left them so far.
    std::string ReproduceText() const { return reproduceText ? *reproduceText : options->ReproduceText(); }
    std::uint16_t DialogFlags() const { return dialogFlags ? *dialogFlags : options->DialogFlags(); }
    std::function<void(const std::function<void()>&)> callInRaisingThread;
    // The custom button's event: answers the close flag.
    std::function<bool()> customButtonClick;
    // The before-termination event (action 8) with TerminateRequested as its var flag.
    std::function<void(bool& terminate)> beforeTermination;
    std::function<void(const std::string&)> reportWarning;
    std::function<void()> clearWarning;
    // Runs the detailed dialog modally; absent, a detailed request counts as a dialog that did not come up.
    std::function<void()> showDetailed;
};

// What the dialogs of the context return to the processing: the outcome, what they changed of the options,
// and the context's report text, with the address the user gave in its e-mail field.
tracing::TDialogResult DialogResultOf(const TExceptionDialogContext& ctx);

// Shows the dialog of ctx.outcome.RequestedKind until it is closed (GUI thread). The context must stay
// alive until it returns.
void ShowExceptionDialog(TExceptionDialogContext& ctx, bool beep);

// Any thread: on the GUI thread runs ShowExceptionDialog at once; elsewhere hands it to the GUI thread and
// waits. When there is no GUI thread, or it does not take the call within timeoutMs, no dialog is shown:
// the warning is reported, RequestedKind becomes dkNone and DialogFailed true. Answers whether it ran.
bool ShowExceptionDialogFromAnyThread(TExceptionDialogContext& ctx, bool beep, int timeoutMs);

// The error message box (MB_ICONHAND | MB_TOPMOST): a modal dialog with the text and an OK button.
void ShowErrorMessageBox(const std::string& text, const std::string& caption);

// ---- shared by the library dialogs -----------------------------------------------------------------
inline constexpr const char* kDialogIniFile = "TelvanLog.ini";
inline constexpr std::uint8_t kIdFirstShowTimer = 1, kIdAutoCloseTimer = 2, kIdTopMostTimer = 3;

// The error sign the dialogs show where their bitmap sits: a red square of 32 x 32 pixels with a white
// cross, its top-left corner at (x, y).
void PaintErrorSign(gdi::HDC dc, int x, int y);
// The pointing hand (the layer's crHandPoint), shown while the pointer is over a dialog's link.
inline constexpr int kHandCursor = -21;
// For a dialog's WM_SETCURSOR: over the link (client coordinates of the dialog) shows the hand and answers
// true (the dialog procedure then answers the message); elsewhere false, and the default cursor applies.
bool SetLinkCursor(ui::win::HWND dialog, ui::win::WPARAM w, ui::win::LPARAM l, const ui::win::RECT& link);

// The text contains "@" and ".".
bool IsPlausibleAddress(const std::string& address);
// Replaces the value of the "3.3" field line of a report ("\r\n  3.3 ", then ": ", then "\r\n"); nothing
// changes when any of the three is missing. The one way the user's address enters a report text.
void ReplaceReportAddressField(std::string& text, const std::string& address);
// Height of the text wrapped at width (less a margin of 6) as the layouts count it: one line per line of
// the text, plus one whenever the running width of its words passes the width.
int MeasureWrappedTextHeight(ui::win::HWND window, gdi::HFONT font, const std::string& text, int width);
int MeasureTextWidth(ui::win::HWND window, gdi::HFONT font, const std::string& text);

// Auto-close: a tick a second while the options ask for it; at the count the dialog is sent WM_CLOSE.
void StartAutoCloseTimer(ui::win::HWND dialog, int seconds);
void StopAutoCloseTimer(ui::win::HWND dialog);
void RestartAutoCloseCount();
// Called from a dialog procedure's WM_TIMER for the auto-close id: true when the dialog was closed.
bool AutoCloseTick(ui::win::HWND dialog);

// Top-most: a tick every 10 ms while the dialog is up. Without the stays-on-top flag (bit 5 of the dialog
// flags) a window of the program that was open when the dialog came up and takes the foreground (the main
// window clicked) gives it back to the dialog, so the dialog is not lost behind the program; windows opened
// later (a message box of the dialog) keep it. With the flag the window system keeps the dialog on top.
void StartTopMostTimer(ui::win::HWND dialog, std::uint16_t dialogFlags);
void StopTopMostTimer(ui::win::HWND dialog);
// Called from a dialog procedure's WM_TIMER for the top-most id: true when the dialog took the foreground.
bool TopMostTick(ui::win::HWND dialog);

}  // namespace reporting::dialogs
