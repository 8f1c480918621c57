// The shared library of the fatal-paths probe: a throw that crosses from it
// into the program's frames and escapes them.
#include <stdexcept>

extern "C" __attribute__((noinline, visibility("default"))) void FatalProbeLibraryThrow(int n) {
    if (n > 0) throw std::out_of_range("thrown inside the library");  // row: shared_library
}
