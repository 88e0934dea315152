#include "store/backends/Win32Registry.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/AnsiText.h"
#include "store/RegistryAccess.h"
#include "store/backends/UniqueHKey.h"

namespace quorvane {

// The portable code spells these Win32 values out; here they meet the real ones.
static_assert(win32::kSuccess == ERROR_SUCCESS);
static_assert(win32::kFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(win32::kAccessDenied == ERROR_ACCESS_DENIED);
static_assert(win32::kInvalidHandle == ERROR_INVALID_HANDLE);
static_assert(win32::kNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY);
static_assert(win32::kBadPathname == ERROR_BAD_PATHNAME);
static_assert(win32::kMoreData == ERROR_MORE_DATA);
static_assert(win32::kWriteFault == ERROR_WRITE_FAULT);
static_assert(win32::kKeyDeleted == ERROR_KEY_DELETED);
static_assert(win32::kNoMoreItems == ERROR_NO_MORE_ITEMS);
static_assert(win32::kCallNotImplemented == ERROR_CALL_NOT_IMPLEMENTED);
static_assert(win32::kRegNone == REG_NONE);
static_assert(win32::kRegSz == REG_SZ);
static_assert(win32::kRegExpandSz == REG_EXPAND_SZ);
static_assert(win32::kRegBinary == REG_BINARY);
static_assert(win32::kRegDword == REG_DWORD);
static_assert(win32::kRegLink == REG_LINK);
static_assert(win32::kRegMultiSz == REG_MULTI_SZ);
static_assert(win32::kRegQword == REG_QWORD);
static_assert(win32::kKeyQueryValue == KEY_QUERY_VALUE);
static_assert(win32::kKeySetValue == KEY_SET_VALUE);
static_assert(win32::kKeyCreateSubKey == KEY_CREATE_SUB_KEY);
static_assert(win32::kKeyEnumerateSubKeys == KEY_ENUMERATE_SUB_KEYS);
static_assert(win32::kKeyNotify == KEY_NOTIFY);
static_assert(win32::kStandardRightsRead == STANDARD_RIGHTS_READ);
static_assert(win32::kKeyWow64_64Key == KEY_WOW64_64KEY);
static_assert(win32::kKeyWow64_32Key == KEY_WOW64_32KEY);
static_assert(win32::kKeyRead == KEY_READ);
static_assert(win32::kKeyAllAccess == KEY_ALL_ACCESS);
static_assert(ReadAccess == (KEY_READ | KEY_WOW64_64KEY));
static_assert(FullAccess == (KEY_ALL_ACCESS | KEY_WOW64_64KEY));

namespace {

// REG_SZ and REG_EXPAND_SZ go through the ANSI functions, which convert
// their data to and from the code page; every other type through the wide
// functions, which give and take the data as stored (the ANSI functions
// would convert REG_MULTI_SZ too). A query first asks the wide functions,
// and asks again in ANSI when the value turns out to be a text.
class Win32Key : public RegistryKey {
public:
    Win32Key(UniqueHKey key, std::string path) : key_(std::move(key)), path_(std::move(path)) {}

    RegistryResult<ValueInfo> QueryValueInfo(std::string_view name) override {
        const std::wstring wideName = WideFromAnsi(name);
        DWORD type = REG_NONE;
        DWORD size = 0;
        LONG code = RegQueryValueExW(key_.Get(), wideName.c_str(), nullptr, &type, nullptr, &size);
        if (code == ERROR_SUCCESS && win32::IsAnsiGivenType(type)) {
            const std::string valueName(name);
            code = RegQueryValueExA(key_.Get(), valueName.c_str(), nullptr, &type, nullptr, &size);
        }
        if (code != ERROR_SUCCESS) return RegistryRefusal(code, name);
        return ValueInfo{type, size};
    }

    RegistryResult<ValueData> QueryValueData(std::string_view name, std::uint32_t capacity) override {
        const std::wstring wideName = WideFromAnsi(name);
        // Never pass a null buffer: that would ask for the size only.
        std::vector<std::uint8_t> bytes(std::max<std::uint32_t>(capacity, 1));
        DWORD type = REG_NONE;
        DWORD size = capacity;
        LONG code = RegQueryValueExW(key_.Get(), wideName.c_str(), nullptr, &type, bytes.data(), &size);
        if ((code == ERROR_SUCCESS || code == ERROR_MORE_DATA) && win32::IsAnsiGivenType(type)) {
            // The text in ANSI may fit where its UTF-16 did not.
            const std::string valueName(name);
            size = capacity;
            code = RegQueryValueExA(key_.Get(), valueName.c_str(), nullptr, &type, bytes.data(), &size);
        }
        if (code != ERROR_SUCCESS) return RegistryRefusal(code, name);
        bytes.resize(std::min<DWORD>(size, capacity));
        return ValueData{type, std::move(bytes)};
    }

    RegistryResult<> SetValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> bytes) override {
        return Set(name, type, bytes, !win32::IsAnsiGivenType(type));
    }

    // RegQueryValueExW: texts in UTF-16LE as stored, whatever their size
    // (the value may grow between the calls).
    RegistryResult<ValueData> QueryStoredData(std::string_view name) override {
        const std::wstring wideName = WideFromAnsi(name);
        for (;;) {
            DWORD type = REG_NONE;
            DWORD size = 0;
            LONG code = RegQueryValueExW(key_.Get(), wideName.c_str(), nullptr, &type, nullptr, &size);
            if (code != ERROR_SUCCESS) return RegistryRefusal(code, name);
            std::vector<std::uint8_t> bytes(std::max<DWORD>(size, 1));
            DWORD got = size;
            code = RegQueryValueExW(key_.Get(), wideName.c_str(), nullptr, &type, bytes.data(), &got);
            if (code == ERROR_MORE_DATA) continue;
            if (code != ERROR_SUCCESS) return RegistryRefusal(code, name);
            bytes.resize(std::min(got, size));
            return ValueData{type, std::move(bytes)};
        }
    }

    RegistryResult<> SetStoredValue(std::string_view name, std::uint32_t type,
                                    std::span<const std::uint8_t> bytes) override {
        return Set(name, type, bytes, true);
    }

    RegistryResult<> DeleteValue(std::string_view name) override {
        const std::string valueName(name);
        return RegistryOutcome(RegDeleteValueA(key_.Get(), valueName.c_str()), name);
    }

    RegistryResult<std::vector<std::string>> SubkeyNames() override { return Names(false); }
    RegistryResult<std::vector<std::string>> ValueNames() override { return Names(true); }

    RegistryResult<KeyWriters> Writers() override {
        const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
        DWORD size = 0;
        LONG code = RegGetKeySecurity(key_.Get(), wanted, nullptr, &size);
        if (code != ERROR_INSUFFICIENT_BUFFER)
            return RegistryRefusal(code == ERROR_SUCCESS ? ERROR_INVALID_DATA : code, path_);
        std::vector<std::uint8_t> buffer(size);
        code = RegGetKeySecurity(key_.Get(), wanted, buffer.data(), &size);
        if (code != ERROR_SUCCESS) return RegistryRefusal(code, path_);
        const auto descriptor = static_cast<PSECURITY_DESCRIPTOR>(buffer.data());
        KeyWriters writers;
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        if (GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner != nullptr)
            writers.owner = SidText(owner);
        BOOL present = FALSE;
        PACL dacl = nullptr;
        if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
            return RegistryRefusal(static_cast<long>(GetLastError()), path_);
        }
        if (!present || dacl == nullptr) {
            writers.writers.push_back("S-1-1-0");  // no access list: everyone
            return writers;
        }
        // The rights that change a key, its values or who may.
        constexpr ACCESS_MASK kChanging = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC |
                                          WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;
        for (DWORD index = 0; index < dacl->AceCount; ++index) {
            void* ace = nullptr;
            if (!GetAce(dacl, index, &ace)) return RegistryRefusal(static_cast<long>(GetLastError()), path_);
            const auto* header = static_cast<const ACE_HEADER*>(ace);
            if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;  // for subkeys only
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
                // A denial takes nothing away from what another entry allows;
                // an allowing entry of another form is counted as allowing all.
                if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
                writers.writers.push_back("an access entry of type " + std::to_string(header->AceType));
                continue;
            }
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
            if ((allowed->Mask & kChanging) == 0) continue;
            writers.writers.push_back(SidText(const_cast<DWORD*>(&allowed->SidStart)));
        }
        return writers;
    }

private:
    static std::string SidText(PSID sid) {
        char* text = nullptr;
        if (!ConvertSidToStringSidA(sid, &text) || text == nullptr) return "an unreadable SID";
        std::string result(text);
        LocalFree(text);
        return result;
    }

    // RegSetValueExW (`wide`: texts taken as stored, in UTF-16LE) or
    // RegSetValueExA (texts taken in ANSI).
    RegistryResult<> Set(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> bytes, bool wide) {
        // For a string whose last character is not NUL, RegSetValueEx looks
        // at the character after the data and counts it too when it is NUL;
        // the wide function also looks at the character before the last. The
        // copy is framed by non-NUL bytes, so that nothing is read beyond the
        // data and exactly `bytes` is stored.
        std::vector<std::uint8_t> framed{0xFF, 0xFF};
        framed.insert(framed.end(), bytes.begin(), bytes.end());
        framed.insert(framed.end(), {0xFF, 0xFF});
        const BYTE* data = bytes.empty() ? nullptr : framed.data() + 2;
        const auto count = static_cast<DWORD>(bytes.size());
        if (!wide) {
            const std::string valueName(name);
            return RegistryOutcome(RegSetValueExA(key_.Get(), valueName.c_str(), 0, type, data, count), name);
        }
        return RegistryOutcome(RegSetValueExW(key_.Get(), WideFromAnsi(name).c_str(), 0, type, data, count), name);
    }

    // Every name RegEnumValueA (`values`) or RegEnumKeyExA gives.
    RegistryResult<std::vector<std::string>> Names(bool values) {
        DWORD longestKey = 0;
        DWORD longestValue = 0;
        if (const LONG code = RegQueryInfoKeyA(key_.Get(), nullptr, nullptr, nullptr, nullptr, &longestKey, nullptr,
                                               nullptr, &longestValue, nullptr, nullptr, nullptr)) {
            return RegistryRefusal(code, path_);
        }
        std::vector<std::string> names;
        std::vector<char> name((values ? longestValue : longestKey) + 1);
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            const LONG code =
                values ? RegEnumValueA(key_.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr)
                       : RegEnumKeyExA(key_.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
            if (code == ERROR_NO_MORE_ITEMS) return names;
            if (code != ERROR_SUCCESS) return RegistryRefusal(code, path_);
            names.emplace_back(name.data(), length);
        }
    }

    UniqueHKey key_;
    std::string path_;  // as opened, for refusals
};

// Owned by Administrators; they and SYSTEM have full access, users may read;
// nothing inherited from the parent.
constexpr const char* kAdministratorsOnly = "O:BAD:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;OICI;KR;;;BU)";

struct LocalMemory {
    void* memory = nullptr;
    ~LocalMemory() { LocalFree(memory); }
};

}  // namespace

RegistryResult<std::unique_ptr<RegistryKey>> Win32Registry::CreateKey(std::string_view path, std::uint32_t access,
                                                                      KeyProtection protection) {
    std::string subKey(path);
    LocalMemory descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (protection == KeyProtection::AdministratorsOnly) {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kAdministratorsOnly, SDDL_REVISION_1,
                                                                  &descriptor.memory, nullptr)) {
            return RegistryRefusal(static_cast<long>(GetLastError()), path);
        }
        attributes.lpSecurityDescriptor = descriptor.memory;
    }
    UniqueHKey created;
    const LONG code = RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                      descriptor.memory != nullptr ? &attributes : nullptr, created.Receive(), nullptr);
    if (code != ERROR_SUCCESS) return RegistryRefusal(code, path);
    return std::unique_ptr<RegistryKey>(std::make_unique<Win32Key>(std::move(created), std::move(subKey)));
}

RegistryResult<> Win32Registry::DeleteKeyTree(std::string_view path) {
    const std::string subKey(path);
    {
        UniqueHKey key;
        const LONG code =
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, key.Receive());
        if (code != ERROR_SUCCESS) return RegistryRefusal(code, path);
        if (const LONG inner = RegDeleteTreeA(key.Get(), nullptr)) return RegistryRefusal(inner, path);
    }
    return RegistryOutcome(RegDeleteKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), KEY_WOW64_64KEY, 0), path);
}

RegistryResult<std::unique_ptr<RegistryKey>> Win32Registry::OpenKey(std::string_view path, std::uint32_t access) {
    std::string subKey(path);
    UniqueHKey opened;
    const LONG code = RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, access, opened.Receive());
    if (code != ERROR_SUCCESS) return RegistryRefusal(code, path);
    return std::unique_ptr<RegistryKey>(std::make_unique<Win32Key>(std::move(opened), std::move(subKey)));
}

}  // namespace quorvane
