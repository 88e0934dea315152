// The smallest Win32 program that opens one window: the yardstick for the
// start-up benchmark (scripts/bench-startup.sh). It registers a class, shows
// a window titled "Minimal window" with the main window's client size, and
// runs the message loop until the window is closed.
//
// Built a second time with QUORVANE_THEMED_YARDSTICK and Quorvane.exe's own
// manifest: the themed yardstick, "Minimal themed window". It initialises the
// common controls as Quorvane does and holds one push button, so that the
// themed control library and the theme engine the manifest selects are
// loaded and drawn, as they are for any program with themed controls.
#include <windows.h>

#ifdef QUORVANE_THEMED_YARDSTICK
#include <commctrl.h>
#endif

namespace {

#ifdef QUORVANE_THEMED_YARDSTICK
constexpr const char* kTitle = "Minimal themed window";
#else
constexpr const char* kTitle = "Minimal window";
#endif

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
#ifdef QUORVANE_THEMED_YARDSTICK
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
#endif
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = "MinimalWindow";
    if (RegisterClassA(&windowClass) == 0) return 1;

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, 737, 369};
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowA("MinimalWindow", kTitle, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                instance, nullptr);
    if (window == nullptr) return 1;
#ifdef QUORVANE_THEMED_YARDSTICK
    CreateWindowA("BUTTON", "Save", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 648, 328, 75, 25, window,
                  nullptr, instance, nullptr);
#endif
    ShowWindow(window, show);
    UpdateWindow(window);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
