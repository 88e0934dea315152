#pragma once
// Move-only owner of an open registry key: closes it with RegCloseKey when
// it lets go, and never closes one of the predefined root keys.
#include <windows.h>

#include "model/UniqueHandle.h"

namespace quorvane {

// HKEY_CLASSES_ROOT to HKEY_DYNAMIC_DATA and the other reserved handles
// 0x80000000 to 0x8000000F.
inline bool IsPredefinedKey(HKEY key) noexcept {
    const auto value = static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(key) & 0xFFFFFFFFu);
    return value >= 0x80000000u && value <= 0x8000000Fu;
}

struct HKeyTraits {
    using Handle = HKEY;
    static HKEY Invalid() noexcept { return nullptr; }
    static void Close(HKEY key) noexcept {
        if (!IsPredefinedKey(key)) RegCloseKey(key);
    }
};

using UniqueHKey = UniqueHandle<HKeyTraits>;

}  // namespace quorvane
