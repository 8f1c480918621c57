#include "tracing/util/signal_stack.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

#include "tracing/util/memory.h"

namespace tracing {

TAlternateSignalStack::TAlternateSignalStack() {
    if (sigaltstack(nullptr, &previous_) != 0) return;
    const long wanted = sysconf(_SC_SIGSTKSZ);
    const std::size_t size = std::max<std::size_t>(kSize, wanted > 0 ? static_cast<std::size_t>(wanted) : 0);
    if (!(previous_.ss_flags & SS_DISABLE) && previous_.ss_size >= size) return;
    const std::size_t guard = PageSize();
    // A guard page below the stack turns an overflow into a fault instead of
    // a silent write into whatever lies below.
    void* memory = mmap(nullptr, size + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) return;
    mprotect(memory, guard, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + guard;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, size + guard);
        return;
    }
    memory_ = memory;
    mapped_ = size + guard;
}

TAlternateSignalStack::~TAlternateSignalStack() {
    if (memory_ == nullptr) return;
    stack_t back = previous_;
    back.ss_flags = (previous_.ss_flags & SS_DISABLE) ? SS_DISABLE : 0;
    if (sigaltstack(&back, nullptr) != 0) return;  // still in use: keep the memory rather than free a live stack
    munmap(memory_, mapped_);
}

}  // namespace tracing
