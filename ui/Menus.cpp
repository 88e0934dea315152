/*
 * Keeps one process-wide menu chooser and sends popup menus through it, or to TrackPopupMenu while
 * it is empty.
 */
#include "ui/Menus.h"

#include <utility>

namespace quorvane {
namespace {

MenuChooser& Chooser() {
    static MenuChooser chooser;
    return chooser;
}

}  // namespace

MenuChooser SetMenuChooser(MenuChooser chooser) { return std::exchange(Chooser(), std::move(chooser)); }

UINT ChooseFromMenu(HMENU menu, HWND owner, POINT at) {
    if (Chooser()) return Chooser()(menu, owner, at);
    // TPM_RETURNCMD makes the result the command identifier, 0 when the menu is dismissed.
    return static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, owner, nullptr));
}

}  // namespace quorvane
