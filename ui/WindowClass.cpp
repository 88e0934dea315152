#include "ui/WindowClass.h"

#include <string>

#include "model/Error.h"

namespace quorvane {

void RegisterWindowClass(HINSTANCE instance, const WindowClassSpec& spec) {
    WNDCLASSEXA windowClass{};
    if (GetClassInfoExA(instance, spec.name, &windowClass)) return;
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = spec.style;
    windowClass.lpfnWndProc = spec.procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = spec.icon;
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    windowClass.hbrBackground = spec.background;
    windowClass.lpszClassName = spec.name;
    if (RegisterClassExA(&windowClass) == 0) throw Error("Cannot register the window class " + std::string(spec.name));
}

}  // namespace quorvane
