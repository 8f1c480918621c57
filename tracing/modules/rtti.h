// Fault-free questions about objects and classes that may be damaged, belong to
// another module or no longer exist, answered from the Itanium C++ type
// information: object -> vtable pointer -> vtable[-1] = std::type_info, whose own
// vtable must be one of the C++ run time's class type-information vtables.
// Every read goes through the fault-free memory reads, so a bad pointer gives
// false or an empty name, never a signal.
//
// A class is named by its unqualified demangled name ("EConvertError" for
// plat::EConvertError): ancestry compares these names in upper case, so a copy
// of a class in another module (its own type_info) counts as the same class.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace tracing {

// The type information is readable, is a class's (its vtable is a class
// type-information vtable of the C++ run time), and its mangled name is readable,
// ends within 1024 bytes and holds no character below 32.
bool IsValidClass(const std::type_info* type);
// Not nullptr, its vtable pointer and the vtable's type-information slot readable,
// and the class there valid. (C++ type information records no instance size, so
// the instance itself is not tested beyond its first word.)
bool IsValidObject(const void* object);
// The class of the object (from its vtable) when the vtable slot can be read,
// else nullptr; nothing is validated beyond readability.
const std::type_info* ObjectClassOf(const void* object);

// The unqualified demangled name of a valid class or object; "" otherwise.
std::string SafeClassNameOfType(const std::type_info* type);
std::string SafeClassName(const void* object);
// "ns::Outer<int>::Inner" -> "Inner": the part after the last "::" outside
// template arguments and parameter lists.
std::string UnqualifiedName(std::string_view demangledName);

// The object is valid and its class or an ancestor has the name (the given name
// trimmed and, when qualified, reduced to its last part; compared in upper case).
bool InheritsFromClassName(const void* object, std::string_view className);
// The same with the name of the class.
bool InheritsFromClass(const void* object, const std::type_info& type);
bool InheritsFromAnyClass(const void* object, const std::vector<const std::type_info*>& types);
// The same tests for a class given by its type information (for example the type
// of a thrown value); the class must be valid.
bool TypeInheritsFromClassName(const std::type_info* type, std::string_view className);
bool TypeInheritsFromClass(const std::type_info* type, const std::type_info& ancestor);
bool TypeInheritsFromAnyClass(const std::type_info* type, const std::vector<const std::type_info*>& ancestors);

// Valid and not of (nor derived from) a class named "EAbort": the silent abort is
// never reported.
bool IsReportableObject(const void* object);

}  // namespace tracing
