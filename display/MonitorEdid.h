#pragma once
// The monitor on each output of an adapter and the EDID Windows keeps for
// it: the rules that need no system call. Windows lists a monitor's
// interface path with EnumDisplayDevices and the same interface among the
// monitor interfaces of SetupAPI, in another letter case; the EDID it read
// sits in the monitor's "Device Parameters" key as the value EDID, and the
// numbered 128-byte blocks of its subkey EDID_OVERRIDE replace the blocks
// read, as Windows itself uses them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The monitor on one output, as the system reports it.
struct MonitorDevice {
    std::string output;                             // "\\.\DISPLAY1"
    std::string name;                               // "\\.\DISPLAY1\Monitor0"
    std::string description;                        // Windows' name for it, "Generic PnP Monitor"
    std::string interfacePath;                      // "\\?\DISPLAY#EXM1234#5&1a2b3c&0&UID4352#{e6f07b5f-...}"
    std::optional<std::vector<std::uint8_t>> edid;  // absent when Windows keeps none
    bool badEdid = false;                           // Windows marked what it read as BAD_EDID
    bool overridden = false;                        // blocks of EDID_OVERRIDE replaced blocks read
    std::vector<std::string> notes;                 // override blocks that were skipped, in plain words
};

// Interface paths name the same interface: equal ignoring letter case.
bool SameInterfacePath(std::string_view a, std::string_view b);

// The position of `wanted` among `paths`, or nullopt.
std::optional<std::size_t> FindInterfacePath(const std::vector<std::string>& paths, std::string_view wanted);

inline constexpr std::size_t kEdidBlockSize = 128;

// One value of EDID_OVERRIDE: its name (the block number, "0", "1", ...) and bytes.
struct OverrideBlock {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct MergedEdid {
    std::vector<std::uint8_t> bytes;  // empty when neither read nor overridden
    bool overridden = false;
    std::vector<std::string> notes;
};

// The EDID as Windows uses it: each override block replaces the block of its
// number, or follows the last block (a block further on, with a gap before
// it, is skipped). Values that are no block number (0 to 254) or not 128
// bytes are skipped with a note. When blocks were replaced, the EDID then
// holds as many extension blocks as its (possibly replaced) first block
// counts, where that many are there.
MergedEdid MergeEdidOverride(std::vector<std::uint8_t> read, const std::vector<OverrideBlock>& overrides);

}  // namespace quorvane
