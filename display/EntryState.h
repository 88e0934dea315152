#pragma once
// Whether the driver offers a stored resolution, and when one it does not
// offer may still come after a restart of the driver.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/DisplayMode.h"

namespace quorvane {

enum class EntryState {
    Offered,        // a mode of the same size within ±1 Hz is offered now
    NotOfferedYet,  // the adapter's key changed after the driver last started
    NotOffered,     // the driver has read the key and still does not offer it
};

// "offered", "not offered yet: restart the driver", "not offered by the driver".
std::string_view EntryStateText(EntryState state);

// Points in time as FILETIME counts: 100-nanosecond steps since 1601-01-01 UTC.
struct DriverTimes {
    std::optional<std::uint64_t> keyWritten;     // last write of the adapter's registry key
    std::optional<std::uint64_t> deviceStarted;  // last start of the device, where Windows records it
    std::uint64_t systemStarted = 0;             // start of Windows
};

// The time the driver last read its values: the device's last start, or
// the system's start where the device's is not known.
std::uint64_t DriverStart(const DriverTimes& times);

// The state of one stored entry (a ModeText). An entry that is no
// well-formed resolution is never offered.
EntryState StateOf(const std::vector<DisplayMode>& offered, std::string_view entry, const DriverTimes& times);

struct EntryReport {
    std::string entry;
    EntryState state;
};

// The state of every entry, in the order given.
std::vector<EntryReport> StatesOf(const std::vector<DisplayMode>& offered, const std::vector<std::string>& entries,
                                  const DriverTimes& times);

}  // namespace quorvane
