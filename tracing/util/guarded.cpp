// Guarded sections and the core unit's start/stop counting.
#include "tracing/util/guarded.h"

#include <atomic>
#include <mutex>

#include "tracing/util/text_helpers.h"

namespace tracing {

namespace {

std::atomic<CriticalErrorHandlerProc> gHandler{nullptr};
std::mutex gCoreLock;
int gCoreStarts = 0;

void CoreInit() {}
void CoreDone() {}

}  // namespace

void SetCriticalErrorHandler(CriticalErrorHandlerProc handler) { gHandler = handler; }
CriticalErrorHandlerProc CriticalErrorHandler() { return gHandler; }

void RunGuardedSection(void (*procedure)(), const std::string& sectionName) {
    // Declared outside the try block because the caught exception, and the text what() points to,
    // may be gone once its catch block ends.
    std::string message;
    try {
        procedure();
        return;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "General internal error.";
    }
    // The handler is read once into a local, so a concurrent SetCriticalErrorHandler cannot turn
    // it to null between the test and the call.
    if (const CriticalErrorHandlerProc handler = gHandler) {
        const std::string address = HexText(reinterpret_cast<std::uintptr_t>(procedure), 16);
        handler(sectionName + " (Address: " + address + ")");
        throw EAbort();
    }
    throw plat::Exception("Critical error at: \"" + sectionName + "\"\r\nError: \"" + message + "\".");
}

void CoreUnitStart() {
    std::lock_guard<std::mutex> guard(gCoreLock);
    // The lock stays held while the section and a handler run, so neither may call CoreUnitStart
    // or CoreUnitStop: the mutex is not recursive. For start, start, stop, stop, the first and the
    // fourth call run a section.
    if (gCoreStarts++ == 0) RunGuardedSection(&CoreInit, "ECore.Init");
}

void CoreUnitStop() {
    std::lock_guard<std::mutex> guard(gCoreLock);
    if (gCoreStarts == 0) return;
    if (--gCoreStarts == 0) RunGuardedSection(&CoreDone, "ECore.Done");
}

bool IsInsideIde() { return false; }

}  // namespace tracing
