// The raise entries and the handled decision (see raise_hooks.h).
//
// The decision runs the unwinder's search phase ahead of time: _Unwind_Backtrace
// visits the frames of the raising thread, and each frame's own personality
// routine (read from the CIE of its FDE, so that a frame of another language is
// never read with the C++ rules) is asked with _UA_SEARCH_PHASE. The C++
// personality also answers "handler found" for a frame whose noexcept
// boundary the exception would cross and for a call outside its call-site
// table; both lead to std::terminate, so both count as "not handled". It stores
// the filter it found in the exception's header, which tells the two apart from
// a real catch and, through the LSDA's type table, a catch (...) from a typed one.
//
// Walking frames costs far more than the throw itself, so a raise walks only
// what it needs: the verdict cache is keyed by the first kKeyFrames return
// addresses (the chain up to the catching frame and a few callers beyond), and
// the raise-time stack copy of a handled exception holds the frames up to
// there. The frames above it are still on the stack while the catch runs;
// they are added when the copy is asked for (RaiseStackCopy). An exception
// that is not handled is walked in full before it is dispatched.
//
// The copies are the raising thread's own, one for each exception object, so
// that a report names the exception a catch holds with that exception's raise:
// while an exception unwinds, a destructor may throw and catch one of its own,
// and other threads raise theirs at any time.
#include "tracing/exceptions/raise_hooks.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <unwind.h>
#include <vector>

#include "platform/base/exceptions.h"
#include "tracing/exceptions/dispatch.h"
#include "tracing/exceptions/exception_abi.h"
#include "tracing/hooking/hooks.h"
#include "tracing/modules/module_info.h"
#include "tracing/modules/verdict_cache.h"
#include "tracing/stacks/context_walk.h"

namespace tracing {

namespace {

thread_local TThreadRecord tRecord;  // zero for a new thread
thread_local THandledDecision tLastDecision;

std::atomic<bool> gWorking{false};
std::atomic<bool> gReportHandled{false};

std::mutex gIgnoreLock;
std::vector<long> gIgnored;

constexpr int kMaxWrappers = 8;
std::atomic<const void*> gWrappers[kMaxWrappers];

// This thread's raises: the few last exception objects it raised, each with
// its stack copy. An exception whose last catch ended stays (it may be kept in
// an exception_ptr and raised again) until its slot is wanted.
constexpr int kRaiseRecords = 8;
struct TRaiseRecord {
    std::uint64_t order = 0;  // 0: free; else the raise's number on this thread (later raises are larger)
    bool ended = false;       // its last catch ended: the object may be gone
    TRaiseStackCopy copy;
};
// Allocated at the thread's first raise, not in its static thread-local
// block: that block comes out of every thread's stack, and a thread made with
// a small stack would not start. Plain memory of the C library: the raise path
// neither throws nor goes through the leak tracker's operator new.
struct TRaiseRecords {
    TRaiseRecord* records = nullptr;
    TRaiseRecords() = default;
    TRaiseRecords(const TRaiseRecords&) = delete;
    TRaiseRecords& operator=(const TRaiseRecords&) = delete;
    ~TRaiseRecords() {
        std::free(records);
        records = nullptr;
    }
};
thread_local TRaiseRecords tRaises;
thread_local std::uint64_t tRaiseCount = 0;

// This thread's records; nullptr when it has none (yet, or no memory).
TRaiseRecord* RaiseRecords(bool create) {
    // A zeroed block is a free record of every slot (no constructor has work to do).
    static_assert(std::is_aggregate_v<TRaiseRecord> && std::is_trivially_destructible_v<TRaiseRecord>);
    if (tRaises.records == nullptr && create)
        tRaises.records = static_cast<TRaiseRecord*>(std::calloc(kRaiseRecords, sizeof(TRaiseRecord)));
    return tRaises.records;
}

// Frames in the key of the verdict cache: the catching frames of ordinary code
// lie within them; a raise whose handler lies deeper is decided by a search
// every time.
constexpr int kKeyFrames = 6;

std::mutex gLastLock;
TLastException gLast;

using RaiseFn = _Unwind_Reason_Code (*)(_Unwind_Exception*);
using ThrowFn = void (*)(void*, std::type_info*, void (*)(void*));
using EndCatchFn = void (*)();
using RethrowFn = void (*)();
// std::rethrow_exception(std::exception_ptr): the class is passed by the address of the caller's copy.
using RethrowExceptionFn = void (*)(const void*);
constexpr const char* kRethrowException = "_ZSt17rethrow_exceptionNSt15__exception_ptr13exception_ptrE";
RaiseFn gRealRaise = nullptr;
ThrowFn gRealThrow = nullptr;
EndCatchFn gRealEndCatch = nullptr;
RethrowFn gRealRethrow = nullptr;
RethrowExceptionFn gRealRethrowException = nullptr;
std::terminate_handler gPreviousTerminate = nullptr;
std::atomic<bool> gTerminatePassedOn{false};

thread_local long tThreadId = 0;
// The kernel's id of the calling thread, asked once per thread.
long ThreadId() {
    if (tThreadId == 0) tThreadId = static_cast<long>(gettid());
    return tThreadId;
}

bool IsThreadWrapper(std::uintptr_t regionStart) {
    for (auto& w : gWrappers) {
        const void* f = w.load(std::memory_order_relaxed);
        if (f != nullptr && reinterpret_cast<std::uintptr_t>(f) == regionStart) return true;
    }
    return false;
}

// --- the search phase ahead of the unwinder ---

struct TWalk {
    _Unwind_Exception* exception = nullptr;
    std::uintptr_t startIp = 0;  // frames before this return address are the hooks' own
    bool started = false;
    bool decide = false;         // call the personalities (else only collect the addresses)
    bool decided = false;
    THandledDecision decision;
    std::uintptr_t raiseCfa = 0;
    std::uintptr_t lastCfa = 0;  // canonical frame address of the last frame visited
    int limit = kRaiseStackFrames;  // frames visited at most (without decide)
    int visited = 0;
    bool reachedEnd = false;     // the walk saw the outermost frame
    int count = 0;
    // Only the first count entries are written and read: not cleared, since
    // every throw makes one.
    const void* frames[kRaiseStackFrames];
};

void Classify(TWalk& walk, _Unwind_Context* context) {
    // The filter the personality found (it stored it like the real search phase).
    const int filter = HandlerSwitchValueOf(walk.exception);
    if (filter <= 0) {
        // A noexcept boundary or no call-site entry: std::terminate.
        walk.decision.handled = false;
        walk.decided = true;
        return;
    }
    const bool catchAll =
        CatchTypeOfFilter(static_cast<const std::uint8_t*>(_Unwind_GetLanguageSpecificData(context)), filter) ==
        nullptr;
    if (walk.decision.handlerCount == 0 && IsThreadWrapper(_Unwind_GetRegionStart(context))) {
        walk.decision.handled = false;
        walk.decision.mode = kModeThreadWrapper;
        walk.decision.handlerCount = 1;
        walk.decision.firstHandlerKind = catchAll ? kHandlerCatchAll : kHandlerTyped;
        walk.decided = true;
        return;
    }
    walk.decision.handled = true;
    walk.decision.handlerCount = 1;
    walk.decision.firstHandlerKind = catchAll ? kHandlerCatchAll : kHandlerTyped;
    walk.decided = true;
}

_Unwind_Reason_Code VisitFrame(_Unwind_Context* context, void* argument) {
    auto& walk = *static_cast<TWalk*>(argument);
    int beforeInsn = 0;
    const std::uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInsn);
    if (ip == 0) {
        walk.reachedEnd = true;
        return _URC_END_OF_STACK;
    }
    if (!walk.started) {
        if (ip != walk.startIp) return _URC_NO_REASON;
        walk.started = true;
        walk.raiseCfa = _Unwind_GetCFA(context);
    }
    if (walk.count < kRaiseStackFrames) walk.frames[walk.count++] = reinterpret_cast<const void*>(ip);
    ++walk.visited;
    walk.lastCfa = _Unwind_GetCFA(context);
    if (!walk.decide) return walk.count < walk.limit ? _URC_NO_REASON : _URC_END_OF_STACK;
    // The frame's own personality, found from the instruction inside the frame.
    const std::uintptr_t lookup = beforeInsn ? ip : ip - 1;
    PersonalityFn personality = PersonalityOfAddress(reinterpret_cast<void*>(lookup));
    if (personality == nullptr) return _URC_NO_REASON;
    const _Unwind_Reason_Code rc =
        personality(1, _UA_SEARCH_PHASE, walk.exception->exception_class, walk.exception, context);
    if (rc == _URC_CONTINUE_UNWIND) return _URC_NO_REASON;
    if (rc == _URC_HANDLER_FOUND) {
        if (IsCxxException(walk.exception)) {
            Classify(walk, context);
        } else {
            walk.decision.handled = true;
            walk.decision.handlerCount = 1;
            walk.decided = true;
        }
    } else {
        walk.decided = true;  // the personality failed: the real search fails the same way
    }
    return _URC_END_OF_STACK;
}

// A fault at an address with no code was unwound from its caller's call (see
// FaultHandler): the caller's frame holds that call, not a return address. It
// gets the return address its call left, as every other frame of the copy has,
// and the frame before it (the signal's) becomes the faulting address, which
// is where the report's rows start for any fault.
void StandInForSignalFrame(TWalk& walk, const void* address) {
    const TThreadRecord& record = tRecord;
    for (int i = 1; i < walk.count; ++i) {
        if (walk.frames[i] != record.faultUnwindAddress) continue;
        walk.frames[i] = record.faultReturnAddress;
        walk.frames[i - 1] = address;
        return;
    }
}

// A key for the verdict cache that tells raises apart which reach the same
// site with the same stack depth through different callers: the chain of
// return addresses the walk collected (FNV-1a), with the raising frame's CFA.
std::uintptr_t ChainKey(const TWalk& walk) {
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (v >> (i * 8)) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    mix(walk.raiseCfa);
    for (int i = 0; i < walk.count; ++i) mix(reinterpret_cast<std::uintptr_t>(walk.frames[i]));
    return static_cast<std::uintptr_t>(hash);
}

// True when the walk holds the whole stack (or as much of it as a copy keeps).
bool WholeStack(const TWalk& walk) { return walk.reachedEnd || walk.count >= kRaiseStackFrames; }

// This thread's record of the exception object; one whose last catch ended
// only when `ended` allows it. With a type, the record must be of that type.
TRaiseRecord* FindRaise(const void* object, const std::type_info* type, bool ended) {
    TRaiseRecord* records = RaiseRecords(false);
    if (object == nullptr || records == nullptr) return nullptr;
    for (TRaiseRecord& r : std::span(records, kRaiseRecords))
        if (r.order != 0 && r.copy.object == object && (type == nullptr || r.copy.type == type) &&
            (ended || !r.ended))
            return &r;
    return nullptr;
}

// The slot for a new raise of the object: its own (a new exception where a
// gone one was), else a free one, else the oldest whose catch ended, else the
// oldest.
TRaiseRecord& SlotForRaise(TRaiseRecord* records, const void* object) {
    const std::span<TRaiseRecord> all(records, kRaiseRecords);
    for (TRaiseRecord& r : all)
        if (object != nullptr && r.order != 0 && r.copy.object == object) return r;
    TRaiseRecord* best = &all.front();
    for (TRaiseRecord& r : all) {
        if (r.order == 0) return r;
        if ((r.ended && !best->ended) || (r.ended == best->ended && r.order < best->order)) best = &r;
    }
    return *best;
}

TRaiseRecord* LatestRaise() {
    TRaiseRecord* records = RaiseRecords(false);
    if (records == nullptr) return nullptr;
    TRaiseRecord* latest = nullptr;
    for (TRaiseRecord& r : std::span(records, kRaiseRecords))
        if (r.order != 0 && (latest == nullptr || r.order > latest->order)) latest = &r;
    return latest;
}

void SaveRaise(const TWalk& walk, const void* address, const void* object, const std::type_info* type,
               bool language) {
    TRaiseRecord* records = RaiseRecords(true);
    if (records == nullptr) return;
    TRaiseRecord& r = SlotForRaise(records, object);
    r.order = ++tRaiseCount;
    r.ended = false;
    TRaiseStackCopy& copy = r.copy;
    copy.threadId = ThreadId();
    copy.object = object;
    copy.type = type;
    copy.address = address;
    copy.language = language;
    copy.count = walk.count;
    copy.partial = !WholeStack(walk);
    copy.lastCfa = walk.lastCfa;
    std::memcpy(copy.frames, walk.frames, sizeof(const void*) * static_cast<std::size_t>(walk.count));
}

void WalkFrom(TWalk& walk, _Unwind_Exception* exception, std::uintptr_t startIp) {
    walk.exception = exception;
    walk.startIp = startIp;
    if (_Unwind_Backtrace(VisitFrame, &walk) == _URC_END_OF_STACK) walk.reachedEnd = true;
}

// Decides, and leaves in `frames` the walk that holds the stack seen (the key
// walk on a cache hit, the search walk otherwise).
THandledDecision IsExceptionHandled(_Unwind_Exception* exception, const std::type_info* type, const void* address,
                                    std::uintptr_t startIp, TWalk& keyWalk, TWalk& search, TWalk*& frames) {
    keyWalk.limit = kKeyFrames;
    WalkFrom(keyWalk, exception, startIp);
    const std::uintptr_t key = ChainKey(keyWalk);
    frames = &keyWalk;
    TVerdict verdict;
    if (LookupVerdictOfType(type, address, key, verdict)) {
        THandledDecision d;
        d.handled = verdict.Handled;
        d.handlerCount = verdict.HandlerCount;
        d.mode = verdict.ThreadStart ? kModeThreadWrapper : kModeNormal;
        d.firstHandlerKind = verdict.FirstHandlerKind;
        d.fromCache = true;
        return d;
    }
    search.decide = true;
    WalkFrom(search, exception, startIp);
    frames = &search;
    // Without any catching frame the exception reaches the end of the stack.
    THandledDecision d = search.decision;
    // The verdict follows from the frames the search visited; the key names
    // them only when they all lie within the key's frames.
    if (search.visited <= keyWalk.visited) {
        verdict.Handled = d.handled;
        verdict.HandlerCount = d.handlerCount;
        verdict.ThreadStart = d.mode == kModeThreadWrapper;
        verdict.FirstHandlerKind = d.firstHandlerKind;
        RememberVerdictOfType(type, address, key, verdict);
    }
    return d;
}

// Completes a partial raise-time copy from the live stack of its thread: the
// frame it ends with is found again by its canonical frame address, and its
// callers are appended.
struct TCompletion {
    TRaiseStackCopy* copy = nullptr;
    bool found = false;
};

_Unwind_Reason_Code CompleteFrame(_Unwind_Context* context, void* argument) {
    auto& completion = *static_cast<TCompletion*>(argument);
    int beforeInsn = 0;
    const std::uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInsn);
    if (ip == 0) return _URC_END_OF_STACK;
    TRaiseStackCopy& copy = *completion.copy;
    if (!completion.found) {
        const std::uintptr_t cfa = _Unwind_GetCFA(context);
        if (cfa == copy.lastCfa) completion.found = true;
        // Past it (the stack grows down): that frame has returned.
        return cfa > copy.lastCfa ? _URC_END_OF_STACK : _URC_NO_REASON;
    }
    if (copy.count >= kRaiseStackFrames) return _URC_END_OF_STACK;
    copy.frames[copy.count++] = reinterpret_cast<const void*>(ip);
    return _URC_NO_REASON;
}

// Completes a partial copy in place; it stays as it was saved when its last
// frame has returned.
void CompleteFromLiveStack(TRaiseStackCopy& copy) {
    if (!copy.partial) return;
    TCompletion completion;
    completion.copy = &copy;
    _Unwind_Backtrace(CompleteFrame, &completion);
    if (completion.found) copy.partial = false;
}

// --- the hooks ---

extern "C" void ThrowHook(void* object, std::type_info* type, void (*destructor)(void*)) {
    TThreadRecord& record = tRecord;
    if (record.raiseHandler == 0) {
        record.throwObject = object;
        record.throwAddress = __builtin_return_address(0);
    }
    gRealThrow(object, type, destructor);
    __builtin_unreachable();
}

// `throw;` in the program: its call is the raise when this thread did not
// throw the exception itself (it was thrown before the library started).
extern "C" void RethrowHook() {
    TThreadRecord& record = tRecord;
    if (record.raiseHandler == 0) {
        record.rethrowObject = CurrentCaughtException().object;
        record.rethrowAddress = __builtin_return_address(0);
    }
    gRealRethrow();
    __builtin_unreachable();
}

// std::rethrow_exception in the program: its call is the raise when the
// exception was thrown by another thread (or before the library started).
extern "C" void RethrowExceptionHook(const void* pointer) {
    TThreadRecord& record = tRecord;
    if (record.raiseHandler == 0) {
        // An exception_ptr holds the thrown object's address.
        record.rethrowObject = *static_cast<const void* const*>(pointer);
        record.rethrowAddress = __builtin_return_address(0);
    }
    gRealRethrowException(pointer);
    __builtin_unreachable();
}

extern "C" _Unwind_Reason_Code RaiseHook(_Unwind_Exception* exception) {
    HandleRaisedException(exception, __builtin_return_address(0));
    return gRealRaise(exception);
}

// A caught fault reported from its handler (the class library's exception
// event, the end of its catch): the registers the fault handler saved belong
// to it when the fault was this thread's last raise at the same address.
void AttachFaultContext(TDispatchRequest& request) {
    if (!tRecord.faultContextSaved || request.address != tRecord.faultAddress) return;
    if (request.address == nullptr) {
        // A fault at address zero (a call through a null pointer) has no address
        // to match: the exception must be this thread's raise of a fault there.
        const TRaiseRecord* raise = FindRaise(request.object, nullptr, false);
        if (raise == nullptr || raise->copy.language || raise->copy.address != nullptr) return;
    }
    request.context = tRecord.faultRegisters;
    request.stackWords = tRecord.faultStackWords;
    request.systemRecord = &tRecord.faultInfo;
    request.addressAfterCall = false;
}

extern "C" void EndCatchHook() {
    const TCaughtException caught = CurrentCaughtException();
    // The last catch of this exception ends and it is not being rethrown.
    const bool lastCatch =
        caught.object != nullptr && caught.handlerCount == 1 && CatchesOfObject(caught.object) == 1;
    if (gReportHandled.load(std::memory_order_relaxed) && gWorking.load(std::memory_order_relaxed) &&
        tRecord.raiseHandler == 0 && !ThreadIgnored(ThreadId())) {
        if (lastCatch && caught.object != tRecord.lastDispatchedObject) {
            tRecord.raiseHandler = 1;
            const TRaiseStackCopy copy = RaiseStackCopyOf(caught.object, caught.type);
            TDispatchRequest request;
            request.object = caught.object;
            request.type = caught.type;
            request.address = copy.address;
            request.addressAfterCall = copy.threadId == 0 || copy.language;
            request.handled = true;
            if (copy.threadId != 0) {  // the stack saved at this thread's raise of it
                request.stack = copy.frames;
                request.stackCount = copy.count;
            }
            AttachFaultContext(request);
            {
                std::lock_guard<std::recursive_mutex> lock(DispatchLock());
                DispatchException(request);
            }
            tRecord.raiseHandler = 0;
        }
    }
    if (lastCatch)
        if (TRaiseRecord* raise = FindRaise(caught.object, caught.type, false)) raise->ended = true;
    gRealEndCatch();
}

// Hands the end of the program to the terminate handler that was in place
// before the library's, as if the library were not there: usually the run
// time's, which names the cause on stderr and aborts. That abort is the end
// already reported, not a new fault (the fault handler passes it on).
[[noreturn]] void TerminateHandler();
[[noreturn]] void PassOnTerminate() {
    gTerminatePassedOn.store(true);
    const std::terminate_handler previous = gPreviousTerminate;
    if (previous != nullptr && previous != &TerminateHandler) previous();
    std::abort();
}

// std::terminate, from any cause. An exception that escaped everything was
// reported by the raise-time decision already (unless it was thrown before
// the hooks were in place); a call without an active exception (an explicit
// call, a joinable std::thread destroyed, a pure virtual call, `throw;`
// outside a catch) is reported here, from the program's call into the run
// time. Only the first call in the process reports.
[[noreturn]] void TerminateHandler() {
    static std::atomic<bool> entered{false};
    const TCaughtException caught = CurrentCaughtException();
    TThreadRecord& record = tRecord;
    if (!entered.exchange(true) && gWorking.load() && record.raiseHandler == 0 && record.insideDispatch == 0 &&
        !ThreadIgnored(ThreadId()) && (caught.object == nullptr || caught.object != record.lastDispatchedObject)) {
        record.raiseHandler = 1;
        const void* frames[kRaiseStackFrames];
        const int count = WalkRuntimeCallers(frames, kRaiseStackFrames);
        TDispatchRequest request;
        // Outlives the processing, which runs while this frame waits.
        const plat::Exception noActive("terminate called without an active exception");
        const TRaiseStackCopy copy = RaiseStackCopyOf(caught.object, caught.type);
        if (caught.object != nullptr) {
            request.object = caught.object;
            request.type = caught.type;
        } else {
            request.object = &noActive;
            request.type = &typeid(noActive);
        }
        if (copy.threadId != 0 && copy.count > 0) {
            // The stack of its raise.
            request.address = copy.address;
            request.stack = copy.frames;
            request.stackCount = copy.count;
            request.addressAfterCall = copy.language;
        } else if (count > 0) {
            request.address = frames[0];
            request.stack = frames;
            request.stackCount = count;
            request.addressAfterCall = true;
        }
        {
            std::lock_guard<std::recursive_mutex> lock(DispatchLock());
            DispatchException(request);
        }
        record.lastDispatchedObject = request.object;
        record.raiseHandler = 0;
    }
    PassOnTerminate();
}

}  // namespace

TThreadRecord& CurrentThreadRecord() { return tRecord; }

THandledDecision LastDecision() { return tLastDecision; }

void HandleRaisedException(void* rawException, const void* hookReturn) {
    TThreadRecord& record = tRecord;
    if (record.raiseHandler != 0) return;
    record.raiseHandler = 1;
    const int savedErrno = errno;
    auto* exception = static_cast<_Unwind_Exception*>(rawException);
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    if (IsCxxException(exception)) {
        object = ThrownObjectOf(exception);
        type = ThrownTypeOf(exception);
    }
    const bool fault = record.faultSignal != 0;
    // An exception raised again keeps the raise where this thread threw it
    // first (where it arose, with the frames of that throw); one this thread
    // never threw is raised at the program's call that raised it again. Never
    // at the run time's own call of the unwinder.
    TRaiseRecord* earlier = nullptr;
    if (!fault && object != nullptr && object != record.throwObject && IsRaisedAgain(exception))
        earlier = FindRaise(object, type, true);
    bool language = !fault;
    const void* address = hookReturn;
    if (fault) {
        address = record.faultAddress;
    } else if (object != nullptr && object == record.throwObject) {
        address = record.throwAddress;
    } else if (earlier != nullptr) {
        address = earlier->copy.address;
        language = earlier->copy.language;
    } else if (object != nullptr && object == record.rethrowObject) {
        address = record.rethrowAddress;
    }
    record.throwObject = nullptr;
    record.rethrowObject = nullptr;
    // A new exception (not the rethrow of the one dispatched last): the old
    // object's address may be reused, so forget it.
    if (object != record.lastDispatchedObject) {
        record.lastDispatchedObject = nullptr;
        record.lastDispatchedAddress = nullptr;
    }
    RememberLastException(object, type, address, language);
    if (gWorking.load(std::memory_order_relaxed) && !ThreadIgnored(ThreadId())) {
        const auto startIp = reinterpret_cast<std::uintptr_t>(hookReturn);
        TWalk keyWalk;
        TWalk search;
        TWalk* seen = nullptr;
        const THandledDecision decision = IsExceptionHandled(exception, type, address, startIp, keyWalk, search, seen);
        tLastDecision = decision;
        // A dispatched exception is reported with the whole stack of the raise,
        // walked into the walk not holding it (both are large; the raise may
        // run on a signal's alternate stack). So is a fault: its first frames
        // may lie on the signal stack, gone by the time its catch asks for them.
        if ((!decision.handled || fault) && !WholeStack(*seen)) {
            TWalk& full = seen == &keyWalk ? search : keyWalk;
            full = TWalk();
            WalkFrom(full, exception, startIp);
            seen = &full;
        }
        if (fault && record.faultReturnAddress != nullptr) StandInForSignalFrame(*seen, address);
        const TWalk& walk = *seen;
        const void* const* frames = walk.frames;
        int frameCount = walk.count;
        if (earlier != nullptr) {
            // The frames of the first throw, completed while its catch still runs.
            earlier->order = ++tRaiseCount;
            earlier->ended = false;
            CompleteFromLiveStack(earlier->copy);
            frames = earlier->copy.frames;
            frameCount = earlier->copy.count;
        } else {
            SaveRaise(walk, address, object, type, language);
        }
        record.savedStackPointer = walk.raiseCfa;
        if (!decision.handled) {
            TDispatchRequest request;
            request.object = object;
            request.type = type;
            request.address = address;
            request.language = language;
            request.mode = decision.mode;
            request.signal = record.faultSignal;
            request.stack = frames;
            request.stackCount = frameCount;
            request.addressAfterCall = language;
            request.stackPointer = reinterpret_cast<const void*>(walk.raiseCfa);
            if (fault && record.faultContextSaved) {
                request.context = record.faultRegisters;
                request.systemRecord = &record.faultInfo;
                request.stackWords = record.faultStackWords;
            } else if (earlier != nullptr && !language) {
                AttachFaultContext(request);  // a caught fault raised again
            }
            {
                std::lock_guard<std::recursive_mutex> lock(DispatchLock());
                DispatchException(request);
            }
            if (decision.mode != kModeThreadWrapper) {
                record.lastDispatchedObject = object;
                record.lastDispatchedAddress = address;
            }
            if (fault) EndByFaultSignal(record.faultSignal);
        }
    }
    record.faultSignal = 0;
    errno = savedErrno;
    record.raiseHandler = 0;
}

bool InstallExceptionHooks(const TExceptionHookOptions& options) {
    SetExceptionHookOptions(options);
    gRealRaise = reinterpret_cast<RaiseFn>(dlsym(RTLD_DEFAULT, "_Unwind_RaiseException"));
    gRealThrow = reinterpret_cast<ThrowFn>(dlsym(RTLD_DEFAULT, "__cxa_throw"));
    gRealEndCatch = reinterpret_cast<EndCatchFn>(dlsym(RTLD_DEFAULT, "__cxa_end_catch"));
    gRealRethrow = reinterpret_cast<RethrowFn>(dlsym(RTLD_DEFAULT, "__cxa_rethrow"));
    gRealRethrowException = reinterpret_cast<RethrowExceptionFn>(dlsym(RTLD_DEFAULT, kRethrowException));
    if (gRealRaise == nullptr || gRealThrow == nullptr || gRealEndCatch == nullptr) return false;
    bool raisePatched = false;
    // Every loaded module: the program's throws call __cxa_throw through its
    // own GOT, libstdc++ calls _Unwind_RaiseException for throws and
    // std::rethrow_exception, and libgcc_s for `throw;`.
    // All from one walk of each module's relocations.
    std::vector<TImportPatch> imports = {
        {"_Unwind_RaiseException", reinterpret_cast<void*>(gRealRaise), reinterpret_cast<void*>(&RaiseHook),
         "_Unwind_RaiseException"},
        {"__cxa_throw", reinterpret_cast<void*>(gRealThrow), reinterpret_cast<void*>(&ThrowHook), "__cxa_throw"},
        {"__cxa_end_catch", reinterpret_cast<void*>(gRealEndCatch), reinterpret_cast<void*>(&EndCatchHook),
         "__cxa_end_catch"}};
    // The program's calls that raise an exception again, where the run time has them.
    if (gRealRethrow != nullptr)
        imports.push_back({"__cxa_rethrow", reinterpret_cast<void*>(gRealRethrow),
                           reinterpret_cast<void*>(&RethrowHook), "__cxa_rethrow"});
    if (gRealRethrowException != nullptr)
        imports.push_back({kRethrowException, reinterpret_cast<void*>(gRealRethrowException),
                           reinterpret_cast<void*>(&RethrowExceptionHook), "std::rethrow_exception"});
    // The mappings read once for every module: the writes put each page's protection back.
    std::optional<std::vector<MemoryRegion>> read;
    const std::vector<MemoryRegion>* regions = options.regions ? options.regions : &read.emplace(ReadMemoryRegions());
    for (const void* module : LoadedModuleHandles()) {
        try {
            if (PatchImportsOfModule(module, imports, true, regions).front()) raisePatched = true;
        } catch (const plat::Exception&) {
            // A module whose tables cannot be read keeps its slots.
        }
    }
    gPreviousTerminate = std::set_terminate(TerminateHandler);
    gWorking.store(raisePatched);
    return raisePatched;
}

void RemoveExceptionHooks() {
    gWorking.store(false);
    if (gPreviousTerminate != nullptr) std::set_terminate(gPreviousTerminate);
    gPreviousTerminate = nullptr;
}

bool LibraryWorking() { return gWorking.load(); }

bool TerminatePassedOn() { return gTerminatePassedOn.load(); }

void SetExceptionHookOptions(const TExceptionHookOptions& options) { gReportHandled.store(options.reportHandled); }

void IgnoreThread(long tid) {
    std::lock_guard<std::mutex> lock(gIgnoreLock);
    gIgnored.push_back(tid);
}

void UnignoreThread(long tid) {
    std::lock_guard<std::mutex> lock(gIgnoreLock);
    std::erase(gIgnored, tid);
}

bool ThreadIgnored(long tid) {
    std::lock_guard<std::mutex> lock(gIgnoreLock);
    for (long t : gIgnored)
        if (t == tid) return true;
    return false;
}

void RegisterThreadWrapper(const void* function) {
    for (auto& w : gWrappers) {
        const void* expected = nullptr;
        if (w.load() == function) return;
        if (w.compare_exchange_strong(expected, function)) return;
    }
}

TRaiseStackCopy RaiseStackCopy() {
    TRaiseRecord* latest = LatestRaise();
    if (latest == nullptr) return {};
    CompleteFromLiveStack(latest->copy);
    return latest->copy;
}

TRaiseStackCopy RaiseStackCopyOf(const void* object, const std::type_info* type) {
    TRaiseRecord* raise = FindRaise(object, type, false);
    if (raise == nullptr) return {};
    CompleteFromLiveStack(raise->copy);
    return raise->copy;
}

TLastException LastException() {
    std::lock_guard<std::mutex> lock(gLastLock);
    return gLast;
}

void RememberLastException(const void* object, const std::type_info* type, const void* address, bool language) {
    std::lock_guard<std::mutex> lock(gLastLock);
    gLast.object = object;
    gLast.type = type;
    gLast.address = address;
    gLast.language = language;
}

bool ExceptionManager(const void* object, const std::type_info* type, const void* address, int outputSelector,
                      const void* module) {
    if (ForwardingModule()) {
        // A copy in a shared library: the program's copy processes the exception.
        using Proc = std::uint8_t (*)(const void*, const std::type_info*, const void*, std::uint8_t, const void*);
        if (auto proc = reinterpret_cast<Proc>(MainProgramExport("TelvanLog_ExceptionManager")))
            return proc(object, type, address, static_cast<std::uint8_t>(outputSelector), module) != 0;
    }
    std::lock_guard<std::recursive_mutex> lock(DispatchLock());
    if (!gWorking.load() || ThreadIgnored(ThreadId())) return true;
    // The raise of the exception as this thread saw it.
    TRaiseStackCopy raise;
    if (object == nullptr) {
        // Without an object: the exception the calling thread is handling (the
        // one its innermost catch holds, alive while it runs), never another
        // thread's nor one raised and caught since.
        const TCaughtException caught = CurrentCaughtException();
        if (caught.object == nullptr) return true;
        object = caught.object;
        type = caught.type;
        raise = RaiseStackCopyOf(object, type);
    } else {
        raise = RaiseStackCopyOf(object, nullptr);
        if (raise.threadId == 0) {
            // The object as a catch declared it (a base class within the thrown one).
            const TCaughtException caught = CurrentCaughtException();
            if (caught.object != nullptr && caught.adjusted == object) raise = RaiseStackCopyOf(caught.object, caught.type);
        }
    }
    if (tRecord.savedStackPointer == 0)
        tRecord.savedStackPointer = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    TDispatchRequest request;
    request.object = object;
    request.type = type;
    request.address = address;
    request.outputSelector = outputSelector;
    request.module = module;
    if (raise.threadId != 0) {
        request.stack = raise.frames;
        request.stackCount = raise.count;
        // Without an address, the raise's: a throw's is the return address of
        // its call of the run time, a fault's the faulting instruction.
        if (request.address == nullptr) {
            request.address = raise.address;
            request.addressAfterCall = raise.language;
        }
    } else {
        // No raise of it on this thread: the stack walked from here, not from
        // the thread's last raise (whose frames may have returned).
        request.stackPointer = __builtin_frame_address(0);
    }
    AttachFaultContext(request);
    tRecord.raiseHandler = 1;
    const bool result = DispatchException(request);
    tRecord.raiseHandler = 0;
    tRecord.lastDispatchedObject = object;
    tRecord.lastDispatchedAddress = address;
    return result;
}

bool NotifyException(const TDispatchRequest& request) {
    if (!gWorking.load()) return false;
    if (tRecord.savedStackPointer == 0)
        tRecord.savedStackPointer = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    TDispatchRequest inlineRequest = request;
    inlineRequest.processInline = true;
    std::lock_guard<std::recursive_mutex> lock(DispatchLock());
    DispatchException(inlineRequest);
    return true;
}

}  // namespace tracing
