#include "tests/store/WineRegistryFixture.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>

namespace quorvane {

namespace {

UniqueHKey CreateKey(const std::string& path) {
    UniqueHKey key;
    const LONG code = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.Receive(), nullptr);
    if (code != ERROR_SUCCESS) {
        throw std::runtime_error("cannot create HKLM\\" + path + ": error " + std::to_string(code));
    }
    return key;
}

}  // namespace

ScratchRegistryKey::ScratchRegistryKey(std::string path, bool owned) : path_(std::move(path)), owned_(owned) {
    CreateKey(path_).Reset();
}

ScratchRegistryKey::~ScratchRegistryKey() {
    if (!owned_) return;
    UniqueHKey root;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, root.Receive()) ==
        ERROR_SUCCESS) {
        RegDeleteTreeA(root.Get(), path_.c_str());
    }
}

void ScratchRegistryKey::CreateSubkey(std::string_view name) { CreateKey(path_ + "\\" + std::string(name)).Reset(); }

std::vector<NamedValue> ScratchRegistryKey::Values() const {
    UniqueHKey key;
    std::vector<NamedValue> values;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.Receive()) !=
        ERROR_SUCCESS) {
        return values;
    }
    for (DWORD index = 0;; ++index) {
        char name[16384];
        DWORD nameSize = sizeof name;
        DWORD type = 0;
        std::vector<BYTE> data(1 << 16);
        DWORD dataSize = static_cast<DWORD>(data.size());
        if (RegEnumValueA(key.Get(), index, name, &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS) {
            break;
        }
        data.resize(dataSize);
        values.push_back(NamedValue{std::string(name, nameSize), type, {data.begin(), data.end()}});
    }
    return values;
}

void ScratchRegistryKey::SetValue(const NamedValue& value) {
    UniqueHKey key = CreateKey(path_);
    std::vector<BYTE> data(value.bytes.begin(), value.bytes.end());
    data.push_back(0xFF);  // no NUL after the data: the string is stored as given
    const LONG code = RegSetValueExA(key.Get(), value.name.c_str(), 0, value.type,
                                     value.bytes.empty() ? nullptr : data.data(),
                                     static_cast<DWORD>(value.bytes.size()));
    if (code != ERROR_SUCCESS) throw std::runtime_error("cannot set " + value.name + ": error " + std::to_string(code));
}

std::string ScratchRegistryKey::UniquePath() {
    static std::atomic<int> counter{0};
    return "SOFTWARE\\QuorvaneTest\\" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

}  // namespace quorvane
