#pragma once
// An offline Windows SYSTEM hive (the file Windows\System32\config\SYSTEM of
// an installation that is not running), read and written through hivex and
// seen as HKEY_LOCAL_MACHINE\SYSTEM of a live registry:
//  - "SYSTEM\CurrentControlSet" leads to the control set that the hive's
//    \Select\Current names (ControlSet001, ControlSet002, ...), as Windows
//    links it at boot; every other path below HKEY_LOCAL_MACHINE is missing;
//  - string values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are stored as
//    UTF-16LE; REG_SZ and REG_EXPAND_SZ are given as the ANSI functions give
//    them: one byte per character (Windows-1252, "?" for any other
//    character), sizes counted in those bytes; every other type, REG_MULTI_SZ
//    included, is raw bytes as stored, sizes exact;
//  - a hive holds no usable access control for us: every key opens with the
//    rights asked for, and the rights of the open key are enforced as the
//    live registry enforces a handle's rights (a query needs
//    KEY_QUERY_VALUE, a change KEY_SET_VALUE). A hive opened read-only
//    refuses every right that could change it with ERROR_ACCESS_DENIED.
// Changes stay in memory until WriteTo writes the whole hive to a new file;
// the file that was opened is never written by this class. Values of more
// than 16,344 bytes in keys that were changed keep the big-data form that
// hives of format 1.4 and later require. Before a key is read or changed, the
// cells hivex will follow or free are checked: a damaged key reads as
// ERROR_REGISTRY_CORRUPT and is never changed (HiveError says why), and so is
// a key holding a value hivex cannot handle (over 1,000,000 bytes read, over
// 999,996 written). Once hivex fails a change, the hive is neither read nor
// written again: HiveError says why.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "model/Error.h"
#include "store/RegistryBackend.h"

namespace quorvane {

// A hive that cannot be opened, read as a SYSTEM hive, or written.
class HiveError : public Error {
public:
    using Error::Error;
};

class HiveRegistry : public RegistryBackend {
public:
    // Told, once each, what is read around: a value whose name is not valid
    // UTF-16 (passed over, the other values of its key read as they are).
    using NoteSink = std::function<void(const std::string&)>;

    // Reads the whole hive into memory. Raises HiveError when the file cannot
    // be read, is no hive, or has no \Select\Current naming an existing
    // control set.
    static HiveRegistry Open(const std::filesystem::path& file, bool writable, NoteSink note = {});

    HiveRegistry(HiveRegistry&&) noexcept;
    HiveRegistry& operator=(HiveRegistry&&) noexcept;
    ~HiveRegistry() override;

    RegistryResult<std::unique_ptr<RegistryKey>> OpenKey(std::string_view path, std::uint32_t access) override;

    // "ControlSet001" etc.: what CurrentControlSet stands for in this hive.
    const std::string& CurrentControlSet() const;
    // True once a value was set or deleted since opening.
    bool Changed() const;
    // True when the hive's two sequence numbers differ: Windows did not end
    // its last write of the hive (it was not shut down cleanly, or its logs
    // were not replayed). Reading is fine; a write would lose those changes.
    bool NeedsRecovery() const;
    // Why the file holds less than its header gives ("" when it is whole):
    // a hive cut short is read as far as it goes, but a hive written from it
    // would not open again.
    const std::string& CutShort() const;

    // Writes the hive with its changes to `file` (which must not be the file
    // that was opened), flushes it to the disk and checks that it opens again
    // as a hive with the same control set. Raises HiveError and removes the
    // partial file on any failure.
    void WriteTo(const std::filesystem::path& file) const;

    struct State;

private:
    explicit HiveRegistry(std::shared_ptr<State> state);
    // Puts the large values of the keys written back into the big-data form
    // in the hive file hivex wrote (open as `fd`). Raises FileError.
    void PutBackBigData(int fd, const std::filesystem::path& file) const;
    std::shared_ptr<State> state_;
};

}  // namespace quorvane
