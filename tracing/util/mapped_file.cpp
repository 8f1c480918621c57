/*
 * Maps a whole regular file into memory for reading and unmaps it when the owning object goes. The
 * constructor sets address and size together once the mapping has succeeded, so a failure shows as
 * an empty object and not as an exception. Moves hand the mapping over and empty the source,
 * leaving one owner to unmap it.
 */
#include "tracing/util/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace tracing {

MappedFile::MappedFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* at = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (at != MAP_FAILED) {
            at_ = at;
            size_ = static_cast<std::size_t>(st.st_size);
        }
    }
    close(fd);  // the mapping keeps the file
}

MappedFile::~MappedFile() {
    if (at_ != nullptr) munmap(at_, size_);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : at_(std::exchange(other.at_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // The old mapping must go before its address is overwritten, or nothing could unmap it
        // later.
        if (at_ != nullptr) munmap(at_, size_);
        at_ = std::exchange(other.at_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

}  // namespace tracing
