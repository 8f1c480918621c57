// Warnings, internal errors, the emergency reserve, the clipboard and the end
// of the program (see warnings.h).
#include "tracing/pipeline/warnings.h"

#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/base/exceptions.h"
#include "tracing/debuginfo/line_table.h"
#include "tracing/exceptions/exception_abi.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/modules/module_info.h"
#include "tracing/modules/rtti.h"
#include "tracing/util/variables.h"
#include "tracing/pipeline/processing_state.h"
#include "tracing/pipeline/gui_services.h"
#include "tracing/stacks/stack_walk.h"
#include "tracing/util/files.h"
#include "tracing/util/guarded.h"
#include "tracing/util/memory.h"
#include "tracing/util/process_helpers.h"
#include "tracing/util/text_helpers.h"
#include "platform/base/folders.h"

namespace tracing {

namespace {

// Turns library failures into stored warnings or an internal-error file, and keeps the state
// around them, down to ending or restarting the process. A failure arrives as an exception_ptr, is
// rethrown locally to learn its type and message, and ends as a debug line, a stored warning, a
// message box or a report file. gLock guards the last warning, the text strings and the registered
// mailer; the two flags and the reserve pointer are atomics used without it. Box, mailer and
// clipboard callbacks run with gLock released, because std::mutex is not recursive and a callback
// may call back in here.
std::mutex gLock;
TLibraryWarning gLastWarning;
std::string gCustomError;
std::string gLastMessage;
std::string gStartupFolder;
std::atomic<bool> gSendDialogVisible{false};
std::atomic<bool> gShowingUnits{false};

// 5 * 1,048,576 = 5,242,880 bytes. The mmap and both munmap calls must use the same size, or part
// of the block would stay mapped.
constexpr std::size_t kReserveSize = 0x500000;
std::atomic<void*> gReserve{nullptr};

constexpr const char* kLibraryVersionText = "6.1.0.5";
constexpr const char* kDevelopmentToolText = "g++ 12 (C++20), Linux x86-64";
// The message box answer of the Yes button.
constexpr int kIdYes = 6;

// The static is built at the first call, so a mailer can be registered while other static objects
// are still being constructed. The result is a bare reference: callers hold gLock while they copy
// from it or assign to it.
TInternalErrorMailer& InternalErrorMailer() {
    static TInternalErrorMailer mailer;
    return mailer;
}

// The file must be written and closed before this runs, because the mailer receives just its name.
void AskToMailInternalError(const std::string& message, const std::string& file) {
    const auto& box = GuiServices().MessageBox;
    if (!box) return;
    const int answer = box("Probably internal bug",
                           "Error: '" + message +
                               "'\r\n\r\nThis is an internal TelvanLog bug.\r\nDo you want to send the bug information "
                               "to TelvanLog author?",
                           0x242014);
    if (answer != kIdYes) return;
    TInternalErrorMailer mailer;
    {
        // Copying under the lock and calling after it is released keeps a slow mail program from
        // blocking other users of gLock, and lets the mailer register another one without
        // deadlock.
        std::lock_guard<std::mutex> lock(gLock);
        mailer = InternalErrorMailer();
    }
    const std::string subject = std::string("TelvanLog ") + kLibraryVersionText + " critical bug.";
    // An empty std::function throws when called, so it is tested first. No mailer and a mailer
    // that returns false both lead to the box below.
    if (mailer && mailer(kLibrarySupportAddress, subject, file)) return;
    box("Information",
        "The mail program could not be reached.\r\nPlease send the file \"" + file + "\" to " + kLibrarySupportAddress +
            " yourself.",
        0x242030);
}

// An exception_ptr gives no direct access to its object, so it is rethrown and caught here. An
// exception may have an empty message too, so callers must go by isException and not by the empty
// string.
std::string MessageOfFailure(std::exception_ptr failure, bool& isException) {
    isException = false;
    if (!failure) return "";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        isException = true;
        return e.what();
    } catch (...) {
    }
    return "";
}

std::string DateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own structure, where localtime would share one static buffer
    // between threads.
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &local);
    return text;
}

std::string SystemText() {
    utsname name{};
    if (uname(&name) != 0) return "Linux";
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

std::string EntryText(const TTelvanStackEntry& e) {
    const auto base = e.Module != nullptr ? reinterpret_cast<std::uintptr_t>(e.Module->Handle) : 0;
    std::string text = "$" + HexText(e.Address, 16) + " - [" + HexText(base, 16) + "] " +
                       (e.Module != nullptr ? e.Module->FileName : std::string());
    if (e.Level >= 4 || e.Line > 0)
        text += " - " + e.UnitName + " - " + e.ClassName + " - " + e.ProcName + " - " + std::to_string(e.Line) + "[" +
                std::to_string(e.LineOffset) + "]";
    return text;
}

}  // namespace

// The table is indexed by the numeric value of the code, so its order must follow the enum: value
// 5 picks "eeEmailSMTPError". Values past the last code read as "eeNone" instead of running off
// the table.
const char* ErrorCodeName(TTelvanLogErrorCode code) {
    static const char* const names[] = {"eeNone",           "eeShowError",     "eeLogError",     "eeEmailMAPIError",
                                        "eeEmailShellError", "eeEmailSMTPError", "eeWebHTTPError", "eeWebHTTPSError",
                                        "eeWebFTPError",     "eeWebTrakerError"};
    return code <= eeWebTrakerError ? names[code] : "eeNone";
}

// Returns a copy made under the lock, so a warning reported meanwhile cannot change the text the
// caller is reading.
TLibraryWarning LastLibraryWarning() {
    std::lock_guard<std::mutex> lock(gLock);
    return gLastWarning;
}

void ClearLibraryWarning() {
    std::lock_guard<std::mutex> lock(gLock);
    gLastWarning = TLibraryWarning{};
}

bool DebugOutputEnabled() { return DebuggerPresent() || std::getenv("KV_TRACING_DEBUG_OUTPUT") != nullptr; }

void WriteDebugOutput(const std::string& line) {
    if (!DebugOutputEnabled()) return;
    // The newline is joined first so that the line goes out in one write call, past the stdio
    // buffers. A failed write is ignored.
    const std::string text = line + "\n";
    (void)!write(2, text.data(), text.size());
}

void SetSendDialogVisible(bool visible) { gSendDialogVisible.store(visible); }

void ReportLibraryWarning(TTelvanLogErrorCode code, const std::string& message) {
    {
        // The scope ends before the output and the box below: a box can stay open for long, and
        // other threads need gLock meanwhile.
        std::lock_guard<std::mutex> lock(gLock);
        gLastWarning.Code = code;
        gLastWarning.Message = message;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(ProcessingState().record.ExceptionAddress);
    WriteDebugOutput(std::string("[WARNING] - Code: ") + ErrorCodeName(code) + " - Address: " + HexText(address, 16) +
                     " - Message: \"" + message + "\"");
    if (IsDeliveryFailure(code) && gSendDialogVisible.load() && GuiServices().MessageBox) {
        // An exception from the box stops here; otherwise reporting a warning could itself fail
        // the caller.
        try {
            GuiServices().MessageBox("Error.", message, 0x242010);
        } catch (...) {
        }
    }
}

// With section "Send", a std::exception saying "timeout" gives "[Send] timeout", while a thrown
// int or a null pointer gives "General 'Send' error."
void ReportLibraryFailure(TTelvanLogErrorCode code, const std::string& section, std::exception_ptr failure) {
    bool isException = false;
    const std::string message = MessageOfFailure(failure, isException);
    ReportLibraryWarning(code, isException ? "[" + section + "] " + message : "General '" + section + "' error.");
}

std::string InternalErrorFileName() { return GetProgramFileName() + ".log"; }

bool ShowingLibraryUnits() { return gShowingUnits.load(); }

// Collects the text first, then writes the file, then offers to mail it. An exception thrown while
// doing so is swallowed by the outer catch, so the flags are still lowered at the end.
void ReportInternalError(const std::string& section, std::exception_ptr failure) {
    try {
        if (failure) {
            // EAbort ends the report silently. This return and the debugger test below come before
            // the flags are raised, so neither has to lower them.
            try {
                std::rethrow_exception(failure);
            } catch (const EAbort&) {
                return;
            } catch (...) {
            }
        }
        if (!IsInsideIde() && !DebuggerPresent()) return;
        // Both switches go up before the address and the stack are resolved, so that they are in
        // force for those lookups.
        gShowingUnits.store(true);
        SetShowLibraryUnits(true);
        bool isException = false;
        std::string message = MessageOfFailure(failure, isException);
        std::string className;
        const TCaughtException caught = CurrentCaughtException();
        if (isException && caught.type != nullptr) className = SafeClassNameOfType(caught.type);
        if (!isException) message = "General internal error.";
        // The raise address the hooks saw for this object, when they saw it.
        const TLastException last = LastException();
        // The hooks may remember another exception than the one caught here, and its address would
        // point the report at the wrong code. Unless the object pointers match, the address stays
        // null, and the Dump and Address fields stay empty.
        const void* address = caught.object != nullptr && last.object == caught.object ? last.address : nullptr;
        TProcessingState& s = ProcessingState();
        const std::string lastExcept = s.type != nullptr ? SafeClassNameOfType(s.type) : std::string();
        WriteDebugOutput("[ERROR] - Section: " + section + " - Address: " +
                         HexText(reinterpret_cast<std::uintptr_t>(address), 16) + " - Message: \"" + message + "\"");
        std::string dump;
        unsigned char bytes[32];
        // The bytes go through SafeReadMemory because the address may no longer be readable; the
        // dump is then left empty.
        if (address != nullptr && SafeReadMemory(address, bytes, sizeof bytes))
            for (unsigned char b : bytes) dump += "$" + HexText(b, 2) + " ";
        std::string addressLine;
        if (address != nullptr) {
            TTelvanStackEntry entry;
            FillCallStackEntry(address, 0, entry, true, false);
            // Set again after the fill, so that the report prints the raise address itself
            // whatever the fill stored there.
            entry.Address = reinterpret_cast<std::uintptr_t>(address);
            addressLine = EntryText(entry);
        }
        // The current thread's stack from here up to its top.
        std::string stackText;
        auto stack = CreateRawCallStack(nullptr, __builtin_frame_address(0), ThreadStackBase(), 0, true, false, -1,
                                        -1, kAllStackLevels, &FillCallStackEntry);
        for (int i = 0; stack && i < stack->Count(); ++i) {
            // "Call Stack: " is 12 characters long, so the later entries line up under the first,
            // which follows the label directly.
            if (i > 0) stackText += std::string(12, ' ');
            stackText += HexText(static_cast<std::uint64_t>(i), 2) + " " + EntryText(*stack->GetEntry(i)) + "\r\n";
        }
        const std::string text = "Version   : " + std::string(kLibraryVersionText) + "\r\nDate      : " + DateText() +
                                 "\r\nOS        : " + SystemText() + "\r\nRAD       : " + kDevelopmentToolText +
                                 "\r\nDump      : " + dump + "\r\nSection   : " + section +
                                 "\r\nLastExcept: " + lastExcept + "\r\nAddress   : " + addressLine +
                                 "\r\nException : " + className + "\r\nMessage   : " + message +
                                 "\r\nCall Stack: " + stackText;
        const std::string file = InternalErrorFileName();
        // Truncation makes each report replace the previous one.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a write error that shows up this late, such as a full
        // disk, still marks the stream as failed before it is tested.
        out.close();
        // Nothing to send when the file could not be written.
        if (out) AskToMailInternalError(message, file);
    } catch (...) {
    }
    SetShowLibraryUnits(false);
    gShowingUnits.store(false);
}

// Registering an empty function removes the mailer; a Yes then leads to the box that asks for
// sending by hand.
void SetInternalErrorMailer(TInternalErrorMailer mailer) {
    std::lock_guard<std::mutex> lock(gLock);
    InternalErrorMailer() = std::move(mailer);
}

void ReserveEmergencyAddressSpace() {
    if (gReserve.load() != nullptr) return;
    // PROT_NONE with MAP_NORESERVE takes up addresses but no memory. A failed mapping leaves the
    // reserve unheld, and a later call tries again.
    void* block = mmap(nullptr, kReserveSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return;
    void* expected = nullptr;
    // Two threads can both pass the test above. The one that loses the exchange unmaps its own
    // block, so one reserve at most is held.
    if (!gReserve.compare_exchange_strong(expected, block)) munmap(block, kReserveSize);
}

void ReleaseEmergencyAddressSpace() {
    // The exchange hands the block to a single caller, so two releases at once cannot unmap it
    // twice.
    void* block = gReserve.exchange(nullptr);
    if (block != nullptr) munmap(block, kReserveSize);
}

bool EmergencyReserveHeld() { return gReserve.load() != nullptr; }

// Only EExternal and types derived from it count as not raised by the program; a thrown int gives
// true, a null pointer false.
bool IsLanguageException(std::exception_ptr exception) {
    if (!exception) return false;
    try {
        std::rethrow_exception(exception);
    } catch (const plat::EExternal&) {
        return false;
    } catch (...) {
    }
    return true;
}

void CopyTextToClipboard(const std::string& text) {
    if (text.empty() || !GuiServices().SetClipboardText) return;
    try {
        GuiServices().SetClipboardText(text);
    } catch (...) {
    }
}

void AssignCustomErrorText(const std::string& text) {
    std::lock_guard<std::mutex> lock(gLock);
    gCustomError = text;
}

// The custom text wins while it is not empty; assigning an empty one brings the exception's own
// message back.
std::string CurrentErrorMessage() {
    std::lock_guard<std::mutex> lock(gLock);
    return gCustomError.empty() ? gLastMessage : gCustomError;
}

std::string CustomErrorText() {
    std::lock_guard<std::mutex> lock(gLock);
    return gCustomError;
}

void SetLastExceptionMessage(const std::string& text) {
    std::lock_guard<std::mutex> lock(gLock);
    gLastMessage = text;
}

void SetStartupFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(gLock);
    gStartupFolder = folder;
}

std::string StartupFolder() {
    std::lock_guard<std::mutex> lock(gLock);
    return gStartupFolder;
}

void TerminateOrRestart(bool restart) {
    // _exit does not flush the stdio buffers, so pending output would be lost without these two
    // calls.
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit skips the exit clean-up that removes the private folder, and a restarted program may start
    // before this process is gone, when its clean-up of ended processes' folders still spares this one.
    plat::RemoveTempFolder();
    if (restart) {
        // Everything the child needs is prepared before the fork: after it only
        // async-signal-safe calls are allowed.
        std::vector<std::string> arguments;
        {
            // The kernel separates the arguments with NUL bytes: "app\0\0-v\0" gives "app", an
            // empty argument and "-v". The final NUL adds no extra one.
            std::ifstream in("/proc/self/cmdline", std::ios::binary);
            std::string argument;
            while (std::getline(in, argument, '\0')) arguments.push_back(argument);
        }
        std::vector<std::string> environment;
        const auto published = PublishedVariables();
        // Inherited entries whose name is published are dropped and the published values appended
        // below, so a name does not appear twice with different values.
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (published.count(name) == 0) environment.push_back(entry);
        }
        for (const auto& [name, value] : published) environment.push_back(name + "=" + value);
        std::vector<char*> argv;
        // The pointers lead into the strings of arguments, as those in envp do into environment,
        // so neither vector may change from here until execve.
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        // Fetched before the fork because StartupFolder takes gLock: another thread could hold it
        // at the fork, and in the child it would then never be released.
        const std::string folder = StartupFolder();
        std::string exe = GetProgramFileName();
        // When the command line could not be read, argv holds just the closing null, and the
        // process ends without a restart.
        if (!argv.empty() && argv[0] != nullptr) {
            const pid_t child = fork();
            if (child == 0) {
                // Its own process group keeps signals sent to the old group, such as Ctrl+C in a
                // terminal, from reaching the new program.
                setpgid(0, 0);
                if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
                // execve returns only on failure. The child must then leave by _exit, or it would
                // run on as a second copy of this program.
                execve(exe.c_str(), argv.data(), envp.data());
                _exit(127);
            }
        }
    }
    // Reached by the parent, also when the fork failed.
    _exit(1);
}

}  // namespace tracing
