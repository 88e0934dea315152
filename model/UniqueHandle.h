#pragma once
// One move-only owner for every kind of handle: it closes what it holds when
// it lets go. A kind is described by its traits:
//   struct Traits {
//       using Handle = ...;                 // the handle type
//       static Handle Invalid() noexcept;   // the value that holds nothing
//       static void Close(Handle) noexcept; // called for any other value
//   };
// Close may itself decide to leave some handles open (an HKEY owner never
// closes the predefined keys).
#include <utility>

namespace quorvane {

template <class Traits>
class [[nodiscard]] UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ~UniqueHandle() { Reset(); }

    [[nodiscard]] Handle Get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Traits::Invalid(); }

    // Closes what is held and holds `handle` instead.
    void Reset(Handle handle = Traits::Invalid()) noexcept {
        const Handle old = std::exchange(handle_, handle);
        if (old != Traits::Invalid()) Traits::Close(old);
    }
    // Gives up the handle without closing it.
    [[nodiscard]] Handle Release() noexcept { return std::exchange(handle_, Traits::Invalid()); }
    // For functions that hand a new handle out through a pointer: closes
    // what is held, then gives the slot.
    [[nodiscard]] Handle* Receive() noexcept {
        Reset();
        return &handle_;
    }

private:
    Handle handle_ = Traits::Invalid();
};

// The traits of a kind whose empty value is null and whose handles are
// closed by one function, e.g. NullHandleTraits<HFONT, DeleteObject>.
template <class HandleType, auto close>
struct NullHandleTraits {
    using Handle = HandleType;
    static Handle Invalid() noexcept { return nullptr; }
    static void Close(Handle handle) noexcept { close(handle); }
};

// The traits of a kind that takes two values to let go of, e.g. a window's
// device context (ReleaseDC(window, dc)): the pair is the handle, and it
// holds nothing when both are null.
template <class First, class Second, auto close>
struct PairHandleTraits {
    struct Handle {
        First first = nullptr;
        Second second = nullptr;
        friend bool operator==(const Handle&, const Handle&) = default;
    };
    static Handle Invalid() noexcept { return {}; }
    static void Close(Handle handle) noexcept { close(handle.first, handle.second); }
};

}  // namespace quorvane
