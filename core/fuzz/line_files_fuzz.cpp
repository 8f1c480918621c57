// libFuzzer target of the core's readers of files users exchange: the project file (kvr), the wire
// catalogue (fixed records) and the catalogue's text exchange file. The first input byte picks the
// reader, the rest is the file. A reader may refuse a file only with the library's own exceptions
// (a message box names them); anything else that escapes, or a memory fault, is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/crossing.h"
#include "core/wires.h"
#include "platform/base/exceptions.h"
#include "platform/base/text_file.h"

namespace {

// One scratch file per process: the catalogue readers take a path.
const std::string& ScratchFile() {
    static const std::string path = "/tmp/kv-line-files-fuzz-" + std::to_string(getpid());
    return path;
}

// Removed after each input that wrote it, so that a fuzzing run leaves nothing in the temporary folder
// (libFuzzer ends the process without running destructors).
struct RemoveScratch {
    ~RemoveScratch() { std::remove(ScratchFile().c_str()); }
};

void WriteScratch(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(ScratchFile().c_str(), "wb");
    if (!f) __builtin_trap();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t which = data[0] % 3;
    ++data;
    --size;
    try {
        if (which == 0) {
            core::TProject project;
            plat::TextFileReader file =
                plat::TextFileReader::FromBytes(std::string(reinterpret_cast<const char*>(data), size));
            project.ReadFromText(file);
        } else if (which == 1) {
            const RemoveScratch removeAfterwards;
            WriteScratch(data, size);
            core::TWiresList wires;
            wires.LoadFromFile(ScratchFile());
            wires.Sort(1);
        } else {
            const RemoveScratch removeAfterwards;
            WriteScratch(data, size);
            core::TWiresList wires;
            wires.ImportFromText(ScratchFile());
        }
    } catch (const plat::Exception&) {
        // A refused file: the program shows the message and keeps what it had.
    }
    return 0;
}
