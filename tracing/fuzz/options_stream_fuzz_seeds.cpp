// Writes the seed corpus of options_stream_fuzz: the default and a filled
// options stream at the current version, and an appended block.
//   options_stream_fuzz_seeds CORPUS_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "tracing/options/appended_block.h"
#include "tracing/options/module_options.h"

namespace {

void WriteSeed(const std::string& path, std::uint8_t versionIndex, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fputc(versionIndex, f);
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
    tracing::TTelvanModuleOptions options;
    tracing::ByteWriter plain;
    options.SaveToStream(plain);
    WriteSeed(folder + "/default", 17, plain.Bytes());  // index 17: version 6105
    options.ExceptionFilters().Add({true, "EConvertError", "Bad value", 2, 3, 2, 1});
    options.SetMailRecipients("a@b");
    tracing::ByteWriter filled;
    options.SaveToStream(filled);
    WriteSeed(folder + "/filled", 17, filled.Bytes());
    WriteSeed(folder + "/appended", 17, tracing::BuildAppendedBlock(options, 45000.5));
    return 0;
}
