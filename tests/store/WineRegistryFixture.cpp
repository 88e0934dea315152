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
    CreateKey(path_);
}

ScratchRegistryKey::~ScratchRegistryKey() {
    if (!owned_) return;
    UniqueHKey root;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, root.Receive()) ==
        ERROR_SUCCESS) {
        RegDeleteTreeA(root.Get(), path_.c_str());
    }
}

void ScratchRegistryKey::CreateSubkey(std::string_view name) { CreateKey(path_ + "\\" + std::string(name)); }

std::string ScratchRegistryKey::UniquePath() {
    static std::atomic<int> counter{0};
    return "SOFTWARE\\QuorvaneTest\\" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

}  // namespace quorvane
