#pragma once
// A flat 17 x 17 picture button: no frame until the mouse pointer is over
// it, a plus or a minus picture, and it never takes the keyboard focus. A
// click (or BM_CLICK) sends WM_COMMAND with BN_CLICKED to the parent.
#include <windows.h>

namespace quorvane {

inline constexpr const char* kSpeedButtonClass = "TJvSpeedButton";

// Registers the window class once per process.
void RegisterSpeedButtonClass(HINSTANCE instance);

}  // namespace quorvane
