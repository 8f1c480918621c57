// A file mapped read-only for the life of the object: the indexes of debug data are read where they lie,
// and only the pages a look-up touches are read from the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tracing {

class MappedFile {
public:
    MappedFile() = default;
    // Empty when the file cannot be opened or mapped, is not a regular file or holds nothing.
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const std::uint8_t* Data() const { return static_cast<const std::uint8_t*>(at_); }
    std::size_t Size() const { return size_; }
    bool Empty() const { return at_ == nullptr; }

private:
    void* at_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tracing
