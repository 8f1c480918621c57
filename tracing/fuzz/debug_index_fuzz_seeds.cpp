// Writes the seed corpus of debug_index_fuzz: debug data of two units packed
// in pieces behind a block head, with its index, in the fuzzer's input form
// (the block's size, the block, the index).
//   debug_index_fuzz_seeds CORPUS_FOLDER
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tracing/debuginfo/block_writer.h"
#include "tracing/debuginfo/debug_index.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    tracing::DebugUnit outer{"/src/shapes.cpp", 10, 0x100, 0x2000, {}};
    outer.rows = {{0x100, 10, true, "TShape.Create"}, {0x108, 12, false, ""}, {0x140, 40, true, "TShape.Draw"},
                  {0x1F0, 35, false, ""}};
    tracing::DebugUnit nested{"/usr/include/vector", 500, 0x110, 0x20, {{0x110, 500, true, "std.size"}}};
    const auto debug = tracing::EncodeDebugData({outer, nested}, "");
    const std::uint32_t partAt = 16;  // a block head the index does not read
    const auto part = tracing::PackDebugPart(debug, partAt);
    std::vector<std::uint8_t> input(4 + partAt, 0);
    const auto blockSize = static_cast<std::uint32_t>(partAt + part.packed.size());
    for (int i = 0; i < 4; ++i) input[i] = static_cast<std::uint8_t>(blockSize >> (8 * i));
    input.insert(input.end(), part.packed.begin(), part.packed.end());
    input.insert(input.end(), part.index.begin(), part.index.end());
    std::FILE* f = std::fopen((std::string(argv[1]) + "/two-units").c_str(), "wb");
    if (!f) return 1;
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    return 0;
}
