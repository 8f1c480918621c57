// A pool of equal-sized memory blocks carved from large chunks, and an
// allocator over it for std::allocate_shared.
//
// A sheet holds hundreds of thousands of cells, each a small shared object;
// taking each from the general heap costs more than everything else reading a
// file does. The pool hands out blocks from chunks and keeps freed blocks for
// reuse. The allocator holds the pool by shared_ptr, and a shared object's
// control block keeps its allocator, so the pool lives as long as any object
// (or any weak handle to one) made from it, even after its collection is gone.
//
// Like the rest of a workbook, a pool is used from one thread at a time.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace xls {

class TBlockPool {
public:
    // The block size is fixed by the first request: the allocator learns the
    // size of what it makes (object and control block together) only then.
    TBlockPool() = default;
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;

    // Whether a request of `size` bytes is served by this pool; the first
    // request decides the block size.
    bool Serves(std::size_t size, std::size_t align) {
        if (align > alignof(std::max_align_t)) return false;
        const std::size_t block = RoundUp(size < sizeof(FreeBlock) ? sizeof(FreeBlock) : size);
        if (blockSize_ == 0) blockSize_ = block;
        return block == blockSize_;
    }

    void* Allocate() {
        if (free_) {
            FreeBlock* block = free_;
            free_ = block->next;
            return block;
        }
        if (used_ == perChunk_) NewChunk();
        return chunks_.back().get() + blockSize_ * used_++;
    }

    void Deallocate(void* p) noexcept {
        auto* block = static_cast<FreeBlock*>(p);
        block->next = free_;
        free_ = block;
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    // Chunks double from a page up to 2 MiB, so a sheet of a few cells does
    // not pay for a large chunk. They are mapped from the kernel with their
    // pages populated at once: a big sheet then takes one call per chunk
    // rather than one page fault per 4 KiB, which in a virtual machine costs
    // more than filling the cells does. Unmapping gives them back whole, so a
    // freed sheet leaves no fragments in the heap.
    static constexpr std::size_t kFirstChunkBytes = 4096;
    static constexpr std::size_t kChunkBytes = 2 * 1024 * 1024;

    static std::size_t RoundUp(std::size_t size) {
        constexpr std::size_t a = alignof(std::max_align_t);
        return (size + a - 1) / a * a;
    }

    class Chunk {
    public:
        explicit Chunk(std::size_t bytes) : bytes_(bytes) {
            void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            memory_ = static_cast<std::byte*>(p);
        }
        Chunk(Chunk&& other) noexcept : memory_(std::exchange(other.memory_, nullptr)), bytes_(other.bytes_) {}
        Chunk& operator=(Chunk&&) = delete;
        ~Chunk() {
            if (memory_) munmap(memory_, bytes_);
        }
        std::byte* get() const { return memory_; }

    private:
        std::byte* memory_;
        std::size_t bytes_;
    };

    void NewChunk() {
        const std::size_t page = 4096;
        std::size_t size = chunks_.empty() ? kFirstChunkBytes : std::min(chunkBytes_ * 2, kChunkBytes);
        if (size < blockSize_) size = (blockSize_ + page - 1) / page * page;
        chunks_.emplace_back(size);
        chunkBytes_ = size;
        perChunk_ = size / blockSize_;
        used_ = 0;
    }

    std::size_t blockSize_ = 0;
    FreeBlock* free_ = nullptr;
    std::vector<Chunk> chunks_;
    std::size_t chunkBytes_ = 0;
    std::size_t perChunk_ = 0;
    std::size_t used_ = 0;
};

// Single objects of the size the pool serves come from the pool; anything else
// (arrays, other sizes) from the general heap.
template <class T>
class TPoolAllocator {
public:
    using value_type = T;

    explicit TPoolAllocator(std::shared_ptr<TBlockPool> pool) : pool_(std::move(pool)) {}
    template <class U>
    TPoolAllocator(const TPoolAllocator<U>& other) : pool_(other.Pool()) {}

    T* allocate(std::size_t n) {
        if (n == 1 && pool_->Serves(sizeof(T), alignof(T))) return static_cast<T*>(pool_->Allocate());
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n == 1 && pool_->Serves(sizeof(T), alignof(T))) {
            pool_->Deallocate(p);
            return;
        }
        ::operator delete(p, n * sizeof(T), std::align_val_t(alignof(T)));
    }

    const std::shared_ptr<TBlockPool>& Pool() const { return pool_; }
    template <class U>
    bool operator==(const TPoolAllocator<U>& other) const { return pool_ == other.Pool(); }

private:
    std::shared_ptr<TBlockPool> pool_;
};

}  // namespace xls
