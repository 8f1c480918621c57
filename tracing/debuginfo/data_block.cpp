// Finding, reading and unlocking the library data block of a module.
#include "tracing/debuginfo/data_block.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <mutex>

#include "tracing/modules/elf_image.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/module_options.h"
#include "tracing/util/codecs.h"

namespace tracing {

namespace {

const TTelvanModuleInfo* gPasswordModule = nullptr;
std::mutex gHandlerLock;
PasswordRequestHandler gPasswordHandler;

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

// The module's own exported password function (first try).
std::string AskModuleForPassword(const TTelvanModuleInfo& info, std::uint16_t version) {
    if (IsLibraryModule(info) || !IsCompatibleDataVersion(version) || info.FileName.empty()) return {};
    void* handle = dlopen(info.FileName.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return {};
    char buffer[256] = {};
    if (auto ex = reinterpret_cast<TelvanLogPasswordRequestEventEx>(dlsym(handle, "TelvanLog_PasswordRequestEventEx"))) {
        ex(nullptr, buffer, 255);
    } else if (auto plain = reinterpret_cast<TelvanLogPasswordRequestEvent>(dlsym(handle, "TelvanLog_PasswordRequestEvent"))) {
        plain(buffer, 255);
    }
    dlclose(handle);
    buffer[255] = 0;
    return buffer;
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
};

void ReadDebugBlock(ByteReader& in, LoadedBlock& out) {
    if (ReducedModuleInfo()) return;
    const std::uint32_t d = in.U32("the debug data size");
    if (d > in.Remaining())
        throw EDataBlockError("The debug data claims " + std::to_string(d) + " bytes where " +
                              std::to_string(in.Remaining()) + " are left.");
    std::vector<std::uint8_t> data(d);
    in.Read(data.data(), d, "the debug data");
    out.debugData = std::move(data);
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

bool HasLibraryDataResource(const std::string& fileName) {
    const auto section = LoadModuleResource(fileName);
    return section && section->size() >= 4 && IsVnDataMagic(U32Le(section->data()));
}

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
    if (HasLibraryDataResource(fileName)) {
        const auto section = LoadModuleResource(fileName);
        return section->size() >= 6 ? static_cast<std::uint16_t>((*section)[4] | ((*section)[5] << 8)) : 0;
    }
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
    const auto section = LoadModuleResource(GetModuleFullName(module));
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

void LoadSectionBlock(const std::uint8_t* data, std::size_t size, TTelvanModuleInfo& info) {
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
        std::vector<std::uint8_t> skipped(tableSize);
        in.Read(skipped.data(), tableSize, "the symbol table");
        const std::uint32_t c = in.U32("the compressed options size");
        if (c > in.Remaining()) throw EDataBlockError("The compressed options run past the block's end.");
        const std::uint8_t* compressed = data + in.Position();
        std::vector<std::uint8_t> skip(c);
        in.Read(skip.data(), c, "the compressed options");
        const auto optionBytes = InflateMemoryBlock(compressed, c);
        if (optionBytes.empty()) throw EDataBlockError("The options of the data block are empty.");
        ByteReader optionStream(optionBytes);
        options->LoadFromStream(optionStream);
        std::uint8_t check[4];
        in.Read(check, 4, "the password check");
        if (!ReducedModuleInfo()) UnlockDebugData(info, block.version, check);
        if (ReducedModuleInfo()) {
            rest = ByteReader(nullptr, 0);
        } else {
            inflated = InflateMemoryBlock(data + in.Position(), in.Remaining());
            if (inflated.empty()) throw EDataBlockError("The debug part of the data block is empty.");
            rest = ByteReader(inflated);
        }
    } else if (block.version >= 450) {
        inflated = InflateMemoryBlock(data + in.Position(), in.Remaining());
        if (inflated.empty()) throw EDataBlockError("The data block's stream is empty.");
        rest = ByteReader(inflated);
    } else {
        rest = ByteReader(data + in.Position(), in.Remaining());
    }
    if (block.version < 500) options->LoadFromStream(rest);
    ReadDebugBlock(rest, block);
    info.DataVersion = block.version;
    info.DataBuildTime = block.buildTime;
    info.Options = std::move(options);
    info.DebugData = std::move(block.debugData);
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
    info.DebugPassword.clear();
    info.DebugUnlocked = 1;
}

bool LoadLibraryData(TTelvanModuleInfo& info) {
    try {
        if (HasLibraryDataResource(info.FileName)) {
            const auto section = LoadModuleResource(info.FileName);
            LoadSectionBlock(section->data(), section->size(), info);
        } else {
            ReadOnlyFile file(info.FileName);
            const auto where = LocateAppended(file);
            if (!where) return false;
            std::vector<std::uint8_t> block(where->size);
            if (!file.ReadAt(where->start, block.data(), block.size())) return false;
            LoadAppendedBlock(block.data(), block.size(), info);
        }
    } catch (const std::exception&) {
        return false;
    }
    // A module other than the library's own takes the options its copy of the
    // library publishes.
    if (!IsLibraryModule(info) && info.Options) {
        try {
            info.Options->RestoreShared();
        } catch (const std::exception&) {
            // A damaged shared block leaves the options read from the block.
        }
    }
    return true;
}

const TTelvanModuleInfo* PasswordRequestModule() { return gPasswordModule; }

void SetPasswordRequestHandler(PasswordRequestHandler handler) {
    std::lock_guard<std::mutex> lock(gHandlerLock);
    gPasswordHandler = std::move(handler);
}

void UseCipherPassword(const std::string& password) {
    // The key is set every time: other parts of the library set the
    // process-wide key too, so a remembered password could be stale.
    SetCipherKeyFromText(password);
}

}  // namespace tracing
