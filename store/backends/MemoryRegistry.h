#pragma once
// A registry held in memory, below one HKEY_LOCAL_MACHINE root, answering with
// the same Win32 codes as the real one: key names and value names without
// regard to letter case, values of any type kept as raw bytes, keys that
// refuse some access rights, and failures injected on the n-th call of an
// operation. Used by the tests, by .reg files and by the command-line tool.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/RegistryBackend.h"

namespace quorvane {

class MemoryRegistry : public RegistryBackend {
public:
    // The calls that can be made to fail.
    enum class Operation { Open, QueryInfo, QueryData, Set, Delete };

    // How the registry holds its texts.
    //  - Ansi: names and values as its keys give them (RegistryKey).
    //  - Unicode: as Windows and registry files hold them: names in UTF-8,
    //    string values (win32::IsTextType) in UTF-16LE. The keys that OpenKey
    //    gives then answer as the ANSI functions do: names are taken in ANSI,
    //    REG_SZ and REG_EXPAND_SZ given and taken in ANSI; nothing else is
    //    converted (REG_MULTI_SZ is given and taken as held, see
    //    win32::IsAnsiGivenType), so every name and string that no call
    //    changes stays exactly as it was.
    // The fixture calls below work on the texts as held.
    enum class TextForm { Ansi, Unicode };

    explicit MemoryRegistry(TextForm form = TextForm::Ansi);
    TextForm Form() const;
    ~MemoryRegistry() override;
    MemoryRegistry(MemoryRegistry&&) noexcept;
    MemoryRegistry& operator=(MemoryRegistry&&) noexcept;
    // A deep copy, without open keys and faults.
    MemoryRegistry Clone() const;

    RegistryResult<std::unique_ptr<RegistryKey>> OpenKey(std::string_view path, std::uint32_t access) override;
    // Creates what is missing; a key denied KEY_CREATE_SUB_KEY refuses new
    // subkeys. Counted and failed as Open.
    RegistryResult<std::unique_ptr<RegistryKey>> CreateKey(std::string_view path, std::uint32_t access,
                                                           KeyProtection protection) override;
    // A key denied KEY_SET_VALUE refuses. Counted and failed as Delete.
    RegistryResult<> DeleteKeyTree(std::string_view path) override;

    // Fixture side. Paths are below HKEY_LOCAL_MACHINE, without a leading
    // backslash; "" is the root itself. These calls are never failed by the
    // injected faults and ignore denied access.
    void CreateKey(std::string_view path);  // with every missing parent
    bool KeyExists(std::string_view path) const;
    bool DeleteKey(std::string_view path);  // with its subkeys; false when missing
    // Creates the key when missing; replaces a value of the same name (any case).
    void SetValue(std::string_view path, std::string_view name, std::uint32_t type,
                  std::span<const std::uint8_t> bytes);
    // A REG_SZ (or `type`) value of the ANSI `text` followed by one NUL (in
    // UTF-16LE when the registry holds Unicode).
    void SetString(std::string_view path, std::string_view name, std::string_view text,
                   std::uint32_t type = win32::kRegSz);
    void SetDword(std::string_view path, std::string_view name, std::uint32_t number);
    bool DeleteValue(std::string_view path, std::string_view name);
    std::optional<NamedValue> GetValue(std::string_view path, std::string_view name) const;
    // In the order they were first created; empty for a missing key.
    std::vector<NamedValue> ValuesOf(std::string_view path) const;
    // The same as its keys give them: names, REG_SZ and REG_EXPAND_SZ in
    // ANSI whatever the registry's text form.
    std::vector<NamedValue> AnsiValuesOf(std::string_view path) const;
    // Names of the direct subkeys, in the order they were created.
    std::vector<std::string> SubkeysOf(std::string_view path) const;

    // A key found once for many calls on it, as files are read in bulk. A
    // handle of a key deleted since changes nothing that can be seen.
    class KeyHandle {
    private:
        friend class MemoryRegistry;
        std::shared_ptr<void> node_;
    };
    KeyHandle CreateKeyHandle(std::string_view path);  // with every missing parent
    void SetValue(const KeyHandle& key, std::string_view name, std::uint32_t type, std::span<const std::uint8_t> bytes);
    void DeleteValue(const KeyHandle& key, std::string_view name);
    // Every key ("" the root first, parents before children, subkeys in the
    // order they were created) with its values as held, nothing copied.
    void VisitKeys(
        const std::function<void(const std::string& path, const std::vector<const NamedValue*>& values)>& visit) const;

    // Opening the key with any of these access rights (the 64-bit and 32-bit
    // view flags aside) fails with ERROR_ACCESS_DENIED. 0 allows everything.
    void DenyAccess(std::string_view path, std::uint32_t deniedRights);
    // Who may change the key, as its Writers() gives it (creates it when
    // missing). Keys not given any: Administrators own them, they and SYSTEM
    // may change them.
    void SetWriters(std::string_view path, KeyWriters writers);

    // The n-th call (1 = the next one) of `operation` from now on fails with
    // `code` and changes nothing. Replaces an earlier fault of that operation.
    void FailNth(Operation operation, int n, long code);
    void ClearFaults();
    // Calls of `operation` since construction.
    int CallCount(Operation operation) const;
    // Keys opened through OpenKey and not yet closed.
    int OpenKeyCount() const;

    struct State;

private:
    explicit MemoryRegistry(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace quorvane
