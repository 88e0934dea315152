#pragma once
// Owners for the operating system's own handles, on the one owner template:
// file descriptors, and Win32 HANDLEs where <windows.h> is there.
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "model/UniqueHandle.h"

namespace quorvane {

#ifdef _WIN32
struct WinHandleTraits {
    using Handle = HANDLE;
    // CreateFile answers INVALID_HANDLE_VALUE, CreateMutex nullptr: callers
    // store nullptr for both.
    static Handle Invalid() noexcept { return nullptr; }
    static void Close(Handle handle) noexcept { CloseHandle(handle); }
};
using UniqueWinHandle = UniqueHandle<WinHandleTraits>;
#else
struct FdTraits {
    using Handle = int;
    static constexpr Handle Invalid() noexcept { return -1; }
    static void Close(Handle fd) noexcept { ::close(fd); }
};
using UniqueFd = UniqueHandle<FdTraits>;
#endif

}  // namespace quorvane
