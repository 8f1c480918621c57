// A library module that carries its own copy of the tracing library: the
// host program reports the exceptions raised here, and fires their events
// through this module's exports, so that this copy's handlers run.
#include <cstdio>
#include <string>

#include "platform/base/exceptions.h"
#include "tracing/pipeline/events.h"

namespace {

// This copy's handlers, registered when the module is loaded.
struct Handlers {
    Handlers() {
        tracing::GlobalEventHandlers().OnExceptionNotify = [](tracing::TTelvanExceptionRecord& record, bool&) {
            std::printf("probe: second module handler, %s\n",
                        record.ExceptionType != nullptr ? "with the exception" : "without");
            std::fflush(stdout);
        };
        tracing::GlobalEventHandlers().OnCustomDataRequest = [](tracing::TTelvanExceptionRecord&,
                                                                std::vector<std::string>& lines) {
            lines.push_back("Module=second");
        };
    }
} handlers;

}  // namespace

extern "C" __attribute__((noinline, visibility("default"))) void SecondModuleRaise(int n) {
    if (n > 0) throw plat::EConvertError("raised in the second module");
}
