// Binding a function of a shared library loaded at run time (dlopen) to a typed pointer.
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
