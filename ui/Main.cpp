// The entry point of Quorvane.exe: the program over the live registry.
#include <windows.h>

#include "store/SystemLibrary.h"
#include "store/backends/Win32Registry.h"
#include "ui/Program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    quorvane::SearchDllsInSystemFolderOnly();
    // Libraries that the common controls and the theme library load for
    // themselves while drawing, loaded now by their system-folder paths so
    // that those loads find them loaded, whatever search they make (Wine's
    // loader, for one, looks beside the program for them).
    for (const char* library : {"uxtheme.dll", "msimg32.dll"}) quorvane::LoadSystemLibrary(library);
    quorvane::Win32Registry registry;
    return quorvane::RunQuorvane(instance, registry);
}
