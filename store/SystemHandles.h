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
// Handles that nullptr leaves empty: mutexes, processes, threads, pipes.
using UniqueWinHandle = UniqueHandle<NullHandleTraits<HANDLE, CloseHandle>>;

// Handles of files (CreateFile), which INVALID_HANDLE_VALUE leaves empty.
struct FileHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Handle handle) noexcept { CloseHandle(handle); }
};
using UniqueFileHandle = UniqueHandle<FileHandleTraits>;
#else
struct FdTraits {
    using Handle = int;
    static constexpr Handle Invalid() noexcept { return -1; }
    static void Close(Handle fd) noexcept { ::close(fd); }
};
using UniqueFd = UniqueHandle<FdTraits>;
#endif

}  // namespace quorvane
