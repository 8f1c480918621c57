// Writes the seed corpus of location_index_fuzz into the folder given: indexes written by the library's
// own writer (one range, ranges with gaps, and more ranges than one block of the sparse table holds).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tracing/debuginfo/location_index.h"

namespace {

tracing::IndexedRange Range(std::uint64_t start, std::uint64_t end, int line) {
    tracing::IndexedRange range;
    range.start = start;
    range.end = end;
    range.named = true;
    range.location.Unit = "/src/unit" + std::to_string(line % 7) + ".c";
    range.location.Procedure = "Scope.function" + std::to_string(line % 13);
    range.location.SourceFile = "/src/file" + std::to_string(line % 5) + ".h";
    range.location.LineNo = line;
    range.location.ProcLineOffset = line % 9;
    return range;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::vector<tracing::IndexedRange>> seeds(3);
    seeds[0].push_back(Range(0x1000, 0x1010, 12));
    for (int i = 0; i < 20; ++i) seeds[1].push_back(Range(0x2000 + i * 0x40, 0x2000 + i * 0x40 + (i % 3 ? 0x40 : 0x18), i + 1));
    for (int i = 0; i < 1100; ++i) seeds[2].push_back(Range(0x10000 + i * 8, 0x10000 + i * 8 + 8, i + 100));
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::string bytes = tracing::LocationIndexBytes("\x93\xac\x61\xec", seeds[i]);
        std::ofstream(folder + "/seed" + std::to_string(i), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
