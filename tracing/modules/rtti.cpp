// Validity, names and ancestry from the Itanium C++ type information.
//
// The layouts read here are fixed by the Itanium C++ ABI (x86-64):
//   std::type_info                { vtable*; const char* name; }                      16 bytes
//   __si_class_type_info          type_info + { const __class_type_info* base; }      one public base at offset 0
//   __vmi_class_type_info         type_info + { uint32 flags; uint32 baseCount;
//                                               { const __class_type_info* base; long offsetFlags; }[] }
// They are read as raw words, never through the C++ classes, because the
// memory may be anything.
#include "tracing/modules/rtti.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tracing/modules/processing_code.h"
#include "tracing/util/memory.h"

namespace tracing {

namespace {

constexpr std::size_t kMaxNameLength = 1024;
// Ancestry walks stop here: a damaged graph may loop.
constexpr std::size_t kMaxAncestors = 256;

enum class ClassKind { None, Plain, Single, Multiple };

// Sample classes of each kind: their type information carries the run time's
// three class type-information vtables.
struct KindPlain {};
struct KindSingle : KindPlain {};
struct KindOther {};
struct KindMultiple : KindPlain, KindOther {};

std::uintptr_t VtableOf(const std::type_info& type) {
    std::uintptr_t vptr = 0;
    std::memcpy(&vptr, static_cast<const void*>(&type), sizeof vptr);
    return vptr;
}

struct KnownVtables {
    std::uintptr_t plain = VtableOf(typeid(KindPlain));
    std::uintptr_t single = VtableOf(typeid(KindSingle));
    std::uintptr_t multiple = VtableOf(typeid(KindMultiple));
};

const KnownVtables& Known() {
    static const KnownVtables known;
    return known;
}

// Reads a NUL-terminated name of at most kMaxNameLength characters, each 32 or above.
bool ReadPrintableName(const void* address, std::string& out) {
    std::array<char, kMaxNameLength + 1> buffer;
    const std::size_t got = ReadMemoryPrefix(address, buffer.data(), buffer.size());
    const auto end = std::find(buffer.begin(), buffer.begin() + got, '\0');
    if (end == buffer.begin() + got || end == buffer.begin()) return false;
    if (std::any_of(buffer.begin(), end, [](char c) { return static_cast<unsigned char>(c) < 32; })) return false;
    out.assign(buffer.begin(), end);
    return true;
}

// The kind of class type information whose vtable pointer is vptr. A vtable of
// another copy of the C++ run time (a module linked with its own) is recognised
// by the name of its class.
ClassKind KindOfVtable(std::uintptr_t vptr) {
    const KnownVtables& known = Known();
    if (vptr == known.plain) return ClassKind::Plain;
    if (vptr == known.single) return ClassKind::Single;
    if (vptr == known.multiple) return ClassKind::Multiple;
    if (vptr < sizeof(void*)) return ClassKind::None;
    std::uintptr_t typeOfType = 0;
    if (!SafeReadMemory(reinterpret_cast<const void*>(vptr - sizeof(void*)), &typeOfType, sizeof typeOfType))
        return ClassKind::None;
    std::uintptr_t words[2];
    if (!SafeReadMemory(reinterpret_cast<const void*>(typeOfType), words, sizeof words)) return ClassKind::None;
    std::string name;
    if (!ReadPrintableName(reinterpret_cast<const void*>(words[1]), name)) return ClassKind::None;
    if (name == "N10__cxxabiv117__class_type_infoE") return ClassKind::Plain;
    if (name == "N10__cxxabiv120__si_class_type_infoE") return ClassKind::Single;
    if (name == "N10__cxxabiv121__vmi_class_type_infoE") return ClassKind::Multiple;
    return ClassKind::None;
}

// The kind and the mangled name of valid class type information.
bool ReadClass(const std::type_info* type, ClassKind& kind, std::string* mangled) {
    std::uintptr_t words[2];
    if (!SafeReadMemory(type, words, sizeof words)) return false;
    kind = KindOfVtable(words[0]);
    if (kind == ClassKind::None) return false;
    std::string name;
    if (!ReadPrintableName(reinterpret_cast<const void*>(words[1]), name)) return false;
    if (mangled) *mangled = std::move(name);
    return true;
}

std::string Demangle(const std::string& mangled) {
    // A class with internal linkage has a "*" before its name.
    const char* name = mangled.c_str();
    if (*name == '*') ++name;
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

// The name ancestry compares: unqualified, upper case.
std::string ComparableName(std::string_view name) { return Upper(UnqualifiedName(Trim(name))); }

// Appends the direct bases of a class of the given kind.
void AppendBases(const std::type_info* type, ClassKind kind, std::vector<const std::type_info*>& out) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(type);
    if (kind == ClassKind::Single) {
        const std::type_info* base = nullptr;
        if (SafeReadMemory(at + 16, &base, sizeof base) && base) out.push_back(base);
    } else if (kind == ClassKind::Multiple) {
        std::uint32_t counts[2];  // flags, base count
        if (!SafeReadMemory(at + 16, counts, sizeof counts)) return;
        const std::uint32_t count = std::min<std::uint32_t>(counts[1], kMaxAncestors);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::type_info* base = nullptr;
            if (!SafeReadMemory(at + 24 + 16 * i, &base, sizeof base)) return;
            if (base) out.push_back(base);
        }
    }
}

// True when the class or one of its ancestors is one of the wanted types (by
// address) or carries one of the wanted names (unqualified, upper case).
bool AncestryMatches(const std::type_info* type, const std::vector<const std::type_info*>& wantedTypes,
                     const std::vector<std::string>& wantedNames) {
    std::vector<const std::type_info*> pending{type};
    std::vector<const std::type_info*> seen;
    while (!pending.empty() && seen.size() < kMaxAncestors) {
        const std::type_info* current = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), current) != seen.end()) continue;
        seen.push_back(current);
        ClassKind kind;
        std::string mangled;
        if (!ReadClass(current, kind, &mangled)) continue;
        if (std::find(wantedTypes.begin(), wantedTypes.end(), current) != wantedTypes.end()) return true;
        const std::string name = ComparableName(Demangle(mangled));
        if (std::find(wantedNames.begin(), wantedNames.end(), name) != wantedNames.end()) return true;
        AppendBases(current, kind, pending);
    }
    return false;
}

std::vector<std::string> NamesOf(const std::vector<const std::type_info*>& types) {
    std::vector<std::string> names;
    for (const std::type_info* type : types) {
        ClassKind kind;
        std::string mangled;
        if (type && ReadClass(type, kind, &mangled)) names.push_back(ComparableName(Demangle(mangled)));
    }
    return names;
}

}  // namespace

std::string UnqualifiedName(std::string_view name) {
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
        else if ((c == '>' || c == ')' || c == ']' || c == '}') && depth > 0) --depth;
        else if (c == ':' && depth == 0 && i + 1 < name.size() && name[i + 1] == ':') start = ++i + 1;
    }
    return std::string(name.substr(start));
}

TRACING_PROCESSING_CODE bool IsValidClass(const std::type_info* type) {
    ClassKind kind;
    return type && ReadClass(type, kind, nullptr);
}

TRACING_PROCESSING_CODE const std::type_info* ObjectClassOf(const void* object) {
    std::uintptr_t vptr = 0;
    if (!object || !SafeReadMemory(object, &vptr, sizeof vptr) || vptr < sizeof(void*)) return nullptr;
    const std::type_info* type = nullptr;
    if (!SafeReadMemory(reinterpret_cast<const void*>(vptr - sizeof(void*)), &type, sizeof type)) return nullptr;
    return type;
}

TRACING_PROCESSING_CODE bool IsValidObject(const void* object) { return IsValidClass(ObjectClassOf(object)); }

std::string SafeClassNameOfType(const std::type_info* type) {
    ClassKind kind;
    std::string mangled;
    if (!type || !ReadClass(type, kind, &mangled)) return {};
    return UnqualifiedName(Demangle(mangled));
}

std::string SafeClassName(const void* object) { return SafeClassNameOfType(ObjectClassOf(object)); }

TRACING_PROCESSING_CODE bool TypeInheritsFromClassName(const std::type_info* type, std::string_view className) {
    if (!IsValidClass(type)) return false;
    return AncestryMatches(type, {}, {ComparableName(className)});
}

TRACING_PROCESSING_CODE bool TypeInheritsFromClass(const std::type_info* type, const std::type_info& ancestor) {
    return TypeInheritsFromAnyClass(type, {&ancestor});
}

TRACING_PROCESSING_CODE bool TypeInheritsFromAnyClass(const std::type_info* type,
                                                      const std::vector<const std::type_info*>& ancestors) {
    if (!IsValidClass(type)) return false;
    return AncestryMatches(type, ancestors, NamesOf(ancestors));
}

TRACING_PROCESSING_CODE bool InheritsFromClassName(const void* object, std::string_view className) {
    return IsValidObject(object) && TypeInheritsFromClassName(ObjectClassOf(object), className);
}

TRACING_PROCESSING_CODE bool InheritsFromClass(const void* object, const std::type_info& type) {
    return IsValidObject(object) && TypeInheritsFromClass(ObjectClassOf(object), type);
}

TRACING_PROCESSING_CODE bool InheritsFromAnyClass(const void* object, const std::vector<const std::type_info*>& types) {
    return IsValidObject(object) && TypeInheritsFromAnyClass(ObjectClassOf(object), types);
}

TRACING_PROCESSING_CODE bool IsReportableObject(const void* object) {
    return IsValidObject(object) && !InheritsFromClassName(object, "EAbort");
}

}  // namespace tracing
