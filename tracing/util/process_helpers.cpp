// Debugger test, thread liveness and stack top, module names, command line,
// aligned blocks.
#include "tracing/util/process_helpers.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/base/folders.h"
#include "tracing/util/files.h"

namespace tracing {

bool IsCompatibleDataVersion(int version) {
    // Integer division drops the last two digits: 6105 becomes 6100, so versions 6100 to 6200
    // pass, both ends included.
    const int low = kLibraryVersion / 100 * 100;
    return version >= low && version <= low + 100;
}

bool IsVnDataMagic(std::uint32_t value) { return value == 0x100FAB10u || value == 0x000FAB10u; }

bool DebuggerPresent() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) != 0) continue;
        // The number starts after the ten characters of the label, and strtol skips the white
        // space before it. Zero means that no tracer is attached.
        return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    }
    return false;
}

bool IsThreadAlive(pid_t tid) {
    if (tid <= 0) return false;
    // Signal 0 delivers nothing and only checks that the target exists; passing the own process id
    // makes tgkill refuse threads of other processes.
    return syscall(SYS_tgkill, getpid(), tid, 0) == 0;
}

const void* ThreadStackBase() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
    void* low = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    // The attributes give the stack's lowest address, so adding the size yields the address just
    // past its last byte.
    return static_cast<const std::uint8_t*>(low) + size;
}

namespace {

struct ModuleQuery {
    std::uintptr_t base;
    std::string name;
    bool found = false;
};

// The base of a module is the address of its ELF header: load bias plus the
// lowest PT_LOAD address (normally offset 0).
int FindModule(dl_phdr_info* info, std::size_t, void* data) {
    auto* query = static_cast<ModuleQuery*>(data);
    std::uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
            lowest = info->dlpi_phdr[i].p_vaddr;
    // A module without a PT_LOAD segment is passed over. With a load bias of 0 and the lowest
    // segment at 0x400000, the base is 0x400000. Returning 0 goes on to the next module, returning
    // 1 ends the walk.
    if (lowest == UINTPTR_MAX || info->dlpi_addr + lowest != query->base) return 0;
    query->found = true;
    query->name = info->dlpi_name ? info->dlpi_name : "";
    return 1;
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    // A path that cannot be resolved comes back as given, not as an error.
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

}  // namespace

std::string GetModuleFullName(const void* moduleBase) {
    if (!moduleBase) return GetProgramFileName();
    ModuleQuery query{reinterpret_cast<std::uintptr_t>(moduleBase), {}};
    dl_iterate_phdr(&FindModule, &query);
    if (!query.found) return {};
    // The main program is listed without a name.
    if (query.name.empty()) return GetProgramFileName();
    return RealPath(query.name);
}

bool IsValidModuleHandle(const void* moduleBase) { return !GetModuleFullName(moduleBase).empty(); }

std::string CurrentModuleFileName() {
    Dl_info info{};
    // The function's own address finds the module this code was linked into, be it the program or
    // a shared library.
    if (!dladdr(reinterpret_cast<const void*>(&CurrentModuleFileName), &info)) return GetProgramFileName();
    return GetModuleFullName(info.dli_fbase);
}

std::string CommandLineText() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string out;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        const std::string arg = all.substr(start, end - start);
        if (!out.empty()) out += ' ';
        out += arg.find(' ') != std::string::npos ? "\"" + arg + "\"" : arg;
        start = end + 1;
    }
    return out;
}

pid_t OwnProcessId() { return getpid(); }

std::string TempFolder() { return plat::TempFolder(); }

AlignedBlock AllocAlignedBlock(std::size_t size, std::size_t alignment) {
    AlignedBlock block;
    if (size == 0) return block;
    block.rawSize = alignment > 1 ? size + alignment - 1 : size;
    block.raw = std::make_unique<std::uint8_t[]>(block.rawSize);  // value-initialised: zero-filled
    auto address = reinterpret_cast<std::uintptr_t>(block.raw.get());
    // Rounds up by division, so the alignment need not be a power of two: 0x1008 with an alignment
    // of 16 gives 0x1010. The step is at most alignment - 1 bytes, which rawSize has already
    // allowed for.
    if (alignment > 1) address = (address + alignment - 1) / alignment * alignment;
    block.aligned = reinterpret_cast<void*>(address);
    return block;
}

}  // namespace tracing
