#pragma once
// How the window's Save waits for the save lock (store/SaveLock.h) that every
// saving program on the machine takes: while another one holds it, the
// window waits with the progress window, painting and answering, for at
// most as long as quorvane-cli waits by default (--wait), then gives up.
// The lock itself is taken where every save takes it (HoldSaveLock), by
// SaveCustomModes behind its guards.
#include <windows.h>

#include <string_view>

#include "store/SaveLock.h"

namespace quorvane {

inline constexpr DWORD kSaveWaitMs = 30000;
inline constexpr std::string_view kSaveWaitText = "Waiting for another program to finish saving\x85";

// The save lock, not yet taken, that waits this way for the window `owner`.
SaveLock SaveLockForWindow(HWND owner);

// Sets how long the window waits (tests shorten it); gives the previous time.
DWORD SetSaveWaitLimit(DWORD milliseconds);

}  // namespace quorvane
