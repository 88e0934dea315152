#pragma once
// The program's icon and bitmaps (logo, donation button, flag, plus and
// minus), and how they are drawn.
#include <windows.h>

#include "ui/res/resource.h"

namespace quorvane {

// The program icon, the icon group "MAINICON" (256 x 256 PNG, 48, 32 and 16
// pixels), at the system's size for a window's icon (SM_CXICON). Only that
// image is read, not the PNG; the system takes the small one from the same
// group. Shared (LR_SHARED): never destroyed.
HICON ProgramIcon(HINSTANCE instance);

// The bitmaps by their resource identifiers.
enum class Picture : int { Logo = IDB_LOGO, Donate = IDB_DONATE, Flag = IDB_FLAG, Plus = IDB_PLUS, Minus = IDB_MINUS };

// The bitmap, loaded once from the program's resources and kept until the
// program ends; null when the program has no such resource.
HBITMAP PictureBitmap(Picture picture);

// Draws `bitmap` stretched into `target`. With `transparent`, pixels of the
// colour of its bottom-left pixel are left out, so the background shows.
void DrawPicture(HDC dc, HBITMAP bitmap, const RECT& target, bool transparent);

}  // namespace quorvane
