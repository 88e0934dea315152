// The entry point of Quorvane.exe: the program over the live registry.
#include <windows.h>

#include "store/backends/Win32Registry.h"
#include "ui/Program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    quorvane::Win32Registry registry;
    return quorvane::RunQuorvane(instance, registry);
}
