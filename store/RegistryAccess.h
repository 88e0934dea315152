#pragma once
// The registry operations the store relies on, with their semantics, over any
// RegistryBackend. One object per store operation, with one access kind,
// rooted at HKEY_LOCAL_MACHINE, one key open at a time; the open key is
// closed when the object ends, on every path.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Error.h"
#include "store/RegistryBackend.h"

namespace quorvane {

inline constexpr std::uint32_t ReadAccess = 0x20119;  // KEY_READ | KEY_WOW64_64KEY
inline constexpr std::uint32_t FullAccess = 0xF013F;  // KEY_ALL_ACCESS | KEY_WOW64_64KEY

// A registry failure: "Invalid data type for '%s'", "Failed to get data for
// '%s'" or "Failed to set data for '%s'", with the Win32 code behind it (0
// where the registry itself reported no error, e.g. a wrong type).
class RegistryError : public Error {
public:
    RegistryError(const std::string& message, long code) : Error(message), code_(code) {}
    long Code() const { return code_; }

private:
    long code_;
};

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

    [[nodiscard]] bool OpenRegistryKey(std::string_view path);
    // The same, giving the Win32 code of a refusal (kSuccess: the key is open).
    [[nodiscard]] long OpenRegistryKeyGivingCode(std::string_view path);
    void CloseRegistryKey();
    [[nodiscard]] bool RegistryKeyExists(std::string_view path);
    [[nodiscard]] bool RegistryValueExists(std::string_view name);
    // The names of the direct subkeys of `path`, opened with the object's
    // access kind; nothing when the key cannot be opened or its subkeys
    // cannot be listed. Called with no key open; leaves none open.
    [[nodiscard]] std::optional<std::vector<std::string>> RegistrySubkeyNames(std::string_view path);
    std::string ReadRegistryString(std::string_view name);
    [[nodiscard]] long RegistryValueSize(std::string_view name);
    std::size_t ReadRegistryBinary(std::string_view name, std::uint8_t* buffer, std::size_t capacity);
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

private:
    RegistryBackend& backend_;
    std::uint32_t access_;
    std::unique_ptr<RegistryKey> key_;
};

}  // namespace quorvane
