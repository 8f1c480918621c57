// ELF tables of damaged copies of the test library end in a clear error
// (truncations, single-field damage, random byte damage), the stream over a
// module image, and the file and text helpers of the module list.
#include <gtest/gtest.h>
#include <elf.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/base/files.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/modules/elf_image.h"
#include "tracing/modules/file_info.h"
#include "tracing/modules/module_stream.h"
#include "tracing/util/files.h"

namespace {

// Reads everything the module list reads from a file. "" when it succeeds,
// else the error text; any other exception fails the test.
std::string ReadAll(const std::string& file) {
    try {
        const tracing::ElfImage image = tracing::ElfImage::OfFile(file);
        image.DefinedFunctions();
        image.Notes();
        image.IsExecutable();
        return "";
    } catch (const tracing::EElfFormatError& e) {
        return e.what();
    }
}

// A file in memory for the damaged copies, which are rewritten hundreds of
// times (a folder on disk makes that slow); it opens by its /proc/self/fd path.
class ScratchFile {
public:
    // fd_ is declared before path_ and so is set first; path_ is built from it, for example
    // "/proc/self/fd/5" for descriptor 5. Swapping the two fields would build the path from an
    // unset number.
    ScratchFile() : fd_(memfd_create("damaged.so", MFD_CLOEXEC)), path_("/proc/self/fd/" + std::to_string(fd_)) {}
    ~ScratchFile() { close(fd_); }
    const std::string& Path() const { return path_; }
    void Write(const std::string& bytes) {
        // Emptying the file first matters when a shorter copy follows a longer one: the old tail
        // would stay, and a truncated copy would not be truncated.
        EXPECT_EQ(ftruncate(fd_, 0), 0);
        EXPECT_EQ(pwrite(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }

private:
    int fd_;
    std::string path_;
};

template <typename T>
T Get(const std::string& bytes, std::uint64_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}
// Callers spell out T because it sets how many bytes are overwritten: Put<std::uint16_t> with
// 0xFFFF changes the two bytes of e_phnum, while a deduced int would write four and damage the
// next field as well.
template <typename T>
void Put(std::string& bytes, std::uint64_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Offsets of the test library's tables, found the way a reader of the format would.
struct Layout {
    // Expects a sound image, since it follows the offsets as they stand, and keeps a reference to
    // the bytes, so the string must outlive the Layout.
    explicit Layout(const std::string& b) : bytes(b) {
        const auto header = Get<Elf64_Ehdr>(bytes, 0);
        for (int i = 0; i < header.e_phnum; ++i) {
            const auto p = Get<Elf64_Phdr>(bytes, header.e_phoff + i * sizeof(Elf64_Phdr));
            if (p.p_type == PT_DYNAMIC) dynamic = p.p_offset;
            if (p.p_type == PT_NOTE && !note) note = p.p_offset;
            if (p.p_type == PT_LOAD) loads.push_back(p);
        }
    }
    // Turns an address from the dynamic table into a place in the file. With a segment at p_vaddr
    // 0x3000 and p_offset 0x2000, address 0x3010 gives 0x2010. p_filesz bounds the search because
    // the zero-filled rest of a segment has no bytes in the file; an address in no segment gives
    // 0.
    std::uint64_t Offset(std::uint64_t vaddr) const {
        for (const auto& p : loads)
            if (vaddr >= p.p_vaddr && vaddr < p.p_vaddr + p.p_filesz) return p.p_offset + vaddr - p.p_vaddr;
        return 0;
    }
    // File offset of the dynamic entry with the tag.
    std::uint64_t Entry(std::int64_t tag) const {
        // Walks the entries up to the tag or the closing DT_NULL. A result of 0 can mean "absent"
        // because file offset 0 holds the ELF header.
        for (std::uint64_t at = dynamic;; at += sizeof(Elf64_Dyn)) {
            const auto d = Get<Elf64_Dyn>(bytes, at);
            if (d.d_tag == tag) return at;
            if (d.d_tag == DT_NULL) return 0;
        }
    }
    std::uint64_t Value(std::int64_t tag) const { return Get<Elf64_Dyn>(bytes, Entry(tag)).d_un.d_val; }
    const std::string& bytes;
    std::uint64_t dynamic = 0, note = 0;
    std::vector<Elf64_Phdr> loads;
};

TEST(ElfFiles, TheSoundLibraryReads) {
    EXPECT_EQ(ReadAll(TRACING_TEST_MODULE), "");
    const tracing::ElfImage image = tracing::ElfImage::OfFile(TRACING_TEST_MODULE);
    EXPECT_EQ(image.FileType(), ET_DYN);
    EXPECT_FALSE(image.IsExecutable());
    EXPECT_EQ(image.LoadBias(), 0u);
    bool sawVersion = false;
    for (const auto& note : image.Notes())
        if (note.owner == "Kelvarin" && note.type == 1) {
            sawVersion = true;
            // The note's description holds two texts, each ended by a NUL. The NULs are added as
            // characters because appending a C string stops before its own.
            EXPECT_EQ(note.description, std::string(TRACING_TEST_MODULE_DESCRIPTION) + '\0' + TRACING_TEST_MODULE_VERSION + '\0');
        }
    EXPECT_TRUE(sawVersion);
    // A position-independent program has type ET_DYN just like a library, so FileType alone could
    // not tell the two apart.
    EXPECT_TRUE(tracing::ElfImage::OfFile(tracing::GetProgramFileName()).IsExecutable());
}

TEST(ElfFiles, DamagedFieldsEndInAClearError) {
    const std::string sound = plat::ReadFileText(TRACING_TEST_MODULE);
    const Layout layout(sound);
    // The cases below write at offsets found through these tables. A missing entry would give
    // offset 0, and the damage would land in the ELF header and end in another error than the one
    // expected.
    ASSERT_NE(layout.dynamic, 0u);
    ASSERT_NE(layout.Entry(DT_GNU_HASH), 0u) << "the test library has a GNU hash table";
    ScratchFile scratch;
    const std::string& file = scratch.Path();
    // damage changes a copy of the file but looks up places through the Layout, which still reads
    // the sound bytes, so one change cannot mislead the next lookup. Adding 8 to an Entry steps
    // over d_tag to the value; adding 4 to note reaches the description size. The lambdas capture
    // nothing, which lets them become plain function pointers.
    struct Case {
        const char* what;
        void (*damage)(std::string&, const Layout&);
        const char* error;
    } cases[] = {
        {"signature", [](std::string& b, const Layout&) { b[1] = 'X'; }, "no ELF signature"},
        {"class", [](std::string& b, const Layout&) { b[EI_CLASS] = ELFCLASS32; }, "not a 64-bit image"},
        {"byte order", [](std::string& b, const Layout&) { b[EI_DATA] = ELFDATA2MSB; }, "not a little-endian image"},
        {"header count", [](std::string& b, const Layout&) { Put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_phnum), 0xFFFF); },
         "too many program headers (65535)"},
        {"header size", [](std::string& b, const Layout&) { Put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_phentsize), 32); },
         "program headers of 32 bytes"},
        {"header place", [](std::string& b, const Layout&) { Put<std::uint64_t>(b, offsetof(Elf64_Ehdr, e_phoff), 0x7FFFFFFFFFFF0000); },
         "the program headers at 0x7fffffffffff0000 cannot be read"},
        {"string table size", [](std::string& b, const Layout& l) { Put<std::uint64_t>(b, l.Entry(DT_STRSZ) + 8, 1ull << 40); },
         "a string table of 1099511627776 bytes"},
        {"symbol table place", [](std::string& b, const Layout& l) { Put<std::uint64_t>(b, l.Entry(DT_SYMTAB) + 8, 0x7FFF00000000); },
         "the symbol table at 0x7fff00000000 lies outside the file's segments"},
        {"symbol size", [](std::string& b, const Layout& l) { Put<std::uint64_t>(b, l.Entry(DT_SYMENT) + 8, 16); },
         "symbols of 16 bytes"},
        {"no hash", [](std::string& b, const Layout& l) { Put<std::int64_t>(b, l.Entry(DT_GNU_HASH), DT_DEBUG); },
         "a symbol table without DT_HASH or DT_GNU_HASH"},
        {"hash buckets", [](std::string& b, const Layout& l) { Put<std::uint32_t>(b, l.Offset(l.Value(DT_GNU_HASH)), 0xFFFFFFFF); },
         "a GNU hash table of 4294967295 buckets"},
        {"symbol name",
         [](std::string& b, const Layout& l) {
             // The first defined function's name offset, far beyond the strings.
             for (std::uint64_t at = l.Offset(l.Value(DT_SYMTAB)) + sizeof(Elf64_Sym);; at += sizeof(Elf64_Sym)) {
                 // The walk starts one entry in, as symbol 0 is reserved, and has no end test of
                 // its own: it relies on the library defining at least one function.
                 const auto s = Get<Elf64_Sym>(b, at);
                 if (s.st_shndx != SHN_UNDEF && ELF64_ST_TYPE(s.st_info) == STT_FUNC) {
                     Put<std::uint32_t>(b, at + offsetof(Elf64_Sym, st_name), 0x0FFFFFFF);
                     return;
                 }
             }
         },
         "a symbol name at 0xfffffff lies outside the string table"},
        {"string table end",
         [](std::string& b, const Layout& l) {
             // The strings' last NUL gone, and a name pointing at the last string.
             const std::uint64_t strings = l.Offset(l.Value(DT_STRTAB)), size = l.Value(DT_STRSZ);
             // With a table of 100 bytes, the NUL at 99 becomes 'x' and the name is set to 98.
             // That offset is inside the table, so the error of the case before does not apply,
             // yet bytes 98 and 99 hold no NUL to end the name.
             b[strings + size - 1] = 'x';
             for (std::uint64_t at = l.Offset(l.Value(DT_SYMTAB)) + sizeof(Elf64_Sym);; at += sizeof(Elf64_Sym)) {
                 const auto s = Get<Elf64_Sym>(b, at);
                 if (s.st_shndx != SHN_UNDEF && ELF64_ST_TYPE(s.st_info) == STT_FUNC) {
                     Put<std::uint32_t>(b, at + offsetof(Elf64_Sym, st_name), static_cast<std::uint32_t>(size - 2));
                     return;
                 }
             }
         },
         "has no end"},
        {"note size", [](std::string& b, const Layout& l) { Put<std::uint32_t>(b, l.note + 4, 0x7FFFFFF0); },
         "a note runs past the end of its segment"},
    };
    for (const Case& c : cases) {
        std::string bytes = sound;
        c.damage(bytes, layout);
        scratch.Write(bytes);
        const std::string error = ReadAll(file);
        // rfind with position 0 looks at the start alone, so 0 means the error begins with this
        // text. A case that reads without complaint gives an empty error and fails here too.
        EXPECT_EQ(error.rfind("Damaged ELF image \"" + file + "\": ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        // The version texts ask quietly.
        EXPECT_NO_THROW(tracing::GetFileVersionTexts(file)) << c.what;
    }
}

TEST(ElfFiles, TruncatedAndRandomlyDamagedCopiesNeverFault) {
    const std::string sound = plat::ReadFileText(TRACING_TEST_MODULE);
    ScratchFile scratch;
    const std::string& file = scratch.Path();
    // Elf64_Ehdr takes 64 bytes, so 63 is one short of a full header; 4 holds just the signature,
    // and 0 is an empty file.
    for (std::size_t length : {std::size_t{0}, std::size_t{4}, std::size_t{63}}) {
        scratch.Write(sound.substr(0, length));
        EXPECT_NE(ReadAll(file).find("the file header cannot be read"), std::string::npos) << length;
    }
    // Cut after the file header: every cut before the end of the dynamic table
    // (the last table read) is reported.
    std::uint64_t dynamicEnd = 0;
    for (int i = 0; i < Get<Elf64_Ehdr>(sound, 0).e_phnum; ++i) {
        const auto p = Get<Elf64_Phdr>(sound, Get<Elf64_Ehdr>(sound, 0).e_phoff + i * sizeof(Elf64_Phdr));
        if (p.p_type == PT_DYNAMIC) dynamicEnd = p.p_offset + p.p_filesz;
    }
    ASSERT_GT(dynamicEnd, 64u);
    // 61 shares no factor with 8, so the cuts at 64, 125, 186 and so on fall at changing places
    // inside the tables' entries, not just between them.
    for (std::size_t length = 64; length < sound.size(); length += 61) {
        scratch.Write(sound.substr(0, length));
        const std::string error = ReadAll(file);
        if (length < dynamicEnd) {
            EXPECT_FALSE(error.empty()) << length;
        }
        EXPECT_TRUE(error.empty() || error.rfind("Damaged ELF image", 0) == 0) << length << ": " << error;
    }
    // Random damage to the first 16 KB (headers, notes, hash, symbols, strings,
    // versions, dynamic table): an error or a reading, nothing else.
    std::mt19937 random(20261212);
    // The generator starts from a fixed seed, so the round named in a failure can be repeated.
    // Taking the smaller size keeps the places drawn inside a shorter library.
    const std::size_t span = std::min<std::size_t>(sound.size(), 16384);
    for (int round = 0; round < 800; ++round) {
        std::string bytes = sound;
        const int flips = 1 + static_cast<int>(random() % 4);
        // Two changes can hit the same byte, or draw the value it already has, so a round may
        // leave the file sound.
        for (int k = 0; k < flips; ++k) bytes[random() % span] = static_cast<char>(random());
        scratch.Write(bytes);
        const std::string error = ReadAll(file);
        EXPECT_TRUE(error.empty() || error.rfind("Damaged ELF image", 0) == 0) << round << ": " << error;
    }
    kvtest::TempDir dir;
    // ReadAll catches EElfFormatError alone, so these lines also require that type for a folder
    // and for a missing file.
    EXPECT_NE(ReadAll(dir.Path()).find("not a regular file"), std::string::npos);
    EXPECT_NE(ReadAll(dir.File("missing.so")).find("Cannot open the ELF file"), std::string::npos);
}

TEST(ModuleStream, ReadsStopAtUnreadableMemoryAndAtTheSize) {
    const std::size_t page = static_cast<std::size_t>(getpagesize());
    // Two pages in a row, the second closed by mprotect below, give a known address where reading
    // stops working. Byte i of the first page holds i modulo 256, so a value read tells where it
    // came from.
    auto* base = static_cast<std::uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    for (std::size_t i = 0; i < page; ++i) base[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    tracing::THModuleStream stream(base);
    EXPECT_EQ(stream.Size(), 0x7FFFFFFFu);
    std::uint8_t out[16] = {};
    ASSERT_TRUE(stream.SafeRead(out, 16));
    EXPECT_EQ(out[15], 15);
    EXPECT_EQ(stream.Position(), 16u);
    ASSERT_TRUE(stream.Seek(page - 8));
    EXPECT_FALSE(stream.SafeRead(out, 16));  // runs into the protected page
    // A failed read leaves the position where it was, so the eight bytes before the border can
    // still be read. With pages of 4096 bytes the first of them is number 4088, whose low byte is
    // 248.
    EXPECT_EQ(stream.Position(), page - 8);
    EXPECT_TRUE(stream.SafeRead(out, 8));
    EXPECT_EQ(out[0], static_cast<std::uint8_t>(page - 8));
    tracing::THModuleStream sized(base, 10);
    // The memory goes on past byte 10, so these refusals come from the size alone. After the read
    // of 10 the position is at the end, and even one more byte is too many.
    EXPECT_FALSE(sized.SafeRead(out, 11));
    EXPECT_TRUE(sized.SafeRead(out, 10));
    EXPECT_FALSE(sized.SafeRead(out, 1));
    EXPECT_FALSE(sized.Seek(11));
    EXPECT_TRUE(sized.Seek(0));
    munmap(base, 2 * page);
}

TEST(FileHelpers, TextsAndFiles) {
    const std::pair<const char*, const char*> folders[] = {
        {"/usr/lib/libz.so.1", "/usr/lib"}, {"/libz.so", "/"}, {"libz.so", ""}, {"/a/b/", "/a/b"}, {"", ""},
    };
    for (const auto& [path, folder] : folders) EXPECT_EQ(tracing::FileFolderOf(path), folder) << path;
    // Halves round to the even neighbour.
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {0, ""}, {1, "0 Kb"}, {512, "0 Kb"}, {513, "1 Kb"}, {1024, "1 Kb"}, {1536, "2 Kb"},
        {2560, "2 Kb"}, {3584, "4 Kb"}, {5ull << 30, "5242880 Kb"},
    };
    // 1536 bytes are 1.5 and 2560 are 2.5 kilobytes, and both give 2; 3584, or 3.5, gives 4. A
    // size of 0 gives no text, while 1 byte gives "0 Kb".
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(tracing::KilobytesText(bytes), text) << bytes;
    // What follows the second dot becomes "x", even when nothing follows it, as in "1.2."; a
    // version with fewer than two dots stays as it is.
    const std::pair<const char*, const char*> masks[] = {
        {"1.2.3.4", "1.2.x"}, {"6.4.2", "6.4.x"}, {"1.2", "1.2"}, {"7", "7"}, {"", ""}, {"1.2.", "1.2.x"},
    };
    for (const auto& [version, mask] : masks) EXPECT_EQ(tracing::MajorMinorVersionMask(version), mask) << version;
    EXPECT_EQ(tracing::NumberOrUnknownText(0), "??");
    EXPECT_EQ(tracing::NumberOrUnknownText(4096), "4096");

    kvtest::TempDir dir;
    const std::string file = dir.File("read-only.log");
    plat::WriteFileText(file, "12345");
    EXPECT_EQ(tracing::FileSizeOf(file), 5u);
    EXPECT_EQ(tracing::FileSizeOf(dir.File("missing")), 0u);
    EXPECT_EQ(tracing::FileSizeOf(""), 0u);
    // Write permission is taken from the file itself; the folder, whose permission decides on
    // Linux whether an entry can be removed, stays writable.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_TRUE(tracing::ForceDeleteFile(file));
    EXPECT_FALSE(plat::FileExists(file));
    EXPECT_FALSE(tracing::ForceDeleteFile(file));
}

}  // namespace
