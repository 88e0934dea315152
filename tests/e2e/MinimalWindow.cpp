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
//
// Built a third time with QUORVANE_SAME_CONTROLS_YARDSTICK as well: "Same
// controls window", which holds child windows of the same classes, styles,
// numbers and places as Quorvane's main window (taken from its layout table,
// so that it follows the program), the flat buttons as owner-drawn buttons,
// and a hidden second window with the add dialog's controls; with the
// system's font and nothing drawn or loaded beyond what the controls do
// themselves. What Quorvane takes beyond it is its own work.
#include <windows.h>

#ifdef QUORVANE_THEMED_YARDSTICK
#include <commctrl.h>
#endif
#ifdef QUORVANE_SAME_CONTROLS_YARDSTICK
#include <span>
#include <string>

#include "ui/Layout.h"
#endif

namespace {

#if defined(QUORVANE_SAME_CONTROLS_YARDSTICK)
constexpr const char* kTitle = "Same controls window";
#elif defined(QUORVANE_THEMED_YARDSTICK)
constexpr const char* kTitle = "Minimal themed window";
#else
constexpr const char* kTitle = "Minimal window";
#endif

#ifdef QUORVANE_SAME_CONTROLS_YARDSTICK
// The class and style of a layout row's control, as plain as they come.
void ClassOf(quorvane::ControlKind kind, const char*& className, DWORD& style, DWORD& exStyle) {
    using quorvane::ControlKind;
    exStyle = 0;
    switch (kind) {
    case ControlKind::Label:
        className = "STATIC";
        style = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
        return;
    case ControlKind::Picture:
    case ControlKind::Rule:
        className = "STATIC";
        style = SS_OWNERDRAW;
        return;
    case ControlKind::DropDown:
        className = "COMBOBOX";
        style = CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP;
        return;
    case ControlKind::SpeedButton:
        className = "BUTTON";
        style = BS_OWNERDRAW;
        return;
    case ControlKind::List:
        className = "LISTBOX";
        style = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP;
        exStyle = WS_EX_CLIENTEDGE;
        return;
    case ControlKind::PushButton:
        className = "BUTTON";
        style = BS_PUSHBUTTON | WS_TABSTOP;
        return;
    case ControlKind::Edit:
        className = "EDIT";
        style = ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP;
        exStyle = WS_EX_CLIENTEDGE;
        return;
    case ControlKind::Progress:
        className = "STATIC";
        style = 0;
        return;
    case ControlKind::Note:
        className = "STATIC";
        style = SS_LEFT | SS_NOPREFIX;
        return;
    }
}

void CreateChildren(HWND window, HINSTANCE instance, std::span<const quorvane::ControlSpec> layout) {
    const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    for (const quorvane::ControlSpec& row : layout) {
        const char* className = nullptr;
        DWORD style = 0;
        DWORD exStyle = 0;
        ClassOf(row.kind, className, style, exStyle);
        const std::string text(row.text);
        HWND child = CreateWindowExA(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, row.left, row.top,
                                     row.width, row.height, window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), instance, nullptr);
        SendMessageA(child, WM_SETFONT, font, FALSE);
    }
}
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
    HWND window = CreateWindowA("MinimalWindow", kTitle, style, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
#if defined(QUORVANE_SAME_CONTROLS_YARDSTICK)
    CreateChildren(window, instance, quorvane::kForm1Layout);
    HWND second = CreateWindowExA(WS_EX_DLGMODALFRAME, "MinimalWindow", "Second window", WS_POPUP | WS_CAPTION,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 193, 244, window, nullptr, instance, nullptr);
    CreateChildren(second, instance, quorvane::kForm2Layout);
#elif defined(QUORVANE_THEMED_YARDSTICK)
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
