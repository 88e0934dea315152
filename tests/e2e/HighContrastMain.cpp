// A test build of Quorvane.exe that takes high contrast as on, which Wine
// cannot report; everything else is the program as shipped. The keyboard
// run takes its screenshot under a high-contrast colour scheme with it.
#include <windows.h>

#include "store/backends/Win32Registry.h"
#include "ui/HighContrast.h"
#include "ui/Program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    quorvane::SetHighContrastQuery([] { return true; });
    quorvane::Win32Registry registry;
    return quorvane::RunQuorvane(instance, registry);
}
