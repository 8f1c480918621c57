// libdw, loaded when the DWARF of a module is first read (a report's first line in a module without a
// data block), not with the program: a program that never reports maps none of it. The functions the
// DWARF source and the DWARF names use, bound once per process.
#pragma once

#include <elfutils/libdwelf.h>
#include <elfutils/libdwfl.h>
#include <gelf.h>
#include <libelf.h>

namespace tracing {

struct LibDwFunctions {
    decltype(&::dwfl_begin) dwfl_begin = nullptr;
    decltype(&::dwfl_end) dwfl_end = nullptr;
    decltype(&::dwfl_report_begin) dwfl_report_begin = nullptr;
    decltype(&::dwfl_report_elf) dwfl_report_elf = nullptr;
    decltype(&::dwfl_report_end) dwfl_report_end = nullptr;
    decltype(&::dwfl_module_getdwarf) dwfl_module_getdwarf = nullptr;
    decltype(&::dwfl_module_addrdie) dwfl_module_addrdie = nullptr;
    decltype(&::dwfl_module_getsrc) dwfl_module_getsrc = nullptr;
    decltype(&::dwfl_module_addrname) dwfl_module_addrname = nullptr;
    decltype(&::dwfl_lineinfo) dwfl_lineinfo = nullptr;
    decltype(&::dwfl_build_id_find_elf) dwfl_build_id_find_elf = nullptr;
    decltype(&::dwfl_build_id_find_debuginfo) dwfl_build_id_find_debuginfo = nullptr;
    decltype(&::dwfl_module_info) dwfl_module_info = nullptr;
    decltype(&::dwfl_module_build_id) dwfl_module_build_id = nullptr;
    decltype(&::dwfl_offline_section_address) dwfl_offline_section_address = nullptr;
    decltype(&::dwarf_diename) dwarf_diename = nullptr;
    decltype(&::dwarf_entrypc) dwarf_entrypc = nullptr;
    decltype(&::dwarf_attr) dwarf_attr = nullptr;
    decltype(&::dwarf_attr_integrate) dwarf_attr_integrate = nullptr;
    decltype(&::dwarf_formstring) dwarf_formstring = nullptr;
    decltype(&::dwarf_getscopes) dwarf_getscopes = nullptr;
    decltype(&::dwarf_tag) dwarf_tag = nullptr;
    // A unit found by the DWARF source's own address ranges, and its line rows.
    decltype(&::dwarf_getelf) dwarf_getelf = nullptr;
    decltype(&::dwarf_nextcu) dwarf_nextcu = nullptr;
    decltype(&::dwarf_offdie) dwarf_offdie = nullptr;
    decltype(&::dwarf_getsrc_die) dwarf_getsrc_die = nullptr;
    decltype(&::dwarf_lineno) dwarf_lineno = nullptr;
    decltype(&::dwarf_linesrc) dwarf_linesrc = nullptr;
    // libelf's, reached through libdw, which depends on it: a candidate debug file's build-id.
    decltype(&::elf_begin) elf_begin = nullptr;
    decltype(&::elf_end) elf_end = nullptr;
    decltype(&::dwelf_elf_gnu_build_id) dwelf_elf_gnu_build_id = nullptr;
    // libelf's: a debug file's sections.
    decltype(&::elf_getshdrstrndx) elf_getshdrstrndx = nullptr;
    decltype(&::elf_nextscn) elf_nextscn = nullptr;
    decltype(&::gelf_getshdr) gelf_getshdr = nullptr;
    decltype(&::elf_strptr) elf_strptr = nullptr;
    decltype(&::elf_getdata) elf_getdata = nullptr;
};

// The functions, libdw loaded at the first call (thread-safe); nullptr when it cannot be loaded
// or lacks one of them, and then for the rest of the process.
const LibDwFunctions* LibDw();

}  // namespace tracing
