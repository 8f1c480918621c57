// Names of code in DWARF, shared by the DWARF source and the tool that writes
// the data block: the demangled, qualified name of a function without its
// parameter list, split into scope and name; and the innermost function
// (inlined or not) at an address.
#pragma once

#include <elfutils/libdw.h>

#include <string>
#include <string_view>
#include <utility>

namespace tracing {

// abi::__cxa_demangle of a mangled name; other names unchanged.
std::string DemangleSymbol(const char* name);
// "ns::Klass::method(int) const" -> "ns::Klass::method"; names without a
// parameter list unchanged.
std::string StripParameters(std::string_view demangled);
// Splits at the last "::" outside brackets: {"ns::Klass", "method"}; {"", name} without one.
std::pair<std::string, std::string> SplitQualifiedName(std::string_view name);
// The demangled qualified name (without parameters) of a subprogram or
// inlined-subroutine DIE: its linkage name, or its plain name.
std::string DwarfFunctionName(Dwarf_Die* die);
// The innermost subprogram or inlined subroutine of the compile unit that
// holds the address (the address without the module's bias); false when none.
bool InnermostFunction(Dwarf_Die* cuDie, Dwarf_Addr address, Dwarf_Die* result);
// The "Scope.name" form the block and the sources use for a qualified name.
std::string DottedProcedureName(std::string_view qualified);
// A source file name of a compile unit as addr2line shows it: a name that a
// build with relative paths (ccache, -fdebug-prefix-map) left relative is put
// under the unit's compile directory; an absolute or empty name is unchanged.
std::string SourcePathInUnit(Dwarf_Die* cuDie, const char* name);

}  // namespace tracing
