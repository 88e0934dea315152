#pragma once
// Scratch keys in the live registry (Wine's, when the tests run here), made
// with RegCreateKeyExA by the tests alone and removed with their subkeys
// when the fixture ends.
#include <string>
#include <string_view>
#include <vector>

#include "store/RegistryBackend.h"

#include "store/backends/UniqueHKey.h"

namespace quorvane {

class ScratchRegistryKey {
public:
    // Creates HKEY_LOCAL_MACHINE\`path` (with missing parents); raises when
    // it cannot. Removes it with its subkeys when destroyed if `owned`.
    explicit ScratchRegistryKey(std::string path, bool owned = true);
    ~ScratchRegistryKey();
    ScratchRegistryKey(const ScratchRegistryKey&) = delete;
    ScratchRegistryKey& operator=(const ScratchRegistryKey&) = delete;

    const std::string& Path() const { return path_; }
    void CreateSubkey(std::string_view name);

    // Every value of the key, in the registry's order, as the store's keys
    // give and take them (Win32Registry: REG_SZ and REG_EXPAND_SZ in ANSI,
    // every other type as stored).
    std::vector<NamedValue> Values() const;
    void SetValue(const NamedValue& value);
    // Sets the value through RegSetValueExW: the data as stored (text types
    // in UTF-16LE), exactly `value.bytes`.
    void SetStoredValue(const NamedValue& value);

    // A fresh unique path below HKLM\SOFTWARE\QuorvaneTest.
    static std::string UniquePath();

private:
    std::string path_;
    bool owned_;
};

}  // namespace quorvane
