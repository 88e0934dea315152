#pragma once
// Pixels per inch of a window's monitor and the scaling of the 96-DPI layout
// figures. The manifest makes the program per-monitor (v2) DPI aware; on
// systems without the newer calls the screen's DPI is used.
#include <windows.h>

namespace quorvane {

inline constexpr UINT kBaseDpi = 96;

// Messages of newer systems, spelled out as the headers of older targets lack them.
inline constexpr UINT kWmDpiChanged = 0x02E0;             // WM_DPICHANGED
inline constexpr UINT kWmDpiChangedAfterParent = 0x02E3;  // WM_DPICHANGED_AFTERPARENT

// `value` pixels at 96 DPI, in pixels at `dpi`.
int ScaleToDpi(int value, UINT dpi);

// The DPI of the monitor `window` is on.
UINT WindowDpi(HWND window);

// The window rectangle (origin 0, 0) of a window with the given styles whose
// client area is `clientWidth` x `clientHeight` pixels at `dpi`.
RECT WindowRectForClient(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi);

}  // namespace quorvane
