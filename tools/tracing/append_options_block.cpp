// Appends an options-only library data block (no debug data) to a program or
// library file, so that a program is configured before the build tool that
// writes the full block exists; a block appended before is replaced.
//   tracing_append_options FILE [OPTIONS_STREAM_FILE]
// Without an options file the default options are written.
#include <cstdio>
#include <ctime>
#include <exception>

#include "platform/base/date_time.h"
#include "tracing/options/appended_block.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [OPTIONS_STREAM_FILE]\n", argv[0]);
        return 2;
    }
    try {
        tracing::TTelvanModuleOptions options;
        if (argc == 3) options.LoadFromFile(argv[2]);
        // Build time as days since 30 December 1899 (UTC).
        const double buildTime = plat::DaysOfUnixTime(static_cast<double>(std::time(nullptr)));
        tracing::AppendOptionsBlock(argv[1], options, buildTime);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
