#pragma once
// The display functions of the main window, reached from two menus and no
// new controls: the system menu (below a separator: "Restart display
// driver", "Resolutions offered now...") and a context menu on each of the
// five lists ("Try this resolution...", "Remove"), opened by a right-click on
// an entry, or Shift+F10 or the menu key on the selected entry.
#include <windows.h>

#include <functional>
#include <string_view>

#include "model/Ratios.h"

namespace quorvane {

class TForm1;

// System-menu command identifiers (the low four bits stay clear).
inline constexpr UINT kSysRestartDriver = 0x0110;
inline constexpr UINT kSysOfferedModes = 0x0120;
// Context-menu commands.
inline constexpr UINT kTryEntryCommand = 1;
inline constexpr UINT kRemoveEntryCommand = 2;

inline constexpr std::string_view kRestartDriverText = "Restart display driver";
// Shown while the restart runs (off the window thread).
inline constexpr std::string_view kRestartingText = "Restarting the display driver\x85";
inline constexpr std::string_view kOfferedModesText = "Resolutions offered now\x85";  // "..." as one character
inline constexpr std::string_view kTryEntryText = "Try this resolution\x85";
inline constexpr std::string_view kRemoveEntryText = "Remove";

// Appends the two items to the window's system menu.
void AddDisplayMenus(HWND form);

// WM_SYSCOMMAND and WM_CONTEXTMENU of the main window; true when handled here.
bool HandleDisplayMenus(TForm1& form, UINT message, WPARAM wParam, LPARAM lParam);

// The actions of the menu items. Errors are raised for the error box.
void RestartDisplayDriver(TForm1& form);
void ShowOfferedModesOf(TForm1& form);
// Tries the selected entry of the class's list.
void TrySelectedEntry(TForm1& form, AspectClass aspect);

// Shows a context menu and gives the command chosen (0 for none);
// TrackPopupMenu unless replaced (tests choose through it).
using MenuChooser = std::function<UINT(HMENU menu, HWND owner, POINT at)>;
MenuChooser SetMenuChooser(MenuChooser chooser);

}  // namespace quorvane
