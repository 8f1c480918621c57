// Fuzzes the plain copy of a debug file whose sections are stored compressed: the input is the file's
// bytes, in an anonymous memory file; a copy, when one is made, is read back to its end. A crash, leak,
// hang or read past the input is a finding.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "tracing/debuginfo/plain_debug_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int file = memfd_create("fuzz input", MFD_CLOEXEC);
    if (file < 0) return 0;
    if (size == 0 || write(file, data, size) == static_cast<ssize_t>(size)) {
        const int copy = tracing::PlainDebugFileCopy(file);
        if (copy >= 0) {
            std::uint8_t buffer[4096];
            std::uint64_t sum = 0;
            for (ssize_t n; (n = read(copy, buffer, sizeof buffer)) > 0;)
                for (ssize_t i = 0; i < n; ++i) sum += buffer[i];
            static volatile std::uint64_t sink;
            sink = sum;
            (void)sink;
            close(copy);
        }
    }
    close(file);
    return 0;
}
