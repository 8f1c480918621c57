// Internal: the per-window record of a dialog or a control class of this folder, kept in a window
// property and freed on WM_NCDESTROY (the platform's window extra bytes). Not part of the interface.
#pragma once

#include <memory>

#include "platform/win/win.h"

namespace ui::win::detail {

template <class T>
T* StateOf(HWND h) {
    return reinterpret_cast<T*>(GetProp(h, T::kProp));
}

// Creates the record of h (replacing none: a second call answers the first record).
template <class T>
T& AttachState(HWND h) {
    if (T* existing = StateOf<T>(h)) return *existing;
    auto owned = std::make_unique<T>();
    T* raw = owned.release();
    SetProp(h, T::kProp, LONG_PTR(raw));
    return *raw;
}

template <class T>
void DetachState(HWND h) {
    std::unique_ptr<T> owned(StateOf<T>(h));
    RemoveProp(h, T::kProp);
}

}  // namespace ui::win::detail
