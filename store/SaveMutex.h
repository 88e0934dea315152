#pragma once
// One named mutex for every save to the live registry on this machine: the
// window's Save and each writing command of quorvane-cli hold it across their
// read, change and write, so that two saves never interleave. (The registry
// itself keeps each value write whole, but not a delete-and-write of a run.)
#include <windows.h>

#include <optional>

#include "store/UniqueHandle.h"

namespace quorvane {

// In the Global namespace: one mutex for every session of the machine.
inline constexpr wchar_t kSaveMutexName[] = L"Global\\Quorvane.CustomModesSave";

struct HeldMutexTraits {
    using Handle = HANDLE;
    static Handle None() { return nullptr; }
    static void Close(Handle mutex) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
};
// The save mutex, owned by the thread that took it; released when let go.
using HeldMutex = UniqueHandle<HeldMutexTraits>;

// Waits at most `milliseconds` (INFINITE: until it is free) and takes the
// mutex. Nothing when the time ran out. A mutex left by a process that
// ended while holding it is taken as free. Raises Error when the mutex
// cannot be created or opened.
std::optional<HeldMutex> TakeSaveMutex(DWORD milliseconds);

}  // namespace quorvane
