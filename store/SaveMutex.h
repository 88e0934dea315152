#pragma once
// One named mutex for every save to the live registry on this machine: the
// window's Save and each writing command of quorvane-cli hold it across their
// read, change and write, so that two saves never interleave. (The registry
// itself keeps each value write whole, but not a delete-and-write of a run.)
#include <windows.h>

#include <functional>
#include <optional>

#include "store/SystemHandles.h"

namespace quorvane {

// In the Global namespace: one mutex for every session of the machine.
inline constexpr wchar_t kSaveMutexName[] = L"Global\\Quorvane.CustomModesSave";

struct HeldMutexTraits {
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return nullptr; }
    static void Close(Handle mutex) noexcept {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
};
// The save mutex, owned by the thread that took it; released when let go.
using HeldMutex = UniqueHandle<HeldMutexTraits>;

// How the wait is done: WaitForSingleObject's arguments and result. The
// window waits its own way, dispatching messages meanwhile.
using HandleWait = std::function<DWORD(HANDLE handle, DWORD milliseconds)>;

// Waits at most `milliseconds` (INFINITE: until it is free) and takes the
// mutex, through `wait` where given (WaitForSingleObject otherwise). Nothing
// when the time ran out. A mutex left by a process that ended while holding
// it is taken as free. Raises Error when the mutex cannot be created or
// opened.
std::optional<HeldMutex> TakeSaveMutex(DWORD milliseconds, const HandleWait& wait = {});

}  // namespace quorvane
