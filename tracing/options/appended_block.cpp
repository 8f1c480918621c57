// Writing and reading the appended form of the library data block.
#include "tracing/options/appended_block.h"

#include <sys/stat.h>

#include "platform/base/exceptions.h"
#include "platform/base/files.h"

namespace tracing {

// Builds, finds, reads and replaces a data block at the end of a file's bytes. Finding it works
// backwards: the last 4 bytes must hold the magic and the 4 before them the block's size, which
// leads to its start. The fields are then read in the order written here. The size leaves out the
// 8 trailer bytes, and the functions below rely on that.
std::vector<std::uint8_t> BuildAppendedBlock(const TTelvanModuleOptions& options, double buildTime,
                                             std::uint16_t version, const std::vector<std::uint8_t>& debugData) {
    ByteWriter block;
    block.U16(version);
    block.F64(buildTime);
    options.SaveToStream(block);
    block.U32(static_cast<std::uint32_t>(debugData.size()));
    block.Write(debugData.data(), debugData.size());
    const auto size = static_cast<std::uint32_t>(block.Bytes().size());
    block.U32(size);
    block.U32(kVnDataMagic);
    return block.Take();
}

namespace {

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8) | (std::uint32_t(bytes[at + 2]) << 16) |
           (std::uint32_t(bytes[at + 3]) << 24);
}

}  // namespace

std::size_t ContentSizeBeforeAppendedBlock(const std::vector<std::uint8_t>& file) {
    if (file.size() < 8 || !IsVnDataMagic(U32At(file, file.size() - 4))) return file.size();
    const std::uint32_t size = U32At(file, file.size() - 8);
    // 14 is the least a block takes: 2 bytes of version, 8 of time and 4 of debug size. The upper
    // bound keeps the subtraction below from wrapping.
    if (size < 14 || size > file.size() - 8)
        throw EOptionsStreamError("The appended data block claims " + std::to_string(size) + " bytes in a file of " +
                                  std::to_string(file.size()) + " bytes.");
    // A file of 1100 bytes with size 92 gives 1100 - 8 - 92 = 1000.
    return file.size() - 8 - size;
}

std::optional<AppendedBlock> ReadAppendedBlock(const std::vector<std::uint8_t>& file, TTelvanModuleOptions& options) {
    const std::size_t start = ContentSizeBeforeAppendedBlock(file);
    if (start == file.size()) return std::nullopt;
    ByteReader in(file.data() + start, file.size() - 8 - start);
    AppendedBlock block;
    block.version = in.U16("the block version");
    block.buildTime = in.F64("the build time");
    // The data version is set outside the options object, so the previous value is put back on
    // both the normal and the throwing path.
    const std::uint16_t saved = DataVersionInForce();
    SetDataVersionInForce(block.version);
    try {
        options.LoadFromStream(in);
    } catch (...) {
        SetDataVersionInForce(saved);
        throw;
    }
    SetDataVersionInForce(saved);
    const std::uint32_t debugSize = in.U32("the debug data size");
    // The debug data must fill the rest of the block exactly; checking first also keeps a false
    // size from driving the resize.
    if (debugSize != in.Remaining())
        throw EOptionsStreamError("The appended data block's debug data claims " + std::to_string(debugSize) +
                                  " bytes where " + std::to_string(in.Remaining()) + " are left.");
    block.debugData.resize(debugSize);
    in.Read(block.debugData.data(), debugSize, "the debug data");
    return block;
}

void AppendOptionsBlock(const std::string& path, const TTelvanModuleOptions& options, double buildTime) {
    std::vector<std::uint8_t> file = plat::ReadFileBytes(path);
    // Cuts off the earlier block so that repeated calls do not pile blocks up; a bad trailer size
    // throws here, before anything is written.
    file.resize(ContentSizeBeforeAppendedBlock(file));
    const auto block = BuildAppendedBlock(options, buildTime);
    file.insert(file.end(), block.begin(), block.end());
    struct stat st{};
    // The mode is taken before Commit replaces the file, and set again afterwards.
    const bool haveMode = stat(path.c_str(), &st) == 0;
    plat::AtomicFileWriter writer(path);
    writer.Write(file.data(), file.size());
    writer.Commit();
    if (haveMode) chmod(path.c_str(), st.st_mode & 07777);
}

}  // namespace tracing
