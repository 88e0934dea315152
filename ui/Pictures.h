#pragma once
// The program's bitmaps (logo, donation button, flag, plus and minus) and
// how they are drawn.
#include <windows.h>

namespace quorvane {

// Resource identifiers, as the resource script defines them.
enum class Picture : int { Logo = 101, Donate = 102, Flag = 103, Plus = 104, Minus = 105 };

// The bitmap, loaded once from the program's resources and kept until the
// program ends; null when the program has no such resource.
HBITMAP PictureBitmap(Picture picture);

// Draws `bitmap` stretched into `target`. With `transparent`, pixels of the
// colour of its bottom-left pixel are left out, so the background shows.
void DrawPicture(HDC dc, HBITMAP bitmap, const RECT& target, bool transparent);

}  // namespace quorvane
