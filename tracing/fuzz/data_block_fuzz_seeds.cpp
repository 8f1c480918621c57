// Writes the seed corpus of data_block_fuzz: a section block with symbols,
// options and enciphered debug data, an appended block, and debug data alone.
//   data_block_fuzz_seeds CORPUS_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "tracing/debuginfo/block_writer.h"
#include "tracing/options/appended_block.h"

namespace {

void WriteSeed(const std::string& path, std::uint8_t selector, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fputc(selector, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    tracing::DebugUnit outer{"/src/shapes.cpp", 10, 0x100, 0x300, {}};
    outer.rows = {{0x100, 10, true, "TShape.Create"}, {0x108, 12, false, ""}, {0x140, 40, true, "TShape.Draw"},
                  {0x1F0, 35, false, ""}, {0x2000, 90000, true, "Far"}};
    outer.size = 0x2100 - 0x100;
    tracing::DebugUnit nested{"/usr/include/vector", 500, 0x110, 0x20, {{0x110, 500, true, "std.size"}}};
    const auto debug = tracing::EncodeDebugData({outer, nested}, "");
    tracing::TTelvanModuleOptions options;
    WriteSeed(folder + "/section", 0,
              tracing::BuildSectionBlock(options, 45000.5, {{11, 0x100, 16}, {12, 0x140, 8}}, debug, "", 1, 0));
    auto appended = tracing::BuildAppendedBlock(options, 45000.5, 6105, debug);
    appended.resize(appended.size() - 8);  // the reader is given the block without its trailer
    WriteSeed(folder + "/appended", 1, appended);
    WriteSeed(folder + "/debug-6105", 2 | (11 << 2), debug);  // version index 11: 6105
    WriteSeed(folder + "/debug-locked", 0x80 | 2 | (11 << 2), debug);
    return 0;
}
