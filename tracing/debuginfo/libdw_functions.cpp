// Loading libdw by its run-time name and binding its functions.
#include "tracing/debuginfo/libdw_functions.h"

#include <dlfcn.h>

#include "platform/base/shared_library.h"

namespace tracing {

namespace {

using plat::BindFunction;

const LibDwFunctions* Load() {
    // Never closed: the sources keep libdw's sessions, and its functions, for the process's life.
    void* library = dlopen(KV_LIBDW_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static LibDwFunctions f;
    const bool bound =
        BindFunction(library, "dwfl_begin", f.dwfl_begin) && BindFunction(library, "dwfl_end", f.dwfl_end) &&
        BindFunction(library, "dwfl_report_begin", f.dwfl_report_begin) && BindFunction(library, "dwfl_report_elf", f.dwfl_report_elf) &&
        BindFunction(library, "dwfl_report_end", f.dwfl_report_end) &&
        BindFunction(library, "dwfl_module_getdwarf", f.dwfl_module_getdwarf) &&
        BindFunction(library, "dwfl_module_addrdie", f.dwfl_module_addrdie) &&
        BindFunction(library, "dwfl_module_getsrc", f.dwfl_module_getsrc) &&
        BindFunction(library, "dwfl_module_addrname", f.dwfl_module_addrname) && BindFunction(library, "dwfl_lineinfo", f.dwfl_lineinfo) &&
        BindFunction(library, "dwfl_build_id_find_elf", f.dwfl_build_id_find_elf) &&
        BindFunction(library, "dwfl_build_id_find_debuginfo", f.dwfl_build_id_find_debuginfo) &&
        BindFunction(library, "dwfl_module_info", f.dwfl_module_info) &&
        BindFunction(library, "dwfl_module_build_id", f.dwfl_module_build_id) &&
        BindFunction(library, "dwfl_offline_section_address", f.dwfl_offline_section_address) &&
        BindFunction(library, "dwarf_diename", f.dwarf_diename) && BindFunction(library, "dwarf_entrypc", f.dwarf_entrypc) &&
        BindFunction(library, "dwarf_attr", f.dwarf_attr) && BindFunction(library, "dwarf_attr_integrate", f.dwarf_attr_integrate) &&
        BindFunction(library, "dwarf_formstring", f.dwarf_formstring) && BindFunction(library, "dwarf_getscopes", f.dwarf_getscopes) &&
        BindFunction(library, "dwarf_tag", f.dwarf_tag) && BindFunction(library, "elf_begin", f.elf_begin) &&
        BindFunction(library, "elf_end", f.elf_end) &&
        BindFunction(library, "dwelf_elf_gnu_build_id", f.dwelf_elf_gnu_build_id) &&
        BindFunction(library, "dwarf_getelf", f.dwarf_getelf) && BindFunction(library, "dwarf_nextcu", f.dwarf_nextcu) &&
        BindFunction(library, "dwarf_offdie", f.dwarf_offdie) &&
        BindFunction(library, "dwarf_getsrc_die", f.dwarf_getsrc_die) &&
        BindFunction(library, "dwarf_lineno", f.dwarf_lineno) && BindFunction(library, "dwarf_linesrc", f.dwarf_linesrc) &&
        BindFunction(library, "elf_getshdrstrndx", f.elf_getshdrstrndx) &&
        BindFunction(library, "elf_nextscn", f.elf_nextscn) && BindFunction(library, "gelf_getshdr", f.gelf_getshdr) &&
        BindFunction(library, "elf_strptr", f.elf_strptr) && BindFunction(library, "elf_getdata", f.elf_getdata);
    return bound ? &f : nullptr;
}

}  // namespace

const LibDwFunctions* LibDw() {
    static const LibDwFunctions* const functions = Load();
    return functions;
}

}  // namespace tracing
