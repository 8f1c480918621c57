// Where the procedure that holds a code address begins, from the unwind tables of its module (the
// initial location of the FDE that covers it): an instruction boundary known without debug data, for
// the code of any module that can be unwound (the C library's too).
#pragma once

#include <cstdint>

namespace tracing {

// The procedure's first byte; 0 when no FDE covers the address.
std::uintptr_t ProcedureStartOfAddress(std::uintptr_t address);

}  // namespace tracing
