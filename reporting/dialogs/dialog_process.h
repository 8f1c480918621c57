// The exception dialogs shown by a process of their own: when the program's GUI thread is the one reported
// as hung, no dialog can run on it, so the report library starts its dialog program (telvan-dialog, laid
// beside the program by the build), hands it what the dialog shows over a socket pair, serves the events
// the dialog fires (they run in the program, in the raising thread) and takes the user's choices back into
// the dialog context, as a dialog of its own leaves them. The dialog program runs the same dialogs on its own GUI
// thread.
//
// The exchange is a sequence of framed messages, each a type byte, a 32-bit little-endian length and that
// many bytes: the program sends the request; the dialog program may send warnings, warning clears and event
// calls (each event call answered by the program) and ends with its answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/services.h"
#include "reporting/dialogs/detailed_dialog.h"
#include "reporting/dialogs/exception_dialog.h"
#include "reporting/delivery/send_progress.h"

namespace reporting::dialogs {

// Which dialog the process shows. SendProgress: the send-progress window of the report's delivery, with the
// delivery's boxes (TSendProgressInOwnProcess). MessageBox: one box of the delivery while no window of it
// is up (ShowMessageBoxInOwnProcess).
enum class TProcessDialog : std::uint8_t { Exception = 0, ReproduceSteps = 1, SendProgress = 2, MessageBox = 3 };

// What the dialog shows and starts from.
struct TDialogRequest {
    TProcessDialog dialog = TProcessDialog::Exception;
    bool beep = false;
    bool guiProgram = true;
    std::uint16_t dataVersion = 0;      // of the options stream
    std::vector<std::uint8_t> options;  // the working options' stream
    std::string errorMessage;
    bool duplicate = false;
    int exceptionsProcessed = 1;
    std::string reportText;
    std::string userMailAddress;
    TDetailedPages pages;
    TDialogOutcome outcome;
    bool dialogVisible = false;  // LibraryDialogVisible of the program
    bool centred = true;  // the send-progress window: in the middle of the screen, else in its corner
    // The message box: its caption, text and icon.
    std::string boxCaption;
    std::string boxText;
    plat::MsgIcon boxIcon = plat::MsgIcon::None;
};

// What the user chose, and what the dialog changed of the options (the typed address goes into the report
// text on the program's side).
struct TDialogAnswer {
    TDialogOutcome outcome;
    bool dialogVisible = false;  // LibraryDialogVisible of the dialog program
    std::string userMailAddress;
    std::string mailSenderAddress;
    std::string reproduceText;
    std::uint16_t dialogFlags = 0;
};

std::vector<std::uint8_t> EncodeDialogRequest(const TDialogRequest& request);
std::vector<std::uint8_t> EncodeDialogAnswer(const TDialogAnswer& answer);
// Raise tracing::EOptionsStreamError on a message that ends early or holds a bad length or value.
TDialogRequest DecodeDialogRequest(const std::vector<std::uint8_t>& bytes);
TDialogAnswer DecodeDialogAnswer(const std::vector<std::uint8_t>& bytes);

// The dialog program: "telvan-dialog" in the folder of the running program.
std::string DialogProgramPath();

// Shows the dialog of the request in the dialog program and waits for it to end: the user's choices and what
// the dialog changed go into ctx as a dialog here leaves them (ctx.outcome, the address, the option changes);
// the events the dialog fires run through ctx. False when the program could not be started or ended without
// an answer (nothing is changed then).
bool ShowDialogInOwnProcess(TExceptionDialogContext& ctx, const TDetailedPages& pages, TProcessDialog dialog,
                            bool beep, bool guiProgram, const std::string& program = DialogProgramPath());

// The program's side of the exchange on a connected socket, after the request was sent: shows the dialog
// program's warnings, runs its event calls and answers them, and takes its answer into the processing as
// ShowDialogInOwnProcess says. False when the exchange ends, breaks or holds a damaged message before an
// answer (ctx is then left as it was).
bool ServeDialogProgram(TExceptionDialogContext& ctx, int socket);

// Shows a box of the delivery in the dialog program (its whole text, its OK) and waits until the user
// closed it. False when the program could not be started or ended without closing the box.
bool ShowMessageBoxInOwnProcess(const std::string& caption, const std::string& text, plat::MsgIcon icon,
                                const std::string& program = DialogProgramPath());

class TDialogChild;

// The send-progress window of a delivery whose program's GUI thread is hung, shown by the dialog program:
// the delivery's status texts and bar go to it, and its failures come as message boxes over it (the
// delivery waits for the user to close each, as for a box of the program's own), until Close.
class TSendProgressInOwnProcess final : public TSendProgressWindow {
public:
    // The window when the options want one (as StartSendProgress decides) and the dialog program brought it
    // up; else null.
    static std::unique_ptr<TSendProgressInOwnProcess> Start(const tracing::TTelvanModuleOptions& options,
                                                            const TDialogOutcome& outcome, bool centred,
                                                            const std::string& program = DialogProgramPath());
    ~TSendProgressInOwnProcess() override;
    void SetStatusText(const std::string& text) override;
    void SetBarPosition(int position) override;
    // Ends the window and the dialog program.
    void Close() override;
    void PumpMessages() override {}
    // The dialog program's message box over the window; returns when the user closed it (at once when the
    // dialog program is gone).
    void ShowMessageBox(const std::string& caption, const std::string& text,
                        plat::MsgIcon icon = plat::MsgIcon::Error);
    // Whether the window is still up (not closed, the dialog program still there).
    bool IsOpen() const { return connected_; }

private:
    explicit TSendProgressInOwnProcess(std::unique_ptr<TDialogChild> child);
    bool Send(std::uint8_t type, const std::vector<std::uint8_t>& body);
    std::unique_ptr<TDialogChild> child_;
    bool connected_ = true;
};

// The dialog program's side, on the socket it was given: reads the request, shows the dialog (on the calling
// thread, which must be the GUI thread of a running application) and sends the answer. Returns the process's
// exit status: 0 after an answer, 2 when the request could not be read.
int RunDialogProcess(int socket);

}  // namespace reporting::dialogs
