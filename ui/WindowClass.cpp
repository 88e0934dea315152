/*
 * Turns a caller's spec into a Win32 window class, so that windows can be created by its name.
 */
#include "ui/WindowClass.h"

#include <string>

#include "model/Error.h"

namespace quorvane {

void RegisterWindowClass(HINSTANCE instance, const WindowClassSpec& wanted) {
    WNDCLASSEXA windowClass{};
    // The first registration wins: a later call with the same name but another procedure or icon
    // changes nothing.
    if (GetClassInfoExA(instance, wanted.name, &windowClass)) return;
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = wanted.style;
    windowClass.lpfnWndProc = wanted.procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = wanted.icon;
    // A null instance selects a predefined system cursor, which is shared and needs no destroying.
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    windowClass.hbrBackground = wanted.background;
    windowClass.lpszClassName = wanted.name;
    if (RegisterClassExA(&windowClass) == 0)
        throw Error("Cannot register the window class " + std::string(wanted.name));
}

}  // namespace quorvane
