#pragma once
// A stand-in for a display driver's restart, for the end-to-end test build
// of the program only: it plays the driver's part on the X test display.
// It reads the adapter's DALNonStandardModesBCD values from the registry of
// the Wine prefix, removes the X modes it added the time before, and offers
// each stored resolution as an X mode (xrandr --newmode/--addmode, with the
// CVT timings of Quorvane's own formula), blanking the screen for a moment
// as a restarting driver does; Wine then lists the new modes. Everything
// else is the live display system.
#include <memory>

#include "display/DisplaySystem.h"

namespace quorvane::test {

std::unique_ptr<DisplaySystem> OpenXStandInDisplay();

}  // namespace quorvane::test
