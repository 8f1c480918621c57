// The plain copy of a debug file: the file's bytes outside its compressed sections copied as they are,
// each inflated section appended after them, the section headers pointed at the inflated data.
#include "tracing/debuginfo/plain_debug_copy.h"

#include <elf.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#ifdef KV_LIBDEFLATE_SONAME
#include <libdeflate.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/base/shared_library.h"

namespace tracing {

namespace {

#ifdef KV_LIBDEFLATE_SONAME
#define KV_LIBDEFLATE_FUNCTIONS(X) \
    X(libdeflate_alloc_decompressor) X(libdeflate_zlib_decompress) X(libdeflate_free_decompressor)

struct LibDeflateFunctions {
    KV_LIBRARY_FUNCTIONS(KV_LIBDEFLATE_FUNCTIONS)
};

std::atomic<bool> gUsesLibDeflate{false};

// Loaded at the first copy, never closed; null when the machine lacks it (zlib inflates then).
const LibDeflateFunctions* LibDeflate() {
    static const LibDeflateFunctions* const functions = [] () -> const LibDeflateFunctions* {
        void* library = dlopen(KV_LIBDEFLATE_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return nullptr;
        static LibDeflateFunctions bound;
        if (!bound.Bind(library)) return nullptr;
        gUsesLibDeflate.store(true);
        return &bound;
    }();
    return functions;
}
#endif

// Inflates a zlib stream to exactly `size` bytes at `out`.
bool Inflate(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t size) {
#ifdef KV_LIBDEFLATE_SONAME
    if (const LibDeflateFunctions* deflate = LibDeflate()) {
        libdeflate_decompressor* decompressor = deflate->libdeflate_alloc_decompressor();
        if (decompressor != nullptr) {
            std::size_t got = 0;
            const libdeflate_result result =
                deflate->libdeflate_zlib_decompress(decompressor, in, inSize, out, size, &got);
            deflate->libdeflate_free_decompressor(decompressor);
            return result == LIBDEFLATE_SUCCESS && got == size;
        }
    }
#endif
    if (inSize > UINT32_MAX || size > UINT32_MAX) return false;
    uLongf got = static_cast<uLongf>(size);
    return uncompress(out, &got, in, static_cast<uLong>(inSize)) == Z_OK && got == size;
}

// Sections a line lookup never reads: the locations of variables, the larger part of a compressed file
// after the units themselves.
bool LeftOut(std::string_view name) { return name == ".debug_loc" || name == ".debug_loclists"; }

struct Mapping {
    void* at = MAP_FAILED;
    std::size_t size = 0;
    ~Mapping() {
        if (at != MAP_FAILED) munmap(at, size);
    }
};

struct Inflated {
    std::size_t index;            // the section's
    std::uint64_t from, fromSize;  // the compressed stream in the file, after its header
    std::uint64_t to, size;       // the inflated data in the copy
};

constexpr std::uint64_t kMostInflated = std::uint64_t{1} << 31;

}  // namespace

bool PlainCopiesUseLibDeflate() {
#ifdef KV_LIBDEFLATE_SONAME
    return gUsesLibDeflate.load();
#else
    return false;
#endif
}

int PlainDebugFileCopy(int fd) {
    struct stat st{};
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) return -1;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    Mapping file;
    file.size = fileSize;
    file.at = mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (file.at == MAP_FAILED) return -1;
    const auto* bytes = static_cast<const std::uint8_t*>(file.at);

    Elf64_Ehdr header;
    std::memcpy(&header, bytes, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum ||
        header.e_shoff > fileSize || header.e_shnum * sizeof(Elf64_Shdr) > fileSize - header.e_shoff)
        return -1;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    // A copy: the loop below rewrites the headers. A compressed name table is no debug file's.
    const Elf64_Shdr names = sections[header.e_shstrndx];
    if (names.sh_offset > fileSize || names.sh_size > fileSize - names.sh_offset || (names.sh_flags & SHF_COMPRESSED))
        return -1;
    const auto nameOf = [&](const Elf64_Shdr& s) -> std::string_view {
        if (s.sh_name >= names.sh_size) return {};
        const char* text = reinterpret_cast<const char*>(bytes + names.sh_offset + s.sh_name);
        return std::string_view(text, strnlen(text, names.sh_size - s.sh_name));
    };

    // Where each inflated section goes: after the file's own bytes, at its alignment.
    std::vector<Inflated> inflated;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> skipped;  // compressed bytes not copied
    std::uint64_t end = fileSize;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        Elf64_Shdr& s = sections[i];
        if (!(s.sh_flags & SHF_COMPRESSED) || s.sh_type == SHT_NOBITS) continue;
        if (s.sh_offset > fileSize || s.sh_size > fileSize - s.sh_offset || s.sh_size < sizeof(Elf64_Chdr)) return -1;
        Elf64_Chdr compression;
        std::memcpy(&compression, bytes + s.sh_offset, sizeof compression);
        // Another compression (zstd) is left to libdw, with the whole file.
        if (compression.ch_type != ELFCOMPRESS_ZLIB) return -1;
        skipped.emplace_back(s.sh_offset, s.sh_size);
        if (LeftOut(nameOf(s))) {
            s.sh_type = SHT_NOBITS;
            s.sh_flags &= ~static_cast<Elf64_Xword>(SHF_COMPRESSED);
            s.sh_size = 0;
            continue;
        }
        const std::uint64_t align = std::max<std::uint64_t>(compression.ch_addralign, 1);
        if (compression.ch_size > kMostInflated || (align & (align - 1)) != 0 || align > 4096) return -1;
        end = (end + align - 1) / align * align;
        inflated.push_back({i, s.sh_offset + sizeof compression, s.sh_size - sizeof compression, end,
                            compression.ch_size});
        s.sh_offset = end;
        s.sh_size = compression.ch_size;
        s.sh_addralign = align;
        s.sh_flags &= ~static_cast<Elf64_Xword>(SHF_COMPRESSED);
        end += compression.ch_size;
        if (end > kMostInflated) return -1;
    }
    if (skipped.empty()) return -1;

    const int copy = memfd_create("plain debug file", MFD_CLOEXEC);
    if (copy < 0) return -1;
    bool written = ftruncate(copy, static_cast<off_t>(end)) == 0;
    if (written) {
        Mapping out;
        out.size = end;
        out.at = mmap(nullptr, out.size, PROT_READ | PROT_WRITE, MAP_SHARED, copy, 0);
        written = out.at != MAP_FAILED;
        if (written) {
            auto* target = static_cast<std::uint8_t*>(out.at);
            // The file's bytes between its compressed sections (those stay holes of zeros).
            std::sort(skipped.begin(), skipped.end());
            std::uint64_t at = 0;
            for (const auto& [offset, size] : skipped) {
                if (offset > at) std::memcpy(target + at, bytes + at, offset - at);
                at = std::max(at, offset + size);
            }
            if (at < fileSize) std::memcpy(target + at, bytes + at, fileSize - at);
            std::memcpy(target + header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr));
            for (const Inflated& section : inflated)
                if (!Inflate(bytes + section.from, section.fromSize, target + section.to, section.size)) {
                    written = false;
                    break;
                }
        }
    }
    if (!written) {
        close(copy);
        return -1;
    }
    return copy;
}

}  // namespace tracing
