// Stand-in for the exception processing pipeline's entry: one line on stderr
// per report, written with a single write so that lines of several threads do
// not mix. The pipeline replaces this file (the declaration stays in
// dispatch.h). A dispatch of mode 2 (caught only by the thread wrapper) only
// keeps the stack, as the pipeline will: it writes nothing.
#include <cstdio>
#include <string>
#include <exception>
#include <unistd.h>

#include "tracing/exceptions/dispatch.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/modules/rtti.h"

namespace tracing {

namespace {

// The what() text when the thrown type derives from std::exception.
const char* MessageOf(const void* object, const std::type_info* type) {
    if (object == nullptr || type == nullptr || !IsValidClass(type)) return "";
    void* adjusted = const_cast<void*>(object);
    if (!typeid(std::exception).__do_catch(type, &adjusted, 1)) return "";
    return static_cast<const std::exception*>(adjusted)->what();
}

}  // namespace

bool DispatchException(const TDispatchRequest& request) {
    if (request.mode == kModeThreadWrapper) return true;
    std::string name = request.type != nullptr ? SafeClassNameOfType(request.type) : std::string();
    if (name.empty()) name = request.type != nullptr ? request.type->name() : "?";
    char line[512];
    int n = std::snprintf(line, sizeof line, "tracing: %s exception %s at %p: %s\n",
                          request.handled ? "handled" : "unhandled", name.c_str(), request.address,
                          MessageOf(request.object, request.type));
    if (n > static_cast<int>(sizeof line) - 1) {
        n = sizeof line - 1;
        line[n - 1] = '\n';
    }
    if (n > 0) (void)!write(2, line, static_cast<size_t>(n));
    return true;
}

}  // namespace tracing
