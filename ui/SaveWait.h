#pragma once
// The window's Save takes the save mutex (store/SaveMutex.h) that every
// saving program on the machine takes: while another one holds it, the
// window waits with the progress window, painting and answering, for at
// most as long as quorvane-cli waits by default (--wait), then gives up.
#include <windows.h>

#include <optional>
#include <string_view>

#include "store/SaveMutex.h"

namespace quorvane {

inline constexpr DWORD kSaveWaitMs = 30000;
inline constexpr std::string_view kSaveWaitText = "Waiting for another program to finish saving\x85";

// The save mutex, taken for the window `owner`; nothing when another program
// still held it after the wait. Raises Error as TakeSaveMutex does.
std::optional<HeldMutex> TakeSaveMutexForWindow(HWND owner);

// Sets how long the window waits (tests shorten it); gives the previous time.
DWORD SetSaveWaitLimit(DWORD milliseconds);

}  // namespace quorvane
