#include "store/backends/Win32Registry.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "store/backends/UniqueHKey.h"

namespace quorvane {

namespace {

class Win32Key : public RegistryKey {
public:
    explicit Win32Key(UniqueHKey key) : key_(std::move(key)) {}

    ValueInfo QueryValueInfo(std::string_view name) override {
        const std::string valueName(name);
        DWORD type = REG_NONE;
        DWORD size = 0;
        const LONG code = RegQueryValueExA(key_.Get(), valueName.c_str(), nullptr, &type, nullptr, &size);
        return {code, type, size};
    }

    ValueData QueryValueData(std::string_view name, std::uint32_t capacity) override {
        const std::string valueName(name);
        // Never pass a null buffer: that would ask for the size only.
        std::vector<std::uint8_t> bytes(std::max<std::uint32_t>(capacity, 1));
        DWORD type = REG_NONE;
        DWORD size = capacity;
        const LONG code = RegQueryValueExA(key_.Get(), valueName.c_str(), nullptr, &type, bytes.data(), &size);
        if (code != ERROR_SUCCESS) return {code, type, {}};
        bytes.resize(std::min<DWORD>(size, capacity));
        return {code, type, std::move(bytes)};
    }

    long SetValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> bytes) override {
        const std::string valueName(name);
        // For a string whose last byte is not NUL, RegSetValueExA looks at
        // the byte after the data and counts it too when it is NUL. The
        // copy ends in a non-NUL byte past the count, so that nothing is
        // read beyond the data and exactly `bytes` is stored.
        std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        data.push_back(0xFF);
        return RegSetValueExA(key_.Get(), valueName.c_str(), 0, type, bytes.empty() ? nullptr : data.data(),
                              static_cast<DWORD>(bytes.size()));
    }

    long DeleteValue(std::string_view name) override {
        const std::string valueName(name);
        return RegDeleteValueA(key_.Get(), valueName.c_str());
    }

private:
    UniqueHKey key_;
};

}  // namespace

long Win32Registry::OpenKey(std::string_view path, std::uint32_t access, std::unique_ptr<RegistryKey>& key) {
    key.reset();
    const std::string subKey(path);
    UniqueHKey opened;
    const LONG code = RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, access, opened.Receive());
    if (code == ERROR_SUCCESS) key = std::make_unique<Win32Key>(std::move(opened));
    return code;
}

}  // namespace quorvane
