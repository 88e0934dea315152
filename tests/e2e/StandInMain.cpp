// A test build of Quorvane.exe whose driver restart is the X stand-in
// (XStandIn.h); everything else is the program as shipped.
#include <windows.h>

#include "store/backends/Win32Registry.h"
#include "tests/e2e/XStandIn.h"
#include "ui/DisplayAccess.h"
#include "ui/Program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    quorvane::SetDisplaySystem(quorvane::test::OpenXStandInDisplay());
    quorvane::Win32Registry registry;
    return quorvane::RunQuorvane(instance, registry);
}
