// Fault-free memory reads and readability through process_vm_readv.
#include "tracing/util/memory.h"

#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tracing {

namespace {

// The process's own id for process_vm_readv, asked once instead of with every
// read (getpid is a system call of its own); a forked child asks again.
std::atomic<pid_t> gOwnPid{0};

void ForgetOwnPid() { gOwnPid.store(0, std::memory_order_relaxed); }

pid_t OwnPid() {
    pid_t pid = gOwnPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        static const bool registered = pthread_atfork(nullptr, nullptr, &ForgetOwnPid) == 0;
        pid = getpid();
        // Without the fork handler a child could read its parent: no cache then.
        if (registered) gOwnPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

}  // namespace

std::uintptr_t PageSize() {
    static const std::uintptr_t size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return size;
}

bool SafeReadMemory(const void* address, void* out, std::size_t size) {
    if (size == 0) return true;
    if (!address) return false;
    iovec local{out, size};
    iovec remote{const_cast<void*>(address), size};
    return process_vm_readv(OwnPid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

std::size_t ReadMemoryPrefix(const void* address, void* out, std::size_t size) {
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    if (start == 0) return 0;
    auto* to = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < size) {
        // A transfer fails as a whole at an unreadable page: one page at a time.
        const std::uintptr_t here = start + done;
        const std::size_t chunk = std::min<std::size_t>(size - done, PageSize() - here % PageSize());
        iovec local{to + done, chunk};
        iovec remote{reinterpret_cast<void*>(here), chunk};
        const ssize_t got = process_vm_readv(OwnPid(), &local, 1, &remote, 1, 0);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < chunk) break;
    }
    return done;
}

std::size_t ReadableRangeSize(const void* address, std::size_t size) {
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    if (size == 0) return 0;
    if (start == 0 || start + size < start) return 0;
    const std::uintptr_t page = PageSize();
    const std::uintptr_t first = start & ~(page - 1);
    const std::uintptr_t last = (start + size - 1) & ~(page - 1);
    // One byte of every page, up to 256 pages per call.
    std::uint8_t sink[256];
    iovec local[256], remote[256];
    std::uintptr_t p = first;
    while (p <= last) {
        std::size_t count = 0;
        for (; count < 256 && p <= last; ++count, p += page) {
            local[count] = {&sink[count], 1};
            remote[count] = {reinterpret_cast<void*>(std::max(p, start)), 1};
        }
        if (process_vm_readv(OwnPid(), local, count, remote, count, 0) != static_cast<ssize_t>(count)) return 0;
        if (p == 0) break;  // wrapped at the top of the address space
    }
    return last + page - start;
}

bool IsMemoryReadable(const void* address, std::size_t size) {
    if (size == 0) return true;
    return ReadableRangeSize(address, size) >= size;
}

const void* SkipImportJump(const void* address) {
    std::uint8_t code[16];
    if (!SafeReadMemory(address, code, 8)) return address;
    std::size_t at = 0;
    // endbr64 (F3 0F 1E FA) of an IBT-enabled .plt.sec stub, then an optional bnd prefix (F2).
    if (code[0] == 0xF3 && code[1] == 0x0F && code[2] == 0x1E && code[3] == 0xFA) {
        if (!SafeReadMemory(address, code, 11)) return address;
        at = 4;
    }
    if (code[at] == 0xF2) ++at;
    if (code[at] != 0xFF || code[at + 1] != 0x25) return address;
    std::int32_t displacement;
    std::memcpy(&displacement, code + at + 2, 4);
    // jmp [rip + disp32]: the cell lies relative to the next instruction.
    const auto next = reinterpret_cast<std::uintptr_t>(address) + at + 6;
    const auto cell = reinterpret_cast<const void*>(next + static_cast<std::intptr_t>(displacement));
    const void* target = nullptr;
    if (!SafeReadMemory(cell, &target, sizeof target)) return address;
    return target;
}

}  // namespace tracing
