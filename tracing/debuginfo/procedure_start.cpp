#include "tracing/debuginfo/procedure_start.h"

namespace tracing {

namespace {

// The unwinder's lookup of an address's FDE (libgcc_s exports it), with the bases it fills.
struct DwarfEhBases {
    void* tbase;
    void* dbase;
    void* func;
};

}  // namespace

extern "C" const void* _Unwind_Find_FDE(void* pc, DwarfEhBases* bases);

std::uintptr_t ProcedureStartOfAddress(std::uintptr_t address) {
    DwarfEhBases bases{};
    if (address == 0 || _Unwind_Find_FDE(reinterpret_cast<void*>(address), &bases) == nullptr) return 0;
    return reinterpret_cast<std::uintptr_t>(bases.func);
}

}  // namespace tracing
