#pragma once
// Move-only owner of an open registry key: closes it with RegCloseKey when
// it lets go, and never closes one of the predefined root keys.
#include <windows.h>

#include <utility>

namespace quorvane {

class UniqueHKey {
public:
    UniqueHKey() = default;
    explicit UniqueHKey(HKEY key) : key_(key) {}
    UniqueHKey(UniqueHKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    UniqueHKey& operator=(UniqueHKey&& other) noexcept {
        if (this != &other) {
            Reset();
            key_ = std::exchange(other.key_, nullptr);
        }
        return *this;
    }
    UniqueHKey(const UniqueHKey&) = delete;
    UniqueHKey& operator=(const UniqueHKey&) = delete;
    ~UniqueHKey() { Reset(); }

    HKEY Get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }
    // For RegOpenKeyEx and the like: closes what is held, then gives the slot.
    HKEY* Receive() {
        Reset();
        return &key_;
    }
    void Reset() {
        if (key_ && !IsPredefined(key_)) RegCloseKey(key_);
        key_ = nullptr;
    }

    // HKEY_CLASSES_ROOT to HKEY_DYNAMIC_DATA and the other reserved handles
    // 0x80000000 to 0x8000000F.
    static bool IsPredefined(HKEY key) {
        const auto value = static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(key) & 0xFFFFFFFFu);
        return value >= 0x80000000u && value <= 0x8000000Fu;
    }

private:
    HKEY key_ = nullptr;
};

}  // namespace quorvane
