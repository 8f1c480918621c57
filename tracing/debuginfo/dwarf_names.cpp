// Function names from DWARF, demangled and split the way stack lines show them.
#include "tracing/debuginfo/dwarf_names.h"

#include <cxxabi.h>
#include <dwarf.h>

#include <cstdlib>
#include <memory>

#include "tracing/debuginfo/libdw_functions.h"

namespace tracing {

// A null name gives an empty string, and a name the demangler rejects comes back unchanged;
// DemangleExportName relies on that when it compares the result with its input.
std::string DemangleSymbol(const char* name) {
    if (name == nullptr) return {};
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer that the caller owns, hence std::free as the
    // deleter.
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

namespace {

bool IsOpening(char c) { return c == '(' || c == '<' || c == '[' || c == '{'; }
bool IsClosing(char c) { return c == ')' || c == '>' || c == ']' || c == '}'; }

}  // namespace

// Works from the end: cuts the qualifiers, then the parameter list, then a leading return type.
// "void ns::f<int>(int) const" becomes "void ns::f<int>(int)", then "void ns::f<int>", then
// "ns::f<int>".
std::string StripParameters(std::string_view name) {
    // Drop trailing qualifiers after the parameter list (" const", " &&", " volatile").
    std::string_view s = name;
    // Repeats until a pass removes nothing, because an outer qualifier hides an inner one: "f()
    // const &" loses " &" in the first pass and " const" in the second.
    for (;;) {
        bool changed = false;
        for (std::string_view tail : {" const", " volatile", " &&", " &", " noexcept"}) {
            if (s.size() > tail.size() && s.substr(s.size() - tail.size()) == tail) {
                s.remove_suffix(tail.size());
                changed = true;
            }
        }
        if (!changed) break;
    }
    // Without a closing parenthesis at the end there is no list to cut, so the whole input is
    // returned, qualifiers included.
    if (s.empty() || s.back() != ')') return std::string(name);
    int depth = 0;
    std::size_t open = std::string_view::npos;
    // Counting back from the last ")" finds its own "(", even with nested ones: "f(void (*)(int))"
    // is cut right after "f".
    for (std::size_t i = s.size(); i-- > 0;) {
        if (s[i] == ')') ++depth;
        if (s[i] == '(' && --depth == 0) {
            open = i;
            break;
        }
    }
    if (open == std::string_view::npos) return std::string(name);
    s = s.substr(0, open);
    // A template function's demangled name starts with its return type: keep
    // what follows the last blank outside brackets ("operator new" keeps its blank).
    int level = 0;
    std::size_t blank = std::string_view::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The symbols of an operator name, as in "operator<", must not count as brackets, so the
        // scan ends here with the last blank found before it.
        if (s.substr(i, 8) == "operator") break;
        if (IsOpening(s[i])) ++level;
        else if (IsClosing(s[i]) && level > 0) --level;
        else if (level == 0 && s[i] == ' ') blank = i;
    }
    return std::string(blank == std::string_view::npos ? s : s.substr(blank + 1));
}

// "ns::Map<a::b>::find" gives {"ns::Map<a::b>", "find"}: the "::" inside the angle brackets is at
// depth 1 and is passed over.
std::pair<std::string, std::string> SplitQualifiedName(std::string_view name) {
    int depth = 0;
    std::size_t split = std::string_view::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // "operator<" and friends are not brackets; they only occur in the last part.
        if (name.substr(i, 8) == "operator") break;
        if (IsOpening(c)) ++depth;
        else if (IsClosing(c) && depth > 0) --depth;
        else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') split = i;
    }
    if (split == std::string_view::npos) return {std::string(), std::string(name)};
    return {std::string(name.substr(0, split)), std::string(name.substr(split + 2))};
}

std::string DottedProcedureName(std::string_view qualified) {
    auto [scope, name] = SplitQualifiedName(qualified);
    return scope.empty() ? name : scope + "." + name;
}

// A Dwarf_Die comes from libdw: where there is one, libdw is loaded.
std::string DwarfFunctionName(Dwarf_Die* die) {
    const LibDwFunctions* dw = LibDw();
    if (dw == nullptr) return {};
    Dwarf_Attribute attr;
    // The linkage name goes first because it carries the scope, which DW_AT_name lacks; the MIPS
    // attribute is the older vendor form of the same thing.
    for (int at : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
        // The integrating lookup follows abstract origins and specifications, so an inlined
        // instance finds the name stored on the DIE it refers to.
        if (dw->dwarf_attr_integrate(die, at, &attr) != nullptr) {
            if (const char* linkage = dw->dwarf_formstring(&attr)) return StripParameters(DemangleSymbol(linkage));
        }
    }
    if (dw->dwarf_attr_integrate(die, DW_AT_name, &attr) != nullptr) {
        if (const char* plain = dw->dwarf_formstring(&attr)) return plain;
    }
    return {};
}

bool InnermostFunction(Dwarf_Die* cuDie, Dwarf_Addr address, Dwarf_Die* result) {
    const LibDwFunctions* dw = LibDw();
    if (dw == nullptr) return false;
    Dwarf_Die* scopes = nullptr;
    const int n = dw->dwarf_getscopes(cuDie, address, &scopes);
    bool found = false;
    // Scopes come innermost first, so the first match is the answer and lexical blocks are passed
    // over. A count of 0 or -1 skips the loop and leaves *result untouched.
    for (int i = 0; i < n && !found; ++i) {
        const int tag = dw->dwarf_tag(&scopes[i]);
        if (tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine) {
            *result = scopes[i];
            found = true;
        }
    }
    // The caller owns the array libdw allocated; the chosen DIE was copied out before this.
    std::free(scopes);
    return found;
}

std::string SourcePathInUnit(Dwarf_Die* cuDie, const char* name) {
    if (name == nullptr) return {};
    const LibDwFunctions* dw = LibDw();
    if (*name == 0 || *name == '/' || cuDie == nullptr || dw == nullptr) return name;
    Dwarf_Attribute attr;
    const char* dir = dw->dwarf_attr(cuDie, DW_AT_comp_dir, &attr) ? dw->dwarf_formstring(&attr) : nullptr;
    if (dir == nullptr || *dir == 0) return name;
    std::string path = dir;
    // "/src" and "/src/" both give "/src/a.cpp" for "a.cpp".
    if (path.back() != '/') path += '/';
    return path + name;
}

}  // namespace tracing
