#pragma once
// The raw registry below HKEY_LOCAL_MACHINE, shaped like advapi32: every call
// answers with a Win32 error code (0 = ERROR_SUCCESS). Three backends: the
// live Windows registry, an in-memory one (tests, .reg files) and an offline
// SYSTEM hive. RegistryAccess gives these primitives the store's semantics;
// backends hold no store logic.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Win32 codes and constants the store relies on, spelled out so that the
// portable code needs no <windows.h>.
namespace win32 {
inline constexpr long kSuccess = 0;            // ERROR_SUCCESS
inline constexpr long kFileNotFound = 2;       // ERROR_FILE_NOT_FOUND
inline constexpr long kAccessDenied = 5;       // ERROR_ACCESS_DENIED
inline constexpr long kInvalidHandle = 6;      // ERROR_INVALID_HANDLE
inline constexpr long kNotEnoughMemory = 8;    // ERROR_NOT_ENOUGH_MEMORY
inline constexpr long kBadPathname = 161;      // ERROR_BAD_PATHNAME
inline constexpr long kMoreData = 234;         // ERROR_MORE_DATA
inline constexpr long kWriteFault = 29;        // ERROR_WRITE_FAULT
inline constexpr long kKeyDeleted = 1018;      // ERROR_KEY_DELETED
inline constexpr long kNoMoreItems = 259;      // ERROR_NO_MORE_ITEMS
inline constexpr long kCallNotImplemented = 120;  // ERROR_CALL_NOT_IMPLEMENTED

inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegLink = 6;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// REG_SZ and REG_EXPAND_SZ: the types that hold one text.
constexpr bool IsSingleTextType(std::uint32_t type) { return type == kRegSz || type == kRegExpandSz; }
// Those and REG_MULTI_SZ: every type whose data is text, which the registry
// keeps in UTF-16 and the ANSI functions convert to and from the code page.
constexpr bool IsTextType(std::uint32_t type) { return IsSingleTextType(type) || type == kRegMultiSz; }
// The types whose data a RegistryKey gives and takes in ANSI: the texts the
// store reads as text. Every other type, REG_MULTI_SZ included, is given and
// taken exactly as stored, byte for byte: the store reads those as bytes, and
// converting them would change the bytes (a run value of type REG_MULTI_SZ
// holding records would lose them).
constexpr bool IsAnsiGivenType(std::uint32_t type) { return IsSingleTextType(type); }

inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kKeyNotify = 0x0010;
inline constexpr std::uint32_t kStandardRightsRead = 0x20000;
inline constexpr std::uint32_t kKeyWow64_64Key = 0x0100;
inline constexpr std::uint32_t kKeyWow64_32Key = 0x0200;
inline constexpr std::uint32_t kKeyRead = 0x20019;       // KEY_READ
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;  // KEY_ALL_ACCESS
}  // namespace win32

// What a query of one value's type and size found (RegQueryValueEx without a buffer).
struct ValueInfo {
    long code = win32::kSuccess;  // kSuccess, kFileNotFound, or another Win32 error
    std::uint32_t type = win32::kRegNone;
    std::uint32_t size = 0;
};

// What a read of one value's data found (RegQueryValueEx with a buffer of
// `capacity` bytes): kSuccess with the data, kMoreData when it does not fit
// (no data), kFileNotFound, or another Win32 error.
struct ValueData {
    long code = win32::kSuccess;
    std::uint32_t type = win32::kRegNone;
    std::vector<std::uint8_t> bytes;
};

// One value as a RegistryKey gives it: its name, type and raw bytes (REG_SZ
// and REG_EXPAND_SZ in the ANSI code page with their terminating NUL, as the
// ANSI functions give them; every other type as stored).
struct NamedValue {
    std::string name;
    std::uint32_t type = win32::kRegNone;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const NamedValue&, const NamedValue&) = default;
};

// One open key. Closing happens when the owner lets go of it. Names are
// given in ANSI; data as IsAnsiGivenType says.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    [[nodiscard]] virtual ValueInfo QueryValueInfo(std::string_view name) = 0;
    [[nodiscard]] virtual ValueData QueryValueData(std::string_view name, std::uint32_t capacity) = 0;
    [[nodiscard]] virtual long SetValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> bytes) = 0;
    virtual long DeleteValue(std::string_view name) = 0;
    // The names of the key's direct subkeys, in ANSI (RegEnumKeyEx; the key
    // opened with KEY_ENUMERATE_SUB_KEYS). A backend that does not list them
    // answers ERROR_CALL_NOT_IMPLEMENTED; the caller then opens each name it
    // wants in turn.
    [[nodiscard]] virtual long SubkeyNames(std::vector<std::string>& names) {
        names.clear();
        return win32::kCallNotImplemented;
    }
};

class RegistryBackend {
public:
    virtual ~RegistryBackend() = default;
    // Opens an existing key, `path` relative to HKEY_LOCAL_MACHINE without a
    // leading backslash, with the access mask `access`. Never creates a key.
    // On kSuccess `key` holds the open key.
    [[nodiscard]] virtual long OpenKey(std::string_view path, std::uint32_t access, std::unique_ptr<RegistryKey>& key) = 0;
};

}  // namespace quorvane
