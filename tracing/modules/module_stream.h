// A read-only stream laid over memory it does not own (a module image or a
// block inside it). Its end may be unknown: the size then defaults to
// 0x7FFFFFFF, and every read first tests that the bytes can be read, so running
// past the image's real end gives a failed read, never a fault.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tracing {

class THModuleStream {
public:
    static constexpr std::size_t kUnknownSize = 0x7FFFFFFF;

    explicit THModuleStream(const void* memory, std::size_t size = kUnknownSize)
        : memory_(static_cast<const std::uint8_t*>(memory)), size_(size) {}

    const void* Memory() const { return memory_; }
    std::size_t Size() const { return size_; }
    std::size_t Position() const { return position_; }
    // Moves to a position within the size; false (position unchanged) beyond it.
    bool Seek(std::size_t position);
    // Reads count bytes when they lie within the size and are readable, and then
    // moves on; otherwise reads nothing and stays.
    bool SafeRead(void* out, std::size_t count);

private:
    const std::uint8_t* memory_;
    std::size_t size_;
    std::size_t position_ = 0;
};

}  // namespace tracing
