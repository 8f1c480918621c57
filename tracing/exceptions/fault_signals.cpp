// Fault handlers (see fault_signals.h). The handler runs on the alternative
// stack with SA_NODEFER, so the signal stays unblocked when the exception
// leaves the handler: a second fault in the same thread is again a throw, not
// a kill by the kernel. The unwinder passes the signal frame (libgcc knows the
// kernel's restorer) and resumes at the faulting instruction's landing pad.
#include "tracing/exceptions/fault_signals.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/ucontext.h>
#include <unistd.h>

#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "tracing/exceptions/exception_abi.h"
#include "tracing/exceptions/dispatch.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/modules/module_info.h"
#include "tracing/stacks/call_sites.h"
#include "tracing/stacks/context_walk.h"
#include "tracing/util/memory.h"
#include "tracing/util/process_helpers.h"
#include "tracing/util/signal_stack.h"
#include "tracing/util/text_helpers.h"

namespace tracing {

namespace {

constexpr std::array<int, 6> kSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
struct sigaction gPrevious[kSignals.size()];
bool gInstalled = false;

// How near the stack pointer a faulting access counts as a stack overflow.
constexpr std::uintptr_t kStackOverflowReach = 64 * 1024;

// Created on the thread's first request and freed when the thread ends.
thread_local std::unique_ptr<TAlternateSignalStack> tSignalStack;

std::string Hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// Gives the signal the action it had before the library and sends it again:
// the program meets it as it would without the library. With SA_NODEFER it
// arrives while this handler still runs.
void PassOnSignal(int signal) {
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        if (kSignals[i] == signal) sigaction(signal, &gPrevious[i], nullptr);
    raise(signal);
}

// Keeps what the report shows of the signal: the registers and the siginfo.
void SaveFaultContext(TThreadRecord& record, const siginfo_t* info, const ucontext_t* context) {
    static_assert(sizeof record.faultRegisters == sizeof context->uc_mcontext.gregs);
    std::memcpy(record.faultRegisters, context->uc_mcontext.gregs, sizeof record.faultRegisters);
    record.faultInfo = *info;
    // The words at the stack pointer, for the report's stack dump: a caught
    // fault is reported after its frames were unwound and the stack reused.
    const auto* sp = reinterpret_cast<const std::uint64_t*>(context->uc_mcontext.gregs[REG_RSP]);
    for (int i = 0; i < kFaultStackWords; ++i)
        if (!SafeReadMemory(sp + i, &record.faultStackWords[i], sizeof record.faultStackWords[i]))
            record.faultStackWords[i] = 0;
    record.faultContextSaved = true;
}

std::string SignalText(int signal, const siginfo_t* info) {
    std::string text;
    switch (signal) {
        case SIGABRT: text = "Abnormal program termination"; break;
        case SIGTRAP: text = "Trace or breakpoint trap"; break;
        default: text = std::string("External exception: signal ") + std::to_string(signal); break;
    }
    if (info->si_code == SI_USER && info->si_pid != getpid())
        text += " (sent by process " + std::to_string(info->si_pid) + ")";
    return text;
}

// The last-chance path: report once, from the interrupted code's stack, and end by the signal.
[[noreturn]] void LastChance(int signal, const siginfo_t* info, const ucontext_t* context, bool synchronous,
                             const char* what = nullptr) {
    TThreadRecord& record = CurrentThreadRecord();
    // Not in the library's own threads: the thread waiting for a worker holds
    // the dispatch lock, and a report of the library's own fault would wait
    // for it for ever.
    if (record.raiseHandler == 0 && record.insideDispatch == 0 && LibraryWorking() && !ThreadIgnored(gettid())) {
        record.raiseHandler = 1;
        record.faultSignal = signal;
        SaveFaultContext(record, info, context);
        const auto ip = reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]);
        // Walked here, on the alternate stack, while the interrupted frames
        // are intact; the processing runs inline below them.
        const void* frames[kRaiseStackFrames];
        const int count = WalkFromSignalContext(context, frames, kRaiseStackFrames);
        // A signal sent by the program (abort, assert, raise, kill) names
        // where the program called the run time: the run time's frames of
        // the sending call go. A fault names its faulting instruction,
        // wherever that lies.
        const int first = synchronous ? 0 : FirstProgramFrame(frames, count);
        const plat::EExternal exception(what != nullptr ? std::string(what) : SignalText(signal, info), signal, ip);
        TDispatchRequest request;
        request.object = &exception;
        request.type = &typeid(exception);
        request.language = false;
        request.signal = signal;
        request.context = record.faultRegisters;
        request.systemRecord = &record.faultInfo;
        request.stackWords = record.faultStackWords;
        request.stackPointer = reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RSP]);
        if (count > 0) {
            request.address = frames[first];
            request.addressAfterCall = first > 0;
            request.stack = frames + first;
            request.stackCount = count - first;
        } else {
            // No unwind data on the way: a scan of the stack from the saved stack pointer.
            request.address = ip;
        }
        NotifyException(request);
    }
    EndByFaultSignal(signal);
}

// Bit 4 of the page-fault error code: the access was an instruction fetch. The
// kernel also reports the fetched address as the one accessed.
bool InstructionFetch(const siginfo_t* info, const ucontext_t* context) {
    return (context->uc_mcontext.gregs[REG_ERR] & 0x10) != 0 ||
           info->si_addr == reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]);
}

// An instruction fetch from an address with no code: a call through a null or
// stale function pointer, or into data. No unwind information covers that
// address, so the unwinder would stop there and the fault could reach neither
// a handler nor the program's frames. The call left its return address at the
// stack pointer: the frame is unwound as a debugger does, as if the call had not
// been made. The interrupted context continues at the caller's call
// instruction with the stack pointer it had before the call, which the
// caller's frame information describes, and whose call site names the
// caller's handler. Nothing changes when the word at the stack pointer is not
// the return address of a call.
void UnwindFromReturnAddress(TThreadRecord& record, ucontext_t* context) {
    greg_t* regs = context->uc_mcontext.gregs;
    std::uint64_t returnAddress = 0;
    if (!SafeReadMemory(reinterpret_cast<const void*>(regs[REG_RSP]), &returnAddress, sizeof returnAddress)) return;
    const CallSite site = MatchCallSite64(OwnProcessReader(), returnAddress);
    if (site.kind == CallKind::None || site.callAddress == 0 || site.callAddress >= returnAddress) return;
    record.faultReturnAddress = reinterpret_cast<const void*>(returnAddress);
    record.faultUnwindAddress = reinterpret_cast<const void*>(site.callAddress);
    regs[REG_RIP] = static_cast<greg_t>(site.callAddress);
    regs[REG_RSP] += static_cast<greg_t>(sizeof returnAddress);
}

void FaultHandler(int signal, siginfo_t* info, void* rawContext) {
    auto* context = static_cast<ucontext_t*>(rawContext);
    const void* address = reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]);
    // The abort that ends std::terminate after it was reported.
    if (signal == SIGABRT && TerminatePassedOn()) return PassOnSignal(signal);
    TThreadRecord& record = CurrentThreadRecord();
    // The kernel's own codes are positive; raise, kill, abort and sigqueue give SI_USER or below.
    const bool synchronous = info->si_code > 0 && signal != SIGABRT && signal != SIGTRAP;
    // A fault inside the library's own processing, an asynchronous signal, or no working library.
    if (!synchronous || record.raiseHandler != 0 || record.insideDispatch != 0 || !LibraryWorking())
        LastChance(signal, info, context, synchronous);
    // A stack overflow: the access lies next to the stack pointer (in the
    // guard page). It ends on the last-chance path: a landing pad near the
    // overflow would fault again on the exhausted stack. A jump into the stack
    // (a call of a buffer) fetches from there and is no overflow.
    const auto sp = static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
    const auto accessed = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t distance = accessed > sp ? accessed - sp : sp - accessed;
    if (signal == SIGSEGV && distance < kStackOverflowReach && !InstructionFetch(info, context))
        LastChance(signal, info, context, true, "Stack overflow");
    record.faultSignal = signal;
    record.faultAddress = address;
    record.faultDataAddress = info->si_addr;
    // The report shows the registers as the fault left them, before any unwinding below.
    SaveFaultContext(record, info, context);
    record.faultReturnAddress = nullptr;
    record.faultUnwindAddress = nullptr;
    const bool fetch = signal == SIGSEGV && InstructionFetch(info, context);
    if (fetch) UnwindFromReturnAddress(record, context);
    switch (signal) {
        case SIGSEGV:
        case SIGBUS: {
            // Bit 1 of the page-fault error code: a write.
            const TAccessKind kind = fetch ? TAccessKind::Execute
                                     : (context->uc_mcontext.gregs[REG_ERR] & 2) != 0 ? TAccessKind::Write
                                                                                      : TAccessKind::Read;
            const void* module = ModuleOfAddress(address);
            throw plat::EAccessViolation(
                AccessViolationText(reinterpret_cast<std::uintptr_t>(address),
                                    module != nullptr ? GetModuleFullName(module) : std::string(), kind,
                                    reinterpret_cast<std::uintptr_t>(info->si_addr)),
                signal, address);
        }
        case SIGFPE:
            if (info->si_code == FPE_INTDIV) throw plat::EDivByZero("Division by zero", signal, address);
            throw plat::EExternal("Floating point fault at address " + Hex(address), signal, address);
        default:
            throw plat::EExternal("Illegal instruction at address " + Hex(address), signal, address);
    }
}

}  // namespace

std::string AccessViolationText(std::uint64_t faultAddress, const std::string& moduleFile, TAccessKind kind,
                                std::uint64_t accessedAddress) {
    const std::string name = plat::ExtractFileName(moduleFile);
    std::string text = "Access violation at address " + HexText(faultAddress, 16);
    if (!name.empty()) text += " in module '" + name + "'";
    const char* access = kind == TAccessKind::Write ? "Write" : kind == TAccessKind::Execute ? "Execution" : "Read";
    text += std::string(". ") + access + " of address " + HexText(accessedAddress, 16);
    return text;
}

void EnsureSignalStack() {
    if (!tSignalStack) tSignalStack = std::make_unique<TAlternateSignalStack>();
}

bool InstallFaultHandlers() {
    if (gInstalled) return true;
    EnsureSignalStack();
    struct sigaction action {};
    action.sa_sigaction = FaultHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (sigaction(kSignals[i], &action, &gPrevious[i]) != 0) {
            for (std::size_t j = 0; j < i; ++j) sigaction(kSignals[j], &gPrevious[j], nullptr);
            return false;
        }
    }
    gInstalled = true;
    return true;
}

void RemoveFaultHandlers() {
    if (!gInstalled) return;
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
    gInstalled = false;
}

}  // namespace tracing
