// Memory for the very many small objects and the few very large arrays of a
// sheet: a pool of equal-sized blocks carved from large chunks (with an
// allocator over it for std::allocate_shared), and an allocator for vectors
// that puts large arrays on huge pages.
//
// Why: a sheet of hundreds of thousands of cells touches hundreds of
// megabytes of fresh memory, and in a virtual machine the first touch of each
// 4 KiB page (a page fault) costs more than filling the cell does. Chunks of
// 2 MiB aligned on 2 MiB and marked for transparent huge pages take one fault
// per chunk instead of 512. Where the system gives no huge pages the memory
// simply behaves as ordinary pages.
//
// Like the rest of a workbook, a pool is used from one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace xls {

// One mapping of `bytes` (a multiple of 2 MiB) aligned on 2 MiB and marked
// for huge pages; raises std::bad_alloc when the system has no memory.
void* MapHugeChunk(std::size_t bytes);
void UnmapHugeChunk(void* p, std::size_t bytes) noexcept;

inline constexpr std::size_t kHugeChunkBytes = std::size_t{2} << 20;

// Vectors whose arrays reach a huge chunk get them mapped whole and aligned;
// smaller arrays come from the heap.
template <class T>
class THugePageAllocator {
public:
    using value_type = T;

    THugePageAllocator() = default;
    template <class U>
    THugePageAllocator(const THugePageAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugeChunkBytes) return std::allocator<T>().allocate(n);
        return static_cast<T*>(MapHugeChunk(RoundUp(bytes)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugeChunkBytes) return std::allocator<T>().deallocate(p, n);
        UnmapHugeChunk(p, RoundUp(bytes));
    }
    template <class U>
    bool operator==(const THugePageAllocator<U>&) const {
        return true;
    }

private:
    static std::size_t RoundUp(std::size_t bytes) { return (bytes + kHugeChunkBytes - 1) / kHugeChunkBytes * kHugeChunkBytes; }
};

template <class T>
using THugeVector = std::vector<T, THugePageAllocator<T>>;

// Equal-sized blocks from chunks; freed blocks are reused. The pool belongs
// to its collection through a TBlockPool::Owner, but blocks may outlive the
// collection (a handle keeps its object's memory): the pool then frees itself
// with its last block.
class TBlockPool {
public:
    // The collection's hold on its pool.
    class Owner {
    public:
        Owner() : pool_(std::make_unique<TBlockPool>().release()) {}
        ~Owner() { pool_->Orphan(); }
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;
        TBlockPool* get() const { return pool_; }

    private:
        TBlockPool* pool_;
    };

    TBlockPool() = default;
    ~TBlockPool();
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;

    // Whether a request of `size` bytes is served by this pool; the first
    // request decides the block size (the allocator learns the size of what
    // it makes, object and control block together, only then).
    bool Serves(std::size_t size, std::size_t align) {
        if (align > kBlockAlign) return false;
        const std::size_t block = RoundUp(size < sizeof(FreeBlock) ? sizeof(FreeBlock) : size);
        if (blockSize_ == 0) blockSize_ = block;
        return block == blockSize_;
    }

    void* Allocate() {
        ++live_;
        if (free_) {
            FreeBlock* block = free_;
            free_ = block->next;
            return block;
        }
        if (next_ == end_) NewChunk();
        void* p = next_;
        next_ += blockSize_;
        return p;
    }

    void Deallocate(void* p) noexcept {
        auto* block = static_cast<FreeBlock*>(p);
        block->next = free_;
        free_ = block;
        if (--live_ == 0 && orphaned_) DeleteSelf();
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk {
        std::byte* memory;
        std::size_t bytes;
        bool mapped;
    };
    // Blocks are 8-byte aligned, enough for what a sheet pools; a cell then
    // fits a smaller block than the heap's 16-byte steps give.
    static constexpr std::size_t kBlockAlign = 8;
    // Chunks double from 16 KiB (from the heap, so a sheet of a few cells
    // costs little) up to a huge chunk.
    static constexpr std::size_t kFirstChunkBytes = 16 * 1024;

    static std::size_t RoundUp(std::size_t size) { return (size + kBlockAlign - 1) / kBlockAlign * kBlockAlign; }

    void Orphan() noexcept;
    // Frees the pool once both its owner and its last block are gone.
    void DeleteSelf() noexcept;
    void NewChunk();

    std::size_t blockSize_ = 0;
    std::size_t live_ = 0;
    bool orphaned_ = false;
    FreeBlock* free_ = nullptr;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
    std::vector<Chunk> chunks_;
};

// Single objects of the size the pool serves come from the pool; anything else
// (arrays, other sizes) from the general heap.
template <class T>
class TPoolAllocator {
public:
    using value_type = T;

    explicit TPoolAllocator(TBlockPool* pool) : pool_(pool) {}
    template <class U>
    TPoolAllocator(const TPoolAllocator<U>& other) : pool_(other.Pool()) {}

    T* allocate(std::size_t n) {
        if (n == 1 && pool_->Serves(sizeof(T), alignof(T))) return static_cast<T*>(pool_->Allocate());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n == 1 && pool_->Serves(sizeof(T), alignof(T))) {
            pool_->Deallocate(p);
            return;
        }
        std::allocator<T>().deallocate(p, n);
    }

    TBlockPool* Pool() const { return pool_; }
    template <class U>
    bool operator==(const TPoolAllocator<U>& other) const {
        return pool_ == other.Pool();
    }

private:
    TBlockPool* pool_;
};

}  // namespace xls
