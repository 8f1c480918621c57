// Finding, reading and unlocking the library data block of a module.
#include "tracing/debuginfo/data_block.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/base/pages.h"
#include "tracing/debuginfo/debug_index.h"
#include "tracing/modules/elf_image.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/module_options.h"
#include "tracing/util/codecs.h"
#include "tracing/util/memory.h"

namespace tracing {

namespace {

const TTelvanModuleInfo* gPasswordModule = nullptr;
std::mutex gHandlerLock;
PasswordRequestHandler gPasswordHandler;
PasswordQuestionRunner gQuestionRunner;

// A file opened for reading; positioned reads that report short reads as false.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& name) : fd_(name.empty() ? -1 : open(name.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    std::uint64_t Size() const {
        struct stat st{};
        return fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    bool ReadAt(std::uint64_t offset, void* out, std::size_t count) const {
        auto* p = static_cast<char*>(out);
        while (count > 0) {
            const ssize_t n = pread(fd_, p, count, static_cast<off_t>(offset));
            if (n <= 0) return false;
            p += n;
            offset += static_cast<std::uint64_t>(n);
            count -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

std::uint32_t U32Le(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The trailer of an appended block: where the block starts and how long it is.
struct AppendedLocation {
    std::uint64_t start = 0;
    std::uint32_t size = 0;
};
std::optional<AppendedLocation> LocateAppended(const ReadOnlyFile& file) {
    const std::uint64_t size = file.Size();
    std::uint8_t tail[8];
    if (size < 8 || !file.ReadAt(size - 8, tail, 8) || !IsVnDataMagic(U32Le(tail + 4))) return std::nullopt;
    AppendedLocation where;
    where.size = U32Le(tail);
    if (where.size > size - 8) return std::nullopt;
    where.start = size - 8 - where.size;
    return where;
}

bool IsLibraryModule(const TTelvanModuleInfo& info) { return info.Handle != nullptr && info.Handle == LibraryModuleHandle(); }

// The module's own definition of an export (dlsym of a module's handle also
// searches the libraries it depends on).
void* ModuleExport(void* handle, const TTelvanModuleInfo& info, const char* name) {
    void* symbol = dlsym(handle, name);
    return symbol != nullptr && ModuleOfAddress(symbol) == info.Handle ? symbol : nullptr;
}

// The module's own exported password function (first try).
std::string AskModuleForPassword(const TTelvanModuleInfo& info, std::uint16_t version) {
    if (IsLibraryModule(info) || !IsCompatibleDataVersion(version) || info.FileName.empty()) return {};
    void* handle = dlopen(info.FileName.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return {};
    const auto ex = reinterpret_cast<TelvanLogPasswordRequestEventEx>(
        ModuleExport(handle, info, "TelvanLog_PasswordRequestEventEx"));
    const auto plain = ex ? nullptr : reinterpret_cast<TelvanLogPasswordRequestEvent>(
                                          ModuleExport(handle, info, "TelvanLog_PasswordRequestEvent"));
    std::uint8_t buffer[kPasswordMaxLength + 1] = {};  // the cleared password
    if (ex != nullptr || plain != nullptr) {
        const PasswordQuestion ask = [&](const void* record) {
            if (ex != nullptr)
                ex(record, buffer, kPasswordMaxLength);
            else
                plain(buffer, kPasswordMaxLength);
        };
        PasswordQuestionRunner runner;
        {
            std::lock_guard<std::mutex> lock(gHandlerLock);
            runner = gQuestionRunner;
        }
        if (runner)
            runner(ask);
        else
            ask(nullptr);
    }
    dlclose(handle);
    return PasswordBufferText(buffer, kPasswordMaxLength);
}

std::string AskHandlersForPassword(const TTelvanModuleInfo& info) {
    PasswordRequestHandler handler;
    {
        std::lock_guard<std::mutex> lock(gHandlerLock);
        handler = gPasswordHandler;
    }
    return handler ? handler(info).substr(0, 255) : std::string();
}

// Tries a password on the 4 check bytes; the outcome goes into the record.
bool TryPassword(TTelvanModuleInfo& info, const std::string& password, const std::uint8_t check[4]) {
    info.DebugPassword = password;
    UseCipherPassword(password);
    std::uint8_t plain[4];
    DecryptBuffer(check, plain, 4);
    info.DebugUnlocked = IsVnDataMagic(U32Le(plain)) ? 1 : 0;
    return info.DebugUnlocked == 1;
}

void UnlockDebugData(TTelvanModuleInfo& info, std::uint16_t version, const std::uint8_t check[4]) {
    gPasswordModule = &info;
    struct Clear {
        ~Clear() { gPasswordModule = nullptr; }
    } clear;
    if (TryPassword(info, AskModuleForPassword(info, version), check)) return;
    if (!IsLibraryModule(info)) TryPassword(info, AskHandlersForPassword(info), check);
}

// What a load produces; it reaches the record only when the whole load succeeded.
struct LoadedBlock {
    std::uint16_t version = 0;
    double buildTime = 0;
    std::optional<std::vector<std::uint8_t>> debugData;
    std::shared_ptr<const TDebugDataIndex> debugIndex;
};

void ReadDebugBlock(ByteReader& in, LoadedBlock& out) {
    if (ReducedModuleInfo()) return;
    const std::uint32_t d = in.U32("the debug data size");
    if (d > in.Remaining())
        throw EDataBlockError("The debug data claims " + std::to_string(d) + " bytes where " +
                              std::to_string(in.Remaining()) + " are left.");
    std::vector<std::uint8_t> data;
    data.reserve(d);
    plat::PrefaultPages(data.data(), d, plat::PageGrain::Large);
    data.resize(d);
    in.Read(data.data(), d, "the debug data");
    out.debugData = std::move(data);
}

// A zlib stream inflated piece by piece into buffers the caller gives, so that
// a large part lands straight in the buffer that is kept. The limit holds for
// the whole stream, as in InflateMemoryBlock.
class StreamInflater {
public:
    StreamInflater(const std::uint8_t* data, std::size_t size, std::size_t limit) : limit_(limit) {
        if (inflateInit(&z_) != Z_OK) throw EDataBlockError("The inflater cannot start.");
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(std::min<std::size_t>(size, 0xFFFFFFFFu));
    }
    ~StreamInflater() { inflateEnd(&z_); }
    StreamInflater(const StreamInflater&) = delete;
    StreamInflater& operator=(const StreamInflater&) = delete;

    // Inflates into out until count bytes are there or the stream has ended;
    // answers the bytes written. A damaged stream or one beyond the limit raises.
    std::size_t Fill(std::uint8_t* out, std::size_t count) {
        std::size_t done = 0;
        while (done < count && !ended_) {
            if (produced_ >= limit_) TooLarge();
            const std::size_t room = std::min({count - done, limit_ - produced_, std::size_t{0xFFFFFFFFu}});
            z_.next_out = out + done;
            z_.avail_out = static_cast<uInt>(room);
            const int rc = inflate(&z_, Z_NO_FLUSH);
            const std::size_t got = room - z_.avail_out;
            done += got;
            produced_ += got;
            if (rc == Z_STREAM_END) {
                ended_ = true;
            } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z_.avail_out == 0)) {
                // Z_BUF_ERROR with room left: the input ended before the stream did.
                throw EDataBlockError("A compressed part of the data block is damaged.");
            }
        }
        return done;
    }
    // Inflates what is left of the stream and drops it: the stream is still
    // checked to its end and against the limit.
    void Finish() {
        std::uint8_t scratch[16384];
        while (!ended_) Fill(scratch, sizeof scratch);
    }
    std::size_t Produced() const { return produced_; }

private:
    [[noreturn]] void TooLarge() const {
        throw EDataBlockError("A compressed part of the data block inflates beyond " + std::to_string(limit_) + " bytes.");
    }

    z_stream z_{};
    std::size_t limit_;
    std::size_t produced_ = 0;
    bool ended_ = false;
};

// The debug part of a block of version 500 and later: a zlib stream holding D
// and D bytes. D is inflated first, then the D bytes straight into the buffer
// that becomes DebugData (no whole inflated copy of the part is made); what
// follows them is checked and dropped, as the reader of the whole part did.
void InflateDebugPart(const std::uint8_t* data, std::size_t size, LoadedBlock& out) {
    StreamInflater stream(data, size, kMaxInflatedSize);
    std::uint8_t sizeBytes[4];
    const std::size_t got = stream.Fill(sizeBytes, sizeof sizeBytes);
    if (got == 0) {
        stream.Finish();
        throw EDataBlockError("The debug part of the data block is empty.");
    }
    if (got < sizeof sizeBytes) throw EDataBlockError("The debug data size is cut short.");
    const std::uint32_t d = U32Le(sizeBytes);
    if (d > kMaxInflatedSize - sizeof sizeBytes)
        throw EDataBlockError("The debug data claims " + std::to_string(d) + " bytes, beyond the limit of a part.");
    // The buffer is taken at once, so D must be bounded by the input: deflate
    // inflates at most 1032 bytes for each compressed one.
    constexpr std::size_t kMostInflatedPerByte = 1032;
    if (d + sizeof sizeBytes > size * kMostInflatedPerByte)
        throw EDataBlockError("The debug data claims " + std::to_string(d) + " bytes, more than " +
                              std::to_string(size) + " compressed bytes can hold.");
    std::vector<std::uint8_t> debug;
    debug.reserve(d);
    plat::PrefaultPages(debug.data(), d, plat::PageGrain::Large);
    debug.resize(d);
    if (stream.Fill(debug.data(), d) < d)
        throw EDataBlockError("The debug data claims " + std::to_string(d) + " bytes where " +
                              std::to_string(stream.Produced() - sizeof sizeBytes) + " are left.");
    stream.Finish();
    out.debugData = std::move(debug);
}

bool StartsWithMagic(const std::optional<std::vector<std::uint8_t>>& section) {
    return section && section->size() >= 4 && IsVnDataMagic(U32Le(section->data()));
}

// The whole section, read once, in a buffer that is not cleared first (it is
// overwritten at once); nullopt as ReadSectionStart, or when the section does
// not start with a block magic.
struct SectionBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};
std::optional<SectionBytes> ReadLibraryDataSection(const std::string& fileName, const ElfImage::SectionPlace& place) {
    if (place.size < 4) return std::nullopt;
    ReadOnlyFile file(fileName);
    SectionBytes section;
    section.size = static_cast<std::size_t>(place.size);
    section.data = std::make_unique_for_overwrite<std::uint8_t[]>(section.size);
    plat::PrefaultPages(section.data.get(), section.size, plat::PageGrain::Large);
    if (!file.ReadAt(place.offset, section.data.get(), section.size)) return std::nullopt;
    if (!IsVnDataMagic(U32Le(section.data.get()))) return std::nullopt;
    return section;
}

// Where the module file's data block section and its lookup index lie (from the section headers alone).
struct BlockPlaces {
    std::optional<ElfImage::SectionPlace> block, index;
};
BlockPlaces FindBlockPlaces(const std::string& fileName) {
    try {
        const ElfImage image = ElfImage::OfFile(fileName);
        BlockPlaces places;
        places.block = image.FindSection(kDataSectionName);
        if (places.block) places.index = image.FindSection(kDebugIndexSectionName);
        return places;
    } catch (const EElfFormatError&) {
        return {};
    }
}

}  // namespace

std::uint16_t NormalizeDataVersion(std::uint16_t stored) {
    // Only the three stored values of that era are remapped: 450 stays 450.
    return stored >= 600 && stored <= 602 ? static_cast<std::uint16_t>(stored % 600 + 6000) : stored;
}

std::optional<std::vector<std::uint8_t>> LoadModuleResource(const std::string& fileName) {
    // Damaged headers count as no section: the appended form may still be there.
    try {
        return ElfImage::OfFile(fileName).SectionContent(kDataSectionName);
    } catch (const EElfFormatError&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> LoadModuleResourceStart(const std::string& fileName, std::size_t most) {
    try {
        const ElfImage image = ElfImage::OfFile(fileName);
        const auto place = image.FindSection(kDataSectionName);
        if (!place) return std::nullopt;
        // A section that runs past the file's end counts as missing, as when it is read whole.
        std::uint8_t last = 0;
        if (place->offset > std::numeric_limits<std::uint64_t>::max() - place->size ||
            (place->size > 0 && !image.ReadFileBytes(place->offset + place->size - 1, &last, 1)))
            return std::nullopt;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(place->size, most)));
        if (!image.ReadFileBytes(place->offset, bytes.data(), bytes.size())) return std::nullopt;
        return bytes;
    } catch (const EElfFormatError&) {
        return std::nullopt;
    }
}

bool HasLibraryDataResource(const std::string& fileName) { return StartsWithMagic(LoadModuleResourceStart(fileName, 4)); }

bool HasAppendedLibraryData(const std::string& fileName) {
    ReadOnlyFile file(fileName);
    const std::uint64_t size = file.Size();
    std::uint8_t magic[4];
    return size >= 4 && file.ReadAt(size - 4, magic, 4) && IsVnDataMagic(U32Le(magic));
}

bool HasLibraryData(const std::string& fileName) {
    return HasLibraryDataResource(fileName) || HasAppendedLibraryData(fileName);
}

std::uint16_t GetLibraryDataVersion(const std::string& fileName) {
    if (const auto section = LoadModuleResourceStart(fileName, 6); StartsWithMagic(section))
        return section->size() >= 6 ? static_cast<std::uint16_t>((*section)[4] | ((*section)[5] << 8)) : 0;
    ReadOnlyFile file(fileName);
    const auto where = LocateAppended(file);
    std::uint8_t version[2];
    if (!where || where->size < 2 || !file.ReadAt(where->start, version, 2)) return 0;
    return static_cast<std::uint16_t>(version[0] | (version[1] << 8));
}

bool HasUsableLibraryData(const std::string& fileName) {
    return HasLibraryData(fileName) && GetLibraryDataVersion(fileName) >= kLibraryVersion;
}

bool HasLibraryData(const void* module) { return HasLibraryData(GetModuleFullName(module)); }
std::uint16_t GetLibraryDataVersion(const void* module) { return GetLibraryDataVersion(GetModuleFullName(module)); }
bool HasUsableLibraryData(const void* module) { return HasUsableLibraryData(GetModuleFullName(module)); }

const void* LookupDataSymbolIn(const std::vector<std::uint8_t>& section, const void* base, std::uint8_t symbolId) {
    // The header as laid out from version 6000 on: magic, version, time, leak bytes.
    if (section.size() < 20 || !IsVnDataMagic(U32Le(section.data()))) return nullptr;
    const std::uint32_t tableSize = U32Le(section.data() + 16);
    const std::size_t end = 20 + std::min<std::size_t>(tableSize, section.size() - 20);
    for (std::size_t at = 20; at + 9 <= end; at += 9)
        if (section[at] == symbolId) return ModuleCodeAddress(base, U32Le(section.data() + at + 1));
    return nullptr;
}

const void* LookupDataSymbolOfModule(const void* module, std::uint8_t symbolId) {
    // The header first, then no more than the symbol table it announces.
    const std::string fileName = GetModuleFullName(module);
    const auto header = LoadModuleResourceStart(fileName, 20);
    if (!header || header->size() < 20 || !IsVnDataMagic(U32Le(header->data()))) return nullptr;
    const auto section = LoadModuleResourceStart(fileName, 20 + std::size_t{U32Le(header->data() + 16)});
    return section ? LookupDataSymbolIn(*section, module, symbolId) : nullptr;
}

const void* LookupDataSymbol(std::uint8_t symbolId) {
    return LookupDataSymbolOfModule(LibraryModuleHandle(), symbolId);
}

std::vector<std::uint8_t> InflateMemoryBlock(const std::uint8_t* data, std::size_t size, std::size_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw EDataBlockError("The inflater cannot start.");
    std::vector<std::uint8_t> out;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(size, 0xFFFFFFFFu));
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (out.size() >= limit) {
            inflateEnd(&z);
            throw EDataBlockError("A compressed part of the data block inflates beyond " +
                                  std::to_string(limit) + " bytes.");
        }
        const std::size_t done = out.size();
        out.resize(std::min(limit, std::max<std::size_t>(done * 2, 4096)));
        z.next_out = out.data() + done;
        z.avail_out = static_cast<uInt>(out.size() - done);
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in > 0 && out.size() < limit) rc = Z_OK;  // only the output was full
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw EDataBlockError("A compressed part of the data block is damaged.");
    return out;
}

std::string ReadDebugName(ByteReader& in, std::uint16_t version, const TTelvanModuleInfo& info, bool unitName) {
    // Joined parts are read in a loop: a chain of continuation bits cannot
    // exhaust the stack however long it is.
    std::string name;
    for (bool first = true;; first = false) {
        std::uint8_t length = in.U8("a debug name's length");
        bool more = false;
        if (version >= 502) {
            more = (length & 0x80) != 0;
            length &= 0x7F;
        }
        std::string part(length, '\0');
        in.Read(part.data(), length, "a debug name");
        if (version < 500) {
            for (auto& c : part) c = static_cast<char>(c ^ kTextScramble);
        } else if (info.DebugUnlocked) {
            UseCipherPassword(info.DebugPassword);
            DecryptBuffer(part.data(), part.data(), part.size());
        } else if (!part.empty()) {
            part = std::string(first && unitName ? "?p" : "?") + Base64EncodeText(part);
        }
        if (!first) name += '.';
        name += part;
        if (name.size() > 255) name.resize(255);
        if (!more) break;
    }
    if (unitName && info.DebugUnlocked && name.find('.') == std::string::npos) {
        name += kUnitSourceExtension;
        if (name.size() > 255) name.resize(255);
    }
    return name;
}

namespace {

// The section form; with an index, data holds the block's head alone (the bytes before its debug part),
// and the record gets the index in place of the inflated debug data.
void LoadSection(const std::uint8_t* data, std::size_t size, TTelvanModuleInfo& info,
                 const std::shared_ptr<const TDebugDataIndex>& index) {
    ByteReader in(data, size);
    if (!IsVnDataMagic(in.U32("the block magic"))) throw EDataBlockError("The data block has no valid magic.");
    LoadedBlock block;
    block.version = NormalizeDataVersion(in.U16("the block version"));
    SetDataVersionInForce(block.version);
    if (block.version > kLibraryVersion)
        throw EDataBlockError("The data block's version " + std::to_string(block.version) + " is newer than the library's.");
    block.buildTime = in.F64("the build time");
    if (block.version >= 6000) {
        in.U8("the first leak option byte");
        in.U8("the second leak option byte");
    }
    auto options = std::make_unique<TTelvanModuleOptionsEx>(info.FileName);
    std::vector<std::uint8_t> inflated;
    ByteReader rest(nullptr, 0);
    if (block.version >= 500) {
        const std::uint32_t tableSize = in.U32("the symbol table size");
        if (tableSize > in.Remaining()) throw EDataBlockError("The symbol table runs past the block's end.");
        in.Skip(tableSize, "the symbol table");
        const std::uint32_t c = in.U32("the compressed options size");
        if (c > in.Remaining()) throw EDataBlockError("The compressed options run past the block's end.");
        const std::uint8_t* compressed = data + in.Position();
        in.Skip(c, "the compressed options");
        const auto optionBytes = InflateMemoryBlock(compressed, c);
        if (optionBytes.empty()) throw EDataBlockError("The options of the data block are empty.");
        ByteReader optionStream(optionBytes);
        options->LoadFromStream(optionStream);
        std::uint8_t check[4];
        in.Read(check, 4, "the password check");
        if (!ReducedModuleInfo()) UnlockDebugData(info, block.version, check);
        if (!ReducedModuleInfo()) {
            if (!index) InflateDebugPart(data + in.Position(), in.Remaining(), block);
            else if (in.Position() == index->PartAt() && in.Remaining() == 0) block.debugIndex = index;
            else throw EDataBlockError("The lookup index does not belong to the data block.");
        }
    } else if (index) {
        throw EDataBlockError("A data block of this version has no lookup index.");
    } else if (block.version >= 450) {
        inflated = InflateMemoryBlock(data + in.Position(), in.Remaining());
        if (inflated.empty()) throw EDataBlockError("The data block's stream is empty.");
        rest = ByteReader(inflated);
    } else {
        rest = ByteReader(data + in.Position(), in.Remaining());
    }
    if (block.version < 500) {
        options->LoadFromStream(rest);
        ReadDebugBlock(rest, block);
    }
    info.DataVersion = block.version;
    info.DataBuildTime = block.buildTime;
    info.Options = std::move(options);
    info.DebugData = std::move(block.debugData);
    info.DebugIndex = std::move(block.debugIndex);
}

}  // namespace

void LoadSectionBlock(const std::uint8_t* data, std::size_t size, TTelvanModuleInfo& info) {
    LoadSection(data, size, info, nullptr);
}

void LoadAppendedBlock(const std::uint8_t* data, std::size_t size, TTelvanModuleInfo& info) {
    ByteReader in(data, size);
    LoadedBlock block;
    block.version = in.U16("the block version");  // taken as stored
    SetDataVersionInForce(block.version);
    block.buildTime = in.F64("the build time");
    auto options = std::make_unique<TTelvanModuleOptionsEx>(info.FileName);
    options->LoadFromStream(in);
    ReadDebugBlock(in, block);
    info.DataVersion = block.version;
    info.DataBuildTime = block.buildTime;
    info.Options = std::move(options);
    info.DebugData = std::move(block.debugData);
    info.DebugIndex.reset();
    info.DebugPassword.clear();
    info.DebugUnlocked = 1;
}

namespace {

// After a successful load: a module other than the library's own takes the options its copy of the
// library publishes.
bool AfterLoad(TTelvanModuleInfo& info) {
    if (!IsLibraryModule(info) && info.Options) {
        try {
            info.Options->RestoreShared();
        } catch (const std::exception&) {
            // A damaged shared block leaves the options read from the block.
        }
    }
    return true;
}

}  // namespace

bool LoadLibraryData(TTelvanModuleInfo& info) {
    try {
        const BlockPlaces places = FindBlockPlaces(info.FileName);
        // With a lookup index only the block's head is read: the debug part stays in the file, mapped.
        if (places.block && places.index) {
            if (const auto index = TDebugDataIndex::Open(info.FileName, places.block->offset, places.block->size,
                                                         places.index->offset, places.index->size)) {
                try {
                    LoadSection(index->BlockHead(), index->PartAt(), info, index);
                    return AfterLoad(info);
                } catch (const std::exception&) {
                    // A head the index does not fit: the section is read whole.
                }
            }
        }
        // The section is read from the file once, and only when it holds a block.
        if (const auto section = places.block ? ReadLibraryDataSection(info.FileName, *places.block) : std::nullopt) {
            LoadSection(section->data.get(), section->size, info, nullptr);
        } else {
            ReadOnlyFile file(info.FileName);
            const auto where = LocateAppended(file);
            if (!where) return false;
            // Uncompressed: the block may hold tens of megabytes, read once into a buffer
            // that is not cleared first.
            const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(where->size);
            plat::PrefaultPages(block.get(), where->size, plat::PageGrain::Large);
            if (!file.ReadAt(where->start, block.get(), where->size)) return false;
            LoadAppendedBlock(block.get(), where->size, info);
        }
    } catch (const std::exception&) {
        return false;
    }
    return AfterLoad(info);
}

const TTelvanModuleInfo* PasswordRequestModule() { return gPasswordModule; }

void SetPasswordRequestHandler(PasswordRequestHandler handler) {
    std::lock_guard<std::mutex> lock(gHandlerLock);
    gPasswordHandler = std::move(handler);
}

void SetPasswordQuestionRunner(PasswordQuestionRunner runner) {
    std::lock_guard<std::mutex> lock(gHandlerLock);
    gQuestionRunner = std::move(runner);
}

std::string PasswordBufferText(const std::uint8_t* buffer, std::int32_t maxLength) {
    if (buffer == nullptr) return {};
    const std::int32_t length = std::min<std::int32_t>({buffer[0], std::max(maxLength, 0), kPasswordMaxLength});
    return std::string(reinterpret_cast<const char*>(buffer + 1), static_cast<std::size_t>(length));
}

void SetPasswordBufferText(std::uint8_t* buffer, std::int32_t maxLength, const std::string& text) {
    if (buffer == nullptr) return;
    const std::size_t length = std::min({text.size(), static_cast<std::size_t>(std::max(maxLength, 0)),
                                         static_cast<std::size_t>(kPasswordMaxLength)});
    buffer[0] = static_cast<std::uint8_t>(length);
    std::memcpy(buffer + 1, text.data(), length);
}

void UseCipherPassword(const std::string& password) {
    // The key is set every time: other parts of the library set the
    // process-wide key too, so a remembered password could be stale.
    SetCipherKeyFromText(password);
}

}  // namespace tracing
