#pragma once
// Registering the program's window classes: each once per instance, with the
// arrow cursor.
#include <windows.h>

namespace quorvane {

struct WindowClassSpec {
    const char* name;
    WNDPROC procedure;
    UINT style = 0;
    HICON icon = nullptr;
    HBRUSH background = nullptr;
};

// Registers the class unless `instance` has it already; raises Error when
// the registration fails.
void RegisterWindowClass(HINSTANCE instance, const WindowClassSpec& wanted);

}  // namespace quorvane
