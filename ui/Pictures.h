#pragma once
// The program's icon and bitmaps (logo, donation button, flag, plus and
// minus), and how they are drawn at the window's DPI.
#include <windows.h>

#include <cstddef>
#include <span>

#include "ui/res/resource.h"

namespace quorvane {

// The program icon, the icon group "MAINICON" (256 x 256 PNG, 48, 32 and 16
// pixels), at the system's size for a window's icon (SM_CXICON). Only that
// image is read, not the PNG; the system takes the small one from the same
// group. Shared (LR_SHARED): never destroyed.
HICON ProgramIcon(HINSTANCE instance);

// The pictures by the resource identifiers of their 96-DPI bitmaps.
enum class Picture : int { Logo = IDB_LOGO, Donate = IDB_DONATE, Flag = IDB_FLAG, Plus = IDB_PLUS, Minus = IDB_MINUS };

// Of the sizes a picture comes in (smallest first), the index of the one to
// draw into a target `width` pixels wide: the smallest at least as wide, else
// the largest. A picture is drawn as it is when that size is the target's,
// and scaled down (or, beyond the largest, up) to it otherwise.
std::size_t ChooseSourceSize(std::span<const SIZE> sizes, int width);

// Draws `picture` filling `target`, whose size is the picture's 96-DPI size
// scaled to the window's DPI. At 96 DPI, and at 144 and 192 where the
// donation button, the flag and the plus and minus have bitmaps of their
// own, the bitmap is drawn pixel for pixel; the logo above 96 DPI comes from
// the icon's 256-pixel image. Pictures other than the flag leave out the
// pixels of their bitmap's bottom-left colour, so the background shows.
// False when the program's resources lack the picture (nothing drawn).
bool DrawPicture(HDC dc, Picture picture, const RECT& target);

}  // namespace quorvane
