// Thread and process helpers of the exception processing that need no type
// information: the debugger test, thread liveness and stack top, module file
// names, the command line and aligned zero-filled blocks for thread contexts.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tracing {

// Version of the library and of its data: a data version is compatible when it
// lies from the library version rounded down to hundreds up to 100 above that.
inline constexpr std::uint16_t kLibraryVersion = 6105;
bool IsCompatibleDataVersion(int version);
// The library data block's magic, current and older.
bool IsVnDataMagic(std::uint32_t value);

// True when a tracer (debugger, strace) is attached: TracerPid in /proc/self/status.
bool DebuggerPresent();
// True while the thread of this process with that id exists.
bool IsThreadAlive(pid_t tid);
// Highest address of the calling thread's stack (where it starts growing down).
const void* ThreadStackBase();

// Full path of the loaded module whose base address (the address of its ELF
// header) is given; the main program for nullptr. "" when none is loaded there.
std::string GetModuleFullName(const void* moduleBase);
bool IsValidModuleHandle(const void* moduleBase);
// Full path of the module that holds this library.
std::string CurrentModuleFileName();
// The command line: the arguments joined by blanks, those with a blank quoted.
std::string CommandLineText();
pid_t OwnProcessId();
std::string TempFolder();

// A zero-filled block and the first address in it that is a multiple of the
// alignment: size + alignment - 1 bytes for an alignment above 1, else size
// bytes. Aligned is nullptr for size 0. The raw block owns the memory.
struct AlignedBlock {
    std::unique_ptr<std::uint8_t[]> raw;
    std::size_t rawSize = 0;
    void* aligned = nullptr;
};
AlignedBlock AllocAlignedBlock(std::size_t size, std::size_t alignment);

}  // namespace tracing
