#pragma once
// The window procedure shared by the program's window classes: each window
// belongs to one C++ object, which comes with CreateWindowEx's last argument,
// is kept in GWLP_USERDATA, learns its handle at WM_NCCREATE and loses it at
// WM_NCDESTROY. No exception leaves the procedure.
#include <windows.h>

#include "ui/ErrorBox.h"

namespace quorvane {

template <class Owner>
LRESULT RouteToOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam, HWND Owner::*handle,
                     LRESULT (Owner::*handler)(UINT, WPARAM, LPARAM)) noexcept {
    if (message == WM_NCCREATE) {
        auto* owner = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        owner->*handle = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (owner == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        owner->*handle = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return Guarded(window, LRESULT{0}, [&] { return (owner->*handler)(message, wParam, lParam); });
}

}  // namespace quorvane
