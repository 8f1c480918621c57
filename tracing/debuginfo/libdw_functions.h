// libdw, loaded when the DWARF of a module is first read (a report's first line in a module without a
// data block), not with the program: a program that never reports maps none of it. The functions the
// DWARF source and the DWARF names use, bound once per process.
#pragma once

#include <elfutils/libdwelf.h>
#include <elfutils/libdwfl.h>
#include <gelf.h>
#include <libelf.h>

#include <string>

#include "platform/base/shared_library.h"

namespace tracing {

// The functions the DWARF source and the DWARF names use: libdw's own, and libelf's, reached through
// libdw, which depends on it (a candidate debug file's build-id and sections).
#define KV_LIBDW_FUNCTIONS(X)                                                                              \
    X(dwfl_begin) X(dwfl_end) X(dwfl_report_begin) X(dwfl_report_elf) X(dwfl_report_end)                   \
    X(dwfl_module_getdwarf) X(dwfl_module_addrdie) X(dwfl_module_getsrc) X(dwfl_module_addrname)           \
    X(dwfl_lineinfo) X(dwfl_build_id_find_elf) X(dwfl_build_id_find_debuginfo) X(dwfl_module_info)         \
    X(dwfl_module_build_id) X(dwfl_offline_section_address) X(dwarf_diename) X(dwarf_entrypc)              \
    X(dwarf_attr) X(dwarf_attr_integrate) X(dwarf_formstring) X(dwarf_getscopes) X(dwarf_tag)              \
    X(dwarf_getelf) X(dwarf_nextcu) X(dwarf_offdie) X(dwarf_getsrc_die) X(dwarf_lineno)                    \
    X(dwarf_linesrc) X(elf_begin) X(elf_end) X(dwelf_elf_gnu_build_id) X(elf_getshdrstrndx)                \
    X(elf_nextscn) X(gelf_getshdr) X(elf_strptr) X(elf_getdata)

struct LibDwFunctions {
    KV_LIBRARY_FUNCTIONS(KV_LIBDW_FUNCTIONS)
};

// The functions, libdw loaded at the first call (thread-safe); nullptr when it cannot be loaded
// or lacks one of them, and then for the rest of the process.
const LibDwFunctions* LibDw();
// Why libdw could not be loaded: empty when it was loaded, or not yet asked for.
std::string LibDwLoadFailure();

}  // namespace tracing
