#pragma once
// The main window's menus: the items it appends to its system menu and the
// context menu of each aspect list, as command identifiers and texts, and
// how a popup menu is shown and a command chosen from it.
#include <windows.h>

#include <functional>
#include <string_view>

#include "model/UniqueHandle.h"

namespace quorvane {

// System-menu commands (the low four bits stay clear).
inline constexpr UINT kSysSuggested = 0x0130;
inline constexpr UINT kSysHomesite = 0x0140;
inline constexpr UINT kSysRestartDriver = 0x0110;
inline constexpr UINT kSysOfferedModes = 0x0120;
inline constexpr UINT kSysMonitorModes = 0x0150;
// Context-menu commands of a list.
inline constexpr UINT kAddEntryCommand = 1;
inline constexpr UINT kRemoveEntryCommand = 2;
inline constexpr UINT kTryEntryCommand = 3;
inline constexpr UINT kMonitorModesCommand = 4;

// "\x85" is "..." as one character.
inline constexpr std::string_view kRestartDriverText = "Restart display driver";
// Shown while the restart runs (off the window thread).
inline constexpr std::string_view kRestartingText = "Restarting the display driver\x85";
inline constexpr std::string_view kOfferedModesText = "Resolutions offered now\x85";
inline constexpr std::string_view kMonitorModesText = "Resolutions for this monitor\x85";
inline constexpr std::string_view kAddEntryText = "Add resolution\x85";
inline constexpr std::string_view kRemoveEntryText = "Remove";
inline constexpr std::string_view kTryEntryText = "Try this resolution\x85";

// Move-only owner of a menu that no window holds.
using PopupMenu = UniqueHandle<NullHandleTraits<HMENU, DestroyMenu>>;

// Shows a context menu and gives the command chosen (0 for none);
// TrackPopupMenu unless replaced (tests choose through it).
using MenuChooser = std::function<UINT(HMENU menu, HWND owner, POINT at)>;
MenuChooser SetMenuChooser(MenuChooser chooser);
UINT ChooseFromMenu(HMENU menu, HWND owner, POINT at);

}  // namespace quorvane
