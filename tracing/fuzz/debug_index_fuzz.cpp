// Fuzzes the lookup index of a module's debug data as it is read from a module
// file: the input is written to a file as the block section followed by the
// index section (the first four input bytes give the block's size, little-
// endian, cut to what follows), the index is opened over the file and a spread of code
// offsets is looked up down to their unit's header in its inflated piece. A
// crash, leak, hang or read past the mapped sections is a finding; the
// library's own damaged-block error is not.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tracing/debuginfo/block_error.h"
#include "tracing/debuginfo/debug_index.h"

namespace {

const std::string& FilePath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string p = std::string(dir && *dir ? dir : "/tmp") + "/debug_index_fuzz_XXXXXX";
        const int fd = ::mkstemp(p.data());
        if (fd >= 0) ::close(fd);
        return p;
    }();
    return path;
}

// The scratch file is written for each input and removed after it, so that a fuzzing run leaves
// nothing in the temporary folder (libFuzzer ends the process without running destructors).
struct RemoveScratch {
    ~RemoveScratch() { ::unlink(FilePath().c_str()); }
};

bool WriteAll(const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(FilePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint32_t given = data[0] | (std::uint32_t{data[1]} << 8) | (std::uint32_t{data[2]} << 16) |
                                (std::uint32_t{data[3]} << 24);
    const std::uint8_t* body = data + 4;
    const std::size_t length = size - 4;
    const std::size_t blockSize = std::min<std::size_t>(given, length);
    const RemoveScratch removeAfterwards;
    if (!WriteAll(body, length)) return 0;
    const auto index = tracing::TDebugDataIndex::Open(FilePath(), 0, blockSize, blockSize, length - blockSize);
    if (!index) return 0;
    for (std::uint64_t offset : {0ull, 1ull, 0x10ull, 0x100ull, 0x1234ull, 0x8000ull, 0x10000ull, 0xFFFFFFFEull}) {
        std::uint32_t unit = 0;
        if (!index->FindUnit(offset, unit)) continue;
        std::uint32_t piece = 0;
        std::size_t headerAt = 0;
        index->PieceOfUnit(unit, piece, headerAt);
        try {
            const auto plain = index->InflatePiece(piece);
            if (headerAt < plain.size()) (void)plain[headerAt];
        } catch (const tracing::EDataBlockError&) {
        }
    }
    return 0;
}
