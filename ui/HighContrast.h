#pragma once
// Whether the user has high contrast on (SPI_GETHIGHCONTRAST). With it on,
// the windows draw in system colours only: the maroon heading takes the
// window-text colour, and the plus and minus pictures are drawn as plain
// signs in the button-text colour. Asked at every drawing, so that a change
// shows as soon as the windows repaint (on WM_SYSCOLORCHANGE,
// WM_SETTINGCHANGE and WM_THEMECHANGED).
#include <functional>

namespace quorvane {

bool HighContrastOn();

// Replaces the question (tests turn high contrast on through it, which Wine
// cannot); an empty one asks the system again. Gives the previous one.
using HighContrastQuery = std::function<bool()>;
HighContrastQuery SetHighContrastQuery(HighContrastQuery query);

}  // namespace quorvane
