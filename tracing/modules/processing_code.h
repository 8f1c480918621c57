// The code range of the library's exception processing. Functions of the
// processing are placed in one named section; the linker's __start_/__stop_
// symbols of that section bound it, so the handled decision can tell an
// exception handler that belongs to the library itself from one of the program.
#pragma once

// Places a function in the processing's code section.
#define TRACING_PROCESSING_CODE __attribute__((section("tracing_processing"), noinline))

namespace tracing {

struct CodeRange {
    const void* start = nullptr;  // first byte
    const void* end = nullptr;    // one past the last byte
};

// The range of the processing's code section in the module that holds the library.
CodeRange ProcessingCodeRange();
bool IsProcessingCode(const void* address);

}  // namespace tracing
