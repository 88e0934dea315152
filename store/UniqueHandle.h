#pragma once
// Move-only owner of one operating-system handle: closes it when it lets go.
// `Traits` names the handle type, the value that means "none" and how to
// close one: file descriptors here, Win32 HANDLEs where <windows.h> is there.
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quorvane {

template <typename Traits>
class [[nodiscard]] UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, Traits::None())) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, Traits::None());
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != Traits::None(); }
    // Gives the handle up without closing it.
    [[nodiscard]] Handle Release() { return std::exchange(handle_, Traits::None()); }
    void Reset(Handle handle = Traits::None()) {
        if (handle_ != Traits::None()) Traits::Close(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = Traits::None();
};

#ifdef _WIN32
struct WinHandleTraits {
    using Handle = HANDLE;
    // CreateFile answers INVALID_HANDLE_VALUE, CreateMutex nullptr: callers
    // store nullptr for both.
    static Handle None() { return nullptr; }
    static void Close(Handle handle) { CloseHandle(handle); }
};
using UniqueWinHandle = UniqueHandle<WinHandleTraits>;
#else
struct FdTraits {
    using Handle = int;
    static constexpr Handle None() { return -1; }
    static void Close(Handle fd) { ::close(fd); }
};
using UniqueFd = UniqueHandle<FdTraits>;
#endif

}  // namespace quorvane
