// The plain copy in memory of a debug file stored compressed, against eu-elfcompress's plain copy of the
// same file (elfutils' own tool, which the build uses for its copies on disk): every section the line
// lookup reads holds the same bytes; the location lists are left out; a file with nothing compressed, or
// damaged, gives no copy. A DWARF source over the machine's compressed file reads such a copy.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tools/testsupport/testsupport.h"
#include "tracing/debuginfo/debug_source.h"
#include "tracing/debuginfo/plain_debug_copy.h"
#include "tracing/modules/elf_image.h"

namespace {

// The machine's debug file of the C library ("" when libc6-dbg is missing).
std::string CLibraryDebugFile() {
    Dl_info where{};
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (libc == nullptr || dladdr(dlsym(libc, "qsort"), &where) == 0) return {};
    for (const tracing::ElfNote& note : tracing::ElfImage::OfFile(where.dli_fname).Notes()) {
        if (note.owner != "GNU" || note.type != 3 /* NT_GNU_BUILD_ID */) continue;
        std::string hex;
        for (const unsigned char c : note.description) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        const std::string file = "/usr/lib/debug/.build-id/" + hex.substr(0, 2) + "/" + hex.substr(2) + ".debug";
        return access(file.c_str(), R_OK) == 0 ? file : std::string();
    }
    return {};
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

TEST(PlainDebugFileCopy, HoldsTheSectionsElfcompressInflatesLessTheLocationLists) {
    KV_REQUIRE_PROGRAM("eu-elfcompress");
    KV_REQUIRE_PROGRAM("readelf");
    const std::string file = CLibraryDebugFile();
    KV_REQUIRE(!file.empty(), "the C library's debug file (libc6-dbg)");
    kvtest::TempDir dir;
    const std::string theirs = dir.File("plain.debug");
    ASSERT_EQ(kvtest::RunProcess({"eu-elfcompress", "-q", "-t", "none", "-o", theirs, file}).exitCode, 0);

    Fd original{open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    ASSERT_GE(original.fd, 0);
    Fd copy{tracing::PlainDebugFileCopy(original.fd)};
    ASSERT_GE(copy.fd, 0);
    // Readable by a child process (readelf) through this process's descriptor.
    const std::string ours = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(copy.fd);

    // readelf: the machine's file has compressed sections, the copy none; its location lists hold nothing.
    const std::regex compressed(R"(\.debug_\w+\s+PROGBITS\s+\S+\s+\S+\s+\S+\s+\S+\s+[A-Z]*C)");
    EXPECT_TRUE(std::regex_search(kvtest::RunProcess({"readelf", "-SW", file}).out, compressed));
    const std::string sections = kvtest::RunProcess({"readelf", "-SW", ours}).out;
    EXPECT_FALSE(std::regex_search(sections, compressed)) << sections;
    EXPECT_TRUE(std::regex_search(sections, std::regex(R"(\.debug_loclists\s+NOBITS)"))) << sections;

    const tracing::ElfImage mine = tracing::ElfImage::OfFile(ours);
    const tracing::ElfImage plain = tracing::ElfImage::OfFile(theirs);
    for (const char* name : {".debug_aranges", ".debug_info", ".debug_abbrev", ".debug_line", ".debug_str",
                             ".debug_line_str", ".debug_rnglists", ".symtab", ".strtab", ".note.gnu.build-id"}) {
        SCOPED_TRACE(name);
        const auto expected = plain.SectionContent(name);
        if (!expected) continue;
        const auto got = mine.SectionContent(name);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->size(), expected->size());
        EXPECT_TRUE(*got == *expected);
    }
}

TEST(PlainDebugFileCopy, NoCopyOfAFileWithNothingCompressedOrDamaged) {
    KV_REQUIRE_PROGRAM("eu-elfcompress");
    const std::string file = CLibraryDebugFile();
    KV_REQUIRE(!file.empty(), "the C library's debug file (libc6-dbg)");
    kvtest::TempDir dir;
    const std::string plain = dir.File("plain.debug");
    ASSERT_EQ(kvtest::RunProcess({"eu-elfcompress", "-q", "-t", "none", "-o", plain, file}).exitCode, 0);
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4096u);
    // Cut in the middle of its compressed data, and with the compressed data overwritten.
    const std::string cut = dir.File("cut.debug"), garbled = dir.File("garbled.debug");
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    std::vector<char> noise = bytes;
    for (std::size_t i = noise.size() / 4; i < noise.size() / 2; ++i) noise[i] = static_cast<char>(i * 7);
    std::ofstream(garbled, std::ios::binary).write(noise.data(), static_cast<std::streamsize>(noise.size()));
    // The section name table flagged compressed (what the fuzzer found read past the file).
    const std::string names = dir.File("names.debug");
    std::vector<char> flagged = bytes;
    Elf64_Ehdr header;
    std::memcpy(&header, flagged.data(), sizeof header);
    Elf64_Shdr table;
    const std::size_t at = header.e_shoff + header.e_shstrndx * sizeof(Elf64_Shdr);
    ASSERT_LE(at + sizeof table, flagged.size());
    std::memcpy(&table, flagged.data() + at, sizeof table);
    table.sh_flags |= SHF_COMPRESSED;
    std::memcpy(flagged.data() + at, &table, sizeof table);
    std::ofstream(names, std::ios::binary).write(flagged.data(), static_cast<std::streamsize>(flagged.size()));
    for (const std::string& name : {plain, cut, garbled, names, std::string("/proc/self/exe")}) {
        SCOPED_TRACE(name);
        Fd fd{open(name.c_str(), O_RDONLY | O_CLOEXEC)};
        ASSERT_GE(fd.fd, 0);
        Fd copy{tracing::PlainDebugFileCopy(fd.fd)};
        EXPECT_EQ(copy.fd, -1);
    }
}

// A source whose search path holds only the machine's compressed files reads the C library's through
// a plain copy in memory (libdw maps it), never inflating the file itself.
TEST(PlainDebugFileCopy, TheDwarfSourceReadsTheMachinesCompressedFileFromItsCopy) {
    const std::string file = CLibraryDebugFile();
    KV_REQUIRE(!file.empty(), "the C library's debug file (libc6-dbg)");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a fresh process: no other source of the C library has mapped a copy before.
    EXPECT_EXIT(
        {
            tracing::SetDebugFileSearchPath("-.debug:/usr/lib/debug");
            Dl_info where{};
            void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
            if (libc == nullptr || dladdr(dlsym(libc, "poll"), &where) == 0) std::_Exit(2);
            tracing::TVnDebugInfoSourcePtr source;
            if (!tracing::CreateDebugInfoSource(where.dli_fbase, where.dli_fname, source)) std::_Exit(3);
            tracing::TVnLocationInfo location;
            if (!source->GetLocation(where.dli_saddr, location) || location.LineNo == 0) std::_Exit(4);
            std::ifstream maps("/proc/self/maps");
            const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
            std::_Exit(text.find("/memfd:plain debug file") != std::string::npos ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
