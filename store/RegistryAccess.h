#pragma once
// The registry operations the store relies on, with their semantics, over any
// RegistryBackend. One object per store operation, with one access kind,
// rooted at HKEY_LOCAL_MACHINE, one key open at a time; the open key is
// closed when the object ends, on every path.
//
// One rule for every member:
//  - What is absent (a key that does not open with the object's access kind,
//    a value whose type and size cannot be queried, whether it does not exist
//    or the registry refuses the query) answers false or an empty optional,
//    and is never raised. OpenRegistryKeyOrRefusal gives the refusal that
//    leaves the key absent (its Win32 code, the key's path).
//  - A failure on what is there (data that cannot be fetched, a type that
//    cannot be read as asked, a write that is refused) raises RegistryError
//    (RegistryBackend.h) with the message below, the Win32 code and the
//    value's name.
//  - DeleteRegistryValue answers whether the value went, and never raises.
// Where a caller counts an absent value as empty or as holding nothing, it
// says so where it reads it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Error.h"
#include "store/RegistryBackend.h"

namespace quorvane {

// The access kinds of a RegistryAccess: reading (0x20119) and changing
// (0xF013F), both in the 64-bit view of the registry.
inline constexpr std::uint32_t ReadAccess = win32::kKeyRead | win32::kKeyWow64_64Key;
inline constexpr std::uint32_t FullAccess = win32::kKeyAllAccess | win32::kKeyWow64_64Key;

// The messages of the RegistryErrors raised here: "Invalid data type for
// '%s'", "Failed to get data for '%s'" or "Failed to set data for '%s'" with
// the value's name in place of %s; the refusal to open a key is "Failed to
// open key '%s'" and to list its values "Failed to list the values of '%s'",
// with the key's path.

// The rule by which ReadRegistryBinary reads a value as bytes: raises
// "Invalid data type for '%s'" for REG_SZ, REG_EXPAND_SZ and REG_DWORD and for
// a size above `capacity`; every other type is read as bytes.
void CheckReadableAsBinary(std::string_view name, std::uint32_t type, std::size_t size, std::size_t capacity);

class RegistryAccess {
public:
    RegistryAccess(RegistryBackend& backend, std::uint32_t access);
    RegistryAccess(const RegistryAccess&) = delete;
    RegistryAccess& operator=(const RegistryAccess&) = delete;
    ~RegistryAccess();

    // True when the key is open; never raises.
    [[nodiscard]] bool OpenRegistryKey(std::string_view path);
    // The same, giving the refusal (its Win32 code, the key's path) when the
    // key does not open; nothing when it is open. Never raises.
    [[nodiscard]] std::optional<RegistryError> OpenRegistryKeyOrRefusal(std::string_view path);
    void CloseRegistryKey();
    [[nodiscard]] bool RegistryKeyExists(std::string_view path);
    [[nodiscard]] bool RegistryValueExists(std::string_view name);
    // The names of the direct subkeys of `path`, opened with the object's
    // access kind; nothing when the key cannot be opened or its subkeys
    // cannot be listed. Called with no key open; leaves none open.
    [[nodiscard]] std::optional<std::vector<std::string>> RegistrySubkeyNames(std::string_view path);
    // The names of the open key's values. Raises "Failed to list the values
    // of '%s'" with the key's path when they cannot be listed.
    [[nodiscard]] std::vector<std::string> RegistryValueNames();
    // The text up to the first NUL of a REG_SZ or REG_EXPAND_SZ value,
    // unexpanded; "" for a value of size 0 (whatever its type); nothing when
    // it cannot be queried. Any other type raises "Invalid data type for '%s'".
    [[nodiscard]] std::optional<std::string> ReadRegistryString(std::string_view name);
    // The size in bytes; nothing when it cannot be queried.
    [[nodiscard]] std::optional<std::size_t> RegistryValueSize(std::string_view name);
    // Copies the whole value into `buffer` and gives its size; nothing, and
    // nothing copied, when it cannot be queried. Raises "Invalid data type
    // for '%s'" (see CheckReadableAsBinary).
    [[nodiscard]] std::optional<std::size_t> ReadRegistryBinary(std::string_view name, std::uint8_t* buffer,
                                                                std::size_t capacity);
    void WriteRegistryBinary(std::string_view name, const std::uint8_t* bytes, std::size_t count);
    bool DeleteRegistryValue(std::string_view name);

    // Saving keeps the values it replaces so that a failed save can put them
    // back. A value's type and bytes, whatever its type; nothing when it
    // cannot be queried; raises "Failed to get data for '%s'" when it can be
    // queried but its data cannot then be fetched.
    [[nodiscard]] std::optional<NamedValue> ReadRegistryValue(std::string_view name);
    // Creates or replaces the value with its type and bytes; a refusal raises
    // "Failed to set data for '%s'".
    void WriteRegistryValue(const NamedValue& value);
    // The same with the value as the registry holds it, texts in UTF-16LE
    // byte for byte (RegistryKey::QueryStoredData, SetStoredValue): what a
    // backup reads and restores.
    [[nodiscard]] std::optional<NamedValue> ReadStoredValue(std::string_view name);
    void WriteStoredValue(const NamedValue& value);

private:
    RegistryBackend& backend_;
    std::uint32_t access_;
    std::unique_ptr<RegistryKey> key_;
};

}  // namespace quorvane
