/*
 * Makes, fills, reads and removes one key below HKEY_LOCAL_MACHINE, always in the 64-bit view. The
 * constructor creates the key and closes its handle at once, so the object keeps a path, not a
 * handle, and each later call opens the key anew. SetValue and Values go through Win32Registry and
 * so share its text conversion, while SetStoredValue writes the given bytes with the wide
 * function. The destructor deletes the tree if the object owns it.
 */
#include "tests/store/WineRegistryFixture.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "store/backends/Win32Registry.h"

namespace quorvane {

namespace {

// RegCreateKeyExA opens a key that is there already, so the same call serves to create and to
// reopen.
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
    // RegDeleteTreeA takes no view flag, so it gets a root handle opened with KEY_WOW64_64KEY. A
    // failed deletion passes silently, because a destructor must not throw.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, root.Receive()) == ERROR_SUCCESS) {
        RegDeleteTreeA(root.Get(), path_.c_str());
    }
}

void ScratchRegistryKey::CreateSubkey(std::string_view name) { CreateKey(path_ + "\\" + std::string(name)).Reset(); }

std::vector<NamedValue> ScratchRegistryKey::Values() const {
    UniqueHKey key;
    std::vector<NamedValue> values;
    Win32Registry live;
    RegistryResult<std::unique_ptr<RegistryKey>> opened = live.OpenKey(path_, KEY_READ | KEY_WOW64_64KEY);
    // The raw handle lists the names and the store's key reads the data. If either cannot be
    // opened, the list is empty.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.Receive()) !=
            ERROR_SUCCESS ||
        !opened) {
        return values;
    }
    for (DWORD index = 0;; ++index) {
        char name[16384];
        // The call overwrites nameSize with the length found, so it is set back to the full buffer
        // on each turn.
        DWORD nameSize = sizeof name;
        if (RegEnumValueA(key.Get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        // The data as the store's keys give it.
        const std::string valueName(name, nameSize);
        const RegistryResult<ValueInfo> info = (*opened)->QueryValueInfo(valueName);
        RegistryResult<ValueData> data = (*opened)->QueryValueData(valueName, info ? info->size : 0);
        if (!info || !data) {
            throw std::runtime_error("cannot read " + valueName + ": error " + std::to_string(data.Code()));
        }
        values.push_back(NamedValue{valueName, data->type, std::move(data->bytes)});
    }
    return values;
}

void ScratchRegistryKey::SetValue(const NamedValue& value) {
    CreateKey(path_).Reset();
    Win32Registry live;
    RegistryResult<std::unique_ptr<RegistryKey>> key = live.OpenKey(path_, KEY_ALL_ACCESS | KEY_WOW64_64KEY);
    // The code comes from the open when that fails, otherwise from the write.
    const long code = key ? (*key)->SetValue(value.name, value.type, value.bytes).Code() : key.Code();
    if (code != ERROR_SUCCESS) throw std::runtime_error("cannot set " + value.name + ": error " + std::to_string(code));
}

void ScratchRegistryKey::SetStoredValue(const NamedValue& value) {
    UniqueHKey key = CreateKey(path_);
    const std::wstring name(value.name.begin(), value.name.end());  // the fixtures' names are ASCII
    // Framed by non-NUL bytes: RegSetValueExW counts a NUL after a string's
    // data when the data does not end in one.
    std::vector<BYTE> data{0xFF, 0xFF};
    data.insert(data.end(), value.bytes.begin(), value.bytes.end());
    data.insert(data.end(), {0xFF, 0xFF});
    const LONG code =
        RegSetValueExW(key.Get(), name.c_str(), 0, value.type, value.bytes.empty() ? nullptr : data.data() + 2,
                       static_cast<DWORD>(value.bytes.size()));
    if (code != ERROR_SUCCESS) throw std::runtime_error("cannot set " + value.name + ": error " + std::to_string(code));
}

std::string ScratchRegistryKey::UniquePath() {
    // The process id keeps parallel test runs apart, the counter the keys within one run.
    static std::atomic<int> counter{0};
    return "SOFTWARE\\QuorvaneTest\\" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

}  // namespace quorvane
