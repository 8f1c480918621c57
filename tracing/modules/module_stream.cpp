// Fault-free reads over a module image.
#include "tracing/modules/module_stream.h"

#include "tracing/util/memory.h"

namespace tracing {

bool THModuleStream::Seek(std::size_t position) {
    if (position > size_) return false;
    position_ = position;
    return true;
}

bool THModuleStream::SafeRead(void* out, std::size_t count) {
    // Seek and SafeRead keep position_ at or below size_, so this subtraction cannot wrap, while
    // position_ + count could.
    if (count > size_ - position_) return false;
    // An empty read succeeds even over null memory, which the next test refuses.
    if (count == 0) return true;
    if (!memory_ || !SafeReadMemory(memory_ + position_, out, count)) return false;
    position_ += count;
    return true;
}

}  // namespace tracing
