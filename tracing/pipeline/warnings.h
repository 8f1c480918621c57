// The library never lets its own failures escape into the program: failures
// of the dialog, log and delivery stages become warnings with an error code,
// failures inside the processing or the library's start-up and shut-down
// become internal-error reports that leave a trace only when a debugger (or
// strace) is attached. Also the small services the processing and the report
// library share: the emergency address-space reserve, the clipboard, the
// custom error message, and ending or restarting the program.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "tracing/pipeline/error_codes.h"

namespace tracing {


struct TLibraryWarning {
    TTelvanLogErrorCode Code = eeNone;
    std::string Message;
};
TLibraryWarning LastLibraryWarning();
void ClearLibraryWarning();
// Keeps the warning and writes "[WARNING] - Code: ... - Address: ... -
// Message: "..."" to the debug output; codes 5 to 9 also show a message box
// "Error." while the send-progress dialog is up.
void ReportLibraryWarning(TTelvanLogErrorCode code, const std::string& message);
// A failure of the mail or web delivery (codes 5 to 9): the warnings the user sees in a box "Error.".
inline bool IsDeliveryFailure(TTelvanLogErrorCode code) { return code >= eeEmailSMTPError && code <= eeWebTrakerError; }
// The warning "[<section>] <message>" of the exception in force, or
// "General '<section>' error." for a thrown value that is no std::exception.
void ReportLibraryFailure(TTelvanLogErrorCode code, const std::string& section, std::exception_ptr failure);
// Set by the report library while its send-progress dialog is shown.
void SetSendDialogVisible(bool visible);

// The debug output: stderr, when a debugger is attached or the environment
// variable KV_TRACING_DEBUG_OUTPUT is set.
bool DebugOutputEnabled();
void WriteDebugOutput(const std::string& line);

// The internal-error report of a failure inside the processing (section = the
// decimal progress code) or a guarded section. Outside a debugger it does
// nothing. Otherwise: the "[ERROR]" debug line, and the text block (version,
// date, system, dump, section, call stack...) saved as the program's file name
// with ".log" appended.
void ReportInternalError(const std::string& section, std::exception_ptr failure);
// The file the internal-error text goes to.
std::string InternalErrorFileName();
// Once the file is written, a message box of the GUI services asks "Probably internal bug" whether to mail
// it to the library's support address; on Yes the mailer the report library registers hands it to the
// user's mail program, and when that fails (or none is registered) an "Information" box names the file
// and the address to send it to by hand. A console program is not asked.
inline constexpr const char* kLibrarySupportAddress = "telvanlog-support@localhost";
using TInternalErrorMailer =
    std::function<bool(const std::string& recipient, const std::string& subject, const std::string& file)>;
void SetInternalErrorMailer(TInternalErrorMailer mailer);
// Raised while an internal error is reported (the library's own units are shown).
bool ShowingLibraryUnits();

// The emergency reserve: 5 MB of address space with no access, released while
// a processing runs so that even an out-of-memory error can be reported.
void ReserveEmergencyAddressSpace();
void ReleaseEmergencyAddressSpace();
bool EmergencyReserveHeld();

// A thrown value raised by the program, not made from a hardware fault.
bool IsLanguageException(std::exception_ptr exception);

// Puts a non-empty text on the clipboard through the GUI services.
void CopyTextToClipboard(const std::string& text);

// The custom error message replaces the exception's message in the dialog.
void AssignCustomErrorText(const std::string& text);
std::string CurrentErrorMessage();
// The custom error text alone (empty when none is set for the exception being processed).
std::string CustomErrorText();
// The printable message of the last processed exception.
void SetLastExceptionMessage(const std::string& text);

// The folder that was current when the library started (a restart starts there).
void SetStartupFolder(const std::string& folder);
std::string StartupFolder();
// Ends the process with exit code 1; with restart, first starts the program
// again with the same arguments in the start-up folder (its environment gets
// the published variables). Never returns.
[[noreturn]] void TerminateOrRestart(bool restart);

}  // namespace tracing
