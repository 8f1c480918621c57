#include "workbook/common/block_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace xls {

void* MapHugeChunk(std::size_t bytes) {
    // Map one huge chunk more than asked and cut away what lies outside the
    // aligned range, so that every 2 MiB of the result can be one huge page.
    const std::size_t mapped = bytes + kHugeChunkBytes;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugeChunkBytes - 1) & ~(kHugeChunkBytes - 1);
    if (aligned > start) munmap(p, aligned - start);
    const std::uintptr_t tail = aligned + bytes;
    if (start + mapped > tail) munmap(reinterpret_cast<void*>(tail), start + mapped - tail);
    void* result = reinterpret_cast<void*>(aligned);
    madvise(result, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the memory works the same
    return result;
}

void UnmapHugeChunk(void* p, std::size_t bytes) noexcept { munmap(p, bytes); }

TBlockPool::~TBlockPool() {
    for (const Chunk& chunk : chunks_) {
        if (chunk.mapped)
            UnmapHugeChunk(chunk.memory, chunk.bytes);
        else
            std::allocator<std::byte>().deallocate(chunk.memory, chunk.bytes);
    }
}

void TBlockPool::Orphan() noexcept {
    orphaned_ = true;
    if (live_ == 0) DeleteSelf();
}

void TBlockPool::DeleteSelf() noexcept { std::unique_ptr<TBlockPool>(this).reset(); }

void TBlockPool::NewChunk() {
    std::size_t bytes = chunks_.empty() ? kFirstChunkBytes : std::min(chunks_.back().bytes * 2, kHugeChunkBytes);
    bytes = std::max(bytes, blockSize_);
    chunks_.reserve(chunks_.size() + 1);  // nothing may throw once the memory is taken
    Chunk chunk{nullptr, bytes, bytes >= kHugeChunkBytes};
    if (chunk.mapped) {
        chunk.bytes = (bytes + kHugeChunkBytes - 1) / kHugeChunkBytes * kHugeChunkBytes;
        chunk.memory = static_cast<std::byte*>(MapHugeChunk(chunk.bytes));
    } else {
        chunk.memory = std::allocator<std::byte>().allocate(bytes);
    }
    chunks_.push_back(chunk);
    next_ = chunk.memory;
    end_ = chunk.memory + chunk.bytes / blockSize_ * blockSize_;
}

}  // namespace xls
