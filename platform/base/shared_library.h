// Binding the functions of a shared library loaded at run time (dlopen) to typed pointers. A library's
// functions are named once, in a list macro that takes a macro and applies it to each name:
//
//   #define KV_FOO_FUNCTIONS(X) X(foo_open) X(foo_read) X(foo_close)
//   struct FooFunctions {
//       KV_LIBRARY_FUNCTIONS(KV_FOO_FUNCTIONS)
//   };
//
// gives one member per function, typed as the library's header declares it (foo_open is a member of
// type decltype(&::foo_open)), and Bind(library), which binds them all: a member cannot be added
// without its binding.
#pragma once

#include <dlfcn.h>

namespace plat {

// Sets `out` to the library's function of that name; false when it has none.
template <class Function>
bool BindFunction(void* library, const char* name, Function& out) {
    out = reinterpret_cast<Function>(dlsym(library, name));
    return out != nullptr;
}

}  // namespace plat

#define KV_LIBRARY_FUNCTION_MEMBER(name) decltype(&::name) name = nullptr;
#define KV_LIBRARY_FUNCTION_BINDING(name) bound = ::plat::BindFunction(library, #name, this->name) && bound;

// The members of a list's functions and Bind(library): true when the library has every one of them
// (each member it lacks is left null).
#define KV_LIBRARY_FUNCTIONS(LIST)                 \
    LIST(KV_LIBRARY_FUNCTION_MEMBER)               \
    bool Bind(void* library) {                     \
        bool bound = true;                         \
        LIST(KV_LIBRARY_FUNCTION_BINDING)          \
        return bound;                              \
    }
