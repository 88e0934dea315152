/*
 * Implements a small push button as a window class whose whole state is two bits in the window's
 * user data, so no object is allocated for a button. Handle turns mouse messages into changes of
 * these bits through SetState, a change asks for a repaint, and Paint derives the look from the
 * bits and the window style. A completed click goes to the parent through NotifyClick.
 * RegisterSpeedButtonClass must run before the first button is created.
 */
#include "ui/SpeedButton.h"

#include <algorithm>

#include "ui/Dpi.h"
#include "ui/ErrorBox.h"
#include "ui/Gdi.h"
#include "ui/HighContrast.h"
#include "ui/Layout.h"
#include "ui/Pictures.h"
#include "ui/WindowClass.h"

namespace quorvane {
namespace {

// Kept in the window's user data: bit 0 the pointer is over the button,
// bit 1 the left button went down on it and is held.
constexpr LONG_PTR kHot = 1;
constexpr LONG_PTR kPressed = 2;

LONG_PTR StateOf(HWND window) { return GetWindowLongPtrA(window, GWLP_USERDATA); }

// Repaints only on a real change, so a run of mouse moves inside the button does not redraw it
// each time.
void SetState(HWND window, LONG_PTR state) {
    if (StateOf(window) == state) return;
    SetWindowLongPtrA(window, GWLP_USERDATA, state);
    InvalidateRect(window, nullptr, TRUE);
}

bool PointerInside(HWND window, LPARAM position) {
    RECT client{};
    GetClientRect(window, &client);
    // The casts keep the sign: under capture the pointer can be left of the button, and x = -1
    // arrives as 0xFFFF, which must not read as 65535.
    const POINT point{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    return PtInRect(&client, point) != FALSE;
}

void NotifyClick(HWND window) {
    SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(window)), BN_CLICKED),
                 reinterpret_cast<LPARAM>(window));
}

void Paint(HWND window, HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const LONG_PTR state = StateOf(window);
    const bool pressed = (state & kPressed) != 0 && (state & kHot) != 0;
    if (pressed) {
        DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
    } else if ((state & kHot) != 0) {
        DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
    }
    const bool minus = (GetWindowLongPtrA(window, GWL_STYLE) & kSpeedButtonMinus) != 0;
    const UINT dpi = WindowDpi(window);
    const int side = ScaleToDpi(9, dpi);
    const int shift = pressed ? 1 : 0;
    RECT target{};
    target.left = (client.right - side) / 2 + shift;
    target.top = (client.bottom - side) / 2 + shift;
    target.right = target.left + side;
    target.bottom = target.top + side;
    // With high contrast, or without the resource: a plain sign of the same
    // size in the button-text colour.
    if (HighContrastOn() || !DrawPicture(dc, minus ? Picture::Minus : Picture::Plus, target)) {
        // With side 9 the bar is 9 / 4 = 2 thick and starts (9 - 2) / 2 = 3 below the top; max
        // keeps it visible when side is under 4.
        const int thickness = std::max(1, side / 4);
        const int middle = target.top + (side - thickness) / 2;
        RECT bar{target.left + 1, middle, target.right - 1, middle + thickness};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNTEXT));
        if (!minus) {
            const int centre = target.left + (side - thickness) / 2;
            RECT upright{centre, target.top + 1, centre + thickness, target.bottom - 1};
            FillRect(dc, &upright, GetSysColorBrush(COLOR_BTNTEXT));
        }
    }
}

LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;  // activates its window, but the focus stays where it is
    case WM_MOUSEMOVE: {
        const bool inside = PointerInside(window, lParam);
        // One TME_LEAVE request yields one WM_MOUSELEAVE, so it is made anew on each entry, while
        // the hot bit is still clear.
        if (inside && (StateOf(window) & kHot) == 0) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
        }
        SetState(window, inside ? (StateOf(window) | kHot) : (StateOf(window) & ~kHot));
        return 0;
    }
    case WM_MOUSELEAVE: SetState(window, StateOf(window) & ~kHot); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Capture brings the button-up here even when the pointer has left the button.
        SetCapture(window);
        SetState(window, kHot | kPressed);
        return 0;
    case WM_LBUTTONUP: {
        // Worked out first: SetState drops the pressed bit, and ReleaseCapture sends
        // WM_CAPTURECHANGED. The parent is told last, when the button is already back at rest.
        const bool click = (StateOf(window) & kPressed) != 0 && PointerInside(window, lParam);
        SetState(window, PointerInside(window, lParam) ? kHot : 0);
        if (GetCapture() == window) ReleaseCapture();
        if (click) NotifyClick(window);
        return 0;
    }
    case WM_CAPTURECHANGED: SetState(window, StateOf(window) & ~kPressed); return 0;
    case BM_CLICK: NotifyClick(window); return 0;
    // Paint fills the whole client area, so a separate erase would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        const PaintDc paint(window);
        Paint(window, paint.Get());
        return 0;
    }
    case WM_PRINTCLIENT: Paint(window, reinterpret_cast<HDC>(wParam)); return 0;
    case kWmDpiChangedAfterParent: InvalidateRect(window, nullptr, TRUE); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK SpeedButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded(window, LRESULT{0}, [&] { return Handle(window, message, wParam, lParam); });
}

}  // namespace

void RegisterSpeedButtonClass(HINSTANCE instance) {
    RegisterWindowClass(instance, {kSpeedButtonClass, SpeedButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW});
}

}  // namespace quorvane
