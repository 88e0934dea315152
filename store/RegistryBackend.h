#pragma once
// The raw registry below HKEY_LOCAL_MACHINE, shaped like advapi32. Three
// backends: the live Windows registry, an in-memory one (tests, .reg files)
// and an offline SYSTEM hive. RegistryAccess gives these primitives the
// store's semantics; backends hold no store logic.
//
// One rule for every call: it gives its result, or the registry's refusal as
// a RegistryError with the Win32 code and the key's path or the value's name
// (ERROR_FILE_NOT_FOUND for a key or value that is not there). A refusal is
// never raised.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/Error.h"

namespace quorvane {

// Win32 codes and constants the store relies on, spelled out so that the
// portable code needs no <windows.h>.
namespace win32 {
inline constexpr long kSuccess = 0;               // ERROR_SUCCESS
inline constexpr long kFileNotFound = 2;          // ERROR_FILE_NOT_FOUND
inline constexpr long kAccessDenied = 5;          // ERROR_ACCESS_DENIED
inline constexpr long kInvalidHandle = 6;         // ERROR_INVALID_HANDLE
inline constexpr long kNotEnoughMemory = 8;       // ERROR_NOT_ENOUGH_MEMORY
inline constexpr long kBadPathname = 161;         // ERROR_BAD_PATHNAME
inline constexpr long kMoreData = 234;            // ERROR_MORE_DATA
inline constexpr long kWriteFault = 29;           // ERROR_WRITE_FAULT
inline constexpr long kKeyDeleted = 1018;         // ERROR_KEY_DELETED
inline constexpr long kNoMoreItems = 259;         // ERROR_NO_MORE_ITEMS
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

// A registry failure, with the Win32 code behind it (0 where the registry
// itself reported no error, e.g. a wrong type) and the name of the value or
// the path of the key.
class RegistryError : public Error {
public:
    RegistryError(const std::string& message, long code, std::string_view name)
        : Error(message), code_(code), name_(name) {}
    long Code() const { return code_; }
    const std::string& Name() const { return name_; }

private:
    long code_;
    std::string name_;
};

// The refusal of a call on `name` (a key's path or a value's name) with the
// Win32 `code`.
inline RegistryError RegistryRefusal(long code, std::string_view name) {
    return RegistryError("the registry refused '" + std::string(name) + "' (error " + std::to_string(code) + ")", code,
                         name);
}

// The result of a call that gives nothing but its success.
struct RegistryDone {};

// What a backend call gives: its result, or the refusal.
template <class T = RegistryDone>
class [[nodiscard]] RegistryResult {
public:
    RegistryResult(T result) : outcome_(std::in_place_index<0>, std::move(result)) {}
    RegistryResult(RegistryError refusal) : outcome_(std::in_place_index<1>, std::move(refusal)) {}

    explicit operator bool() const noexcept { return outcome_.index() == 0; }
    T& operator*() { return std::get<0>(outcome_); }
    const T& operator*() const { return std::get<0>(outcome_); }
    T* operator->() { return &std::get<0>(outcome_); }
    const T* operator->() const { return &std::get<0>(outcome_); }
    const RegistryError& Refusal() const { return std::get<1>(outcome_); }
    // kSuccess, or the refusal's Win32 code.
    long Code() const { return *this ? win32::kSuccess : Refusal().Code(); }

private:
    std::variant<T, RegistryError> outcome_;
};

// Done on kSuccess, else the refusal of `name` with `code`.
inline RegistryResult<> RegistryOutcome(long code, std::string_view name) {
    if (code == win32::kSuccess) return RegistryDone{};
    return RegistryRefusal(code, name);
}

// A value's type and size (RegQueryValueEx without a buffer).
struct ValueInfo {
    std::uint32_t type = win32::kRegNone;
    std::uint32_t size = 0;
};

// A value's type and data (RegQueryValueEx with a buffer of `capacity`
// bytes; ERROR_MORE_DATA when the data does not fit).
struct ValueData {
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

// Who may change a key: its owner (who may always rewrite its access list)
// and each account or group its access list allows a right that changes the
// key, as SIDs in text form ("S-1-5-32-544"). A key without an access list
// allows everyone (S-1-1-0).
struct KeyWriters {
    std::string owner;
    std::vector<std::string> writers;
};

// One open key. Closing happens when the owner lets go of it. Names are
// given in ANSI; data as IsAnsiGivenType says.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    virtual RegistryResult<ValueInfo> QueryValueInfo(std::string_view name) = 0;
    virtual RegistryResult<ValueData> QueryValueData(std::string_view name, std::uint32_t capacity) = 0;
    virtual RegistryResult<> SetValue(std::string_view name, std::uint32_t type,
                                      std::span<const std::uint8_t> bytes) = 0;
    virtual RegistryResult<> DeleteValue(std::string_view name) = 0;
    // A value's type and data as the registry holds it, whatever its size:
    // REG_SZ and REG_EXPAND_SZ too in UTF-16LE, byte for byte, not converted
    // (RegQueryValueExW); what backups are made of. The backends give it
    // exactly; this default, for keys that stand in for one, converts what
    // QueryValueData gives.
    virtual RegistryResult<ValueData> QueryStoredData(std::string_view name);
    // Creates or replaces a value with data as the registry holds it (texts
    // in UTF-16LE, stored byte for byte: RegSetValueExW). The backends store
    // it exactly; this default converts texts for SetValue.
    virtual RegistryResult<> SetStoredValue(std::string_view name, std::uint32_t type,
                                            std::span<const std::uint8_t> bytes);
    // The names of the key's direct subkeys, in ANSI (RegEnumKeyEx; the key
    // opened with KEY_ENUMERATE_SUB_KEYS). A backend that does not list them
    // refuses with ERROR_CALL_NOT_IMPLEMENTED; the caller then opens each
    // name it wants in turn.
    virtual RegistryResult<std::vector<std::string>> SubkeyNames() {
        return RegistryRefusal(win32::kCallNotImplemented, "");
    }
    // The names of the key's values, in ANSI (RegEnumValue; the key opened
    // with KEY_QUERY_VALUE). A backend that does not list them refuses with
    // ERROR_CALL_NOT_IMPLEMENTED.
    virtual RegistryResult<std::vector<std::string>> ValueNames() {
        return RegistryRefusal(win32::kCallNotImplemented, "");
    }
    // Who may change the key (its security descriptor; the key opened with
    // READ_CONTROL, which KEY_READ holds). A backend without security
    // refuses with ERROR_CALL_NOT_IMPLEMENTED.
    virtual RegistryResult<KeyWriters> Writers() { return RegistryRefusal(win32::kCallNotImplemented, ""); }
};

// How a key that CreateKey makes is protected.
enum class KeyProtection {
    Inherited,           // as its parent passes on
    AdministratorsOnly,  // owned by Administrators; only they and SYSTEM may change it, users may read it
};

// A key that passes every call on to the key it stands in for: the base of
// keys that change one or two of its answers.
class ForwardingKey : public RegistryKey {
public:
    explicit ForwardingKey(std::unique_ptr<RegistryKey> key) : key_(std::move(key)) {}
    RegistryResult<ValueInfo> QueryValueInfo(std::string_view name) override { return key_->QueryValueInfo(name); }
    RegistryResult<ValueData> QueryValueData(std::string_view name, std::uint32_t capacity) override {
        return key_->QueryValueData(name, capacity);
    }
    RegistryResult<> SetValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> bytes) override {
        return key_->SetValue(name, type, bytes);
    }
    RegistryResult<> DeleteValue(std::string_view name) override { return key_->DeleteValue(name); }
    RegistryResult<ValueData> QueryStoredData(std::string_view name) override { return key_->QueryStoredData(name); }
    RegistryResult<> SetStoredValue(std::string_view name, std::uint32_t type,
                                    std::span<const std::uint8_t> bytes) override {
        return key_->SetStoredValue(name, type, bytes);
    }
    RegistryResult<std::vector<std::string>> SubkeyNames() override { return key_->SubkeyNames(); }
    RegistryResult<std::vector<std::string>> ValueNames() override { return key_->ValueNames(); }

private:
    std::unique_ptr<RegistryKey> key_;
};

class RegistryBackend {
public:
    virtual ~RegistryBackend() = default;
    // Opens an existing key, `path` relative to HKEY_LOCAL_MACHINE without a
    // leading backslash, with the access mask `access`. Never creates a key.
    virtual RegistryResult<std::unique_ptr<RegistryKey>> OpenKey(std::string_view path, std::uint32_t access) = 0;
    // Opens the key, creating it and its missing parents first, each new one
    // protected as `protection` says (a key that is there keeps its own
    // protection). A backend that creates no keys refuses with
    // ERROR_CALL_NOT_IMPLEMENTED.
    virtual RegistryResult<std::unique_ptr<RegistryKey>> CreateKey(std::string_view path, std::uint32_t access,
                                                                   KeyProtection protection) {
        (void)access;
        (void)protection;
        return RegistryRefusal(win32::kCallNotImplemented, path);
    }
    // Deletes the key with its subkeys (ERROR_FILE_NOT_FOUND when it is not
    // there), in the 64-bit view.
    virtual RegistryResult<> DeleteKeyTree(std::string_view path) {
        return RegistryRefusal(win32::kCallNotImplemented, path);
    }
};

}  // namespace quorvane
