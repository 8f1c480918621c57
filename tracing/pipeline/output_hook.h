// What the program writes to its standard output, seen by the library: a CGI
// program answers the web server there, and its report keeps the last page it
// wrote. The hook is a detour of the C library's write routine, so that the
// writes of stdio and of C++ streams pass it as well as direct ones; it is
// installed at start-up only in a program a web server started (the variable
// REQUEST_METHOD is set, as for every CGI request).
#pragma once

#include <functional>
#include <string_view>

namespace tracing {

// Called with the bytes of each write to standard output (each write on its
// own), before they are written; never for the observer's own writes. Its
// exceptions are swallowed.
using TOutputObserver = std::function<void(std::string_view bytes)>;
void SetStandardOutputObserver(TOutputObserver observer);

// Detours the write routine (the hooking unit must run; its stop removes the
// detour). False when it cannot be detoured.
bool InstallStandardOutputHook();
// The C library's own `write`, the function the hook detours (not an interceptor placed in front of it, such as
// a sanitizer's, which the C library's stdio never calls).
void* CLibraryWrite();
// Whether the environment names a web server's request (REQUEST_METHOD set,
// also when empty).
bool StartedForWebRequest();

}  // namespace tracing
