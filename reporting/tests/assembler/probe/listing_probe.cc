// Prints the assembler listing of the report around addresses of this process, each given as its
// link-time address in a module: "code" in this program (the test finds the call that throws in
// ListingProbeRaise below with objdump), "libc" in the C library. Built as a position-independent
// program and as one that is not.
//   listing_probe code|libc <hex link-time address>...
// Each listing ends with a line "=====".
#include <dlfcn.h>
#include <elf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "reporting/assembler/assembler_listing.h"
#include "tracing/options/module_options.h"

extern "C" __attribute__((noinline, used)) void ListingProbeRaise(int what) {
    if (what > 0) throw std::runtime_error("listing probe");
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const bool inLibc = std::strcmp(argv[1], "libc") == 0;
    if (!inLibc && std::strcmp(argv[1], "code") != 0) return 2;
    Dl_info info{};
    const void* inModule = inLibc ? reinterpret_cast<void*>(&std::printf) : reinterpret_cast<void*>(&ListingProbeRaise);
    if (dladdr(inModule, &info) == 0) return 3;
    // Load address minus link-time address: 0 for a program that is not position-independent.
    const auto* header = static_cast<const Elf64_Ehdr*>(info.dli_fbase);
    const std::uintptr_t base = header->e_type == ET_EXEC ? 0 : reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    tracing::TTelvanModuleOptions options;
    for (int i = 2; i < argc; ++i) {
        const std::uint64_t address = base + std::strtoull(argv[i], nullptr, 16);
        reporting::TModuleDebugInfoLookup lookup;
        const reporting::TAssemblerListing listing = reporting::BuildAssemblerListing(options, address, lookup);
        std::fputs(listing.Text.c_str(), stdout);
        std::fputs("=====\n", stdout);
    }
    // Keeps the throw reachable (never taken: argc is not negative).
    try {
        ListingProbeRaise(argc < 0 ? 1 : 0);
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}
