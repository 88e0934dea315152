#pragma once
// The stored resolutions as the display functions set them beside what the
// driver offers: the entries in class order, whether the driver offers each
// one, when one it does not offer may still come after a restart of the
// driver, and what to advise before a trial switch to one it does not offer.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/DisplayMode.h"
#include "model/ClassLists.h"

namespace quorvane {

struct StoredEntry {
    std::string mode;    // a ModeText
    AspectClass aspect;  // the list that holds it
};

// The entries of the five lists in class order, each list's in its own
// order: the order in which a save writes them.
std::vector<StoredEntry> StoredEntriesOf(const AspectLists& lists);
// Their texts alone, in the same order.
std::vector<std::string> StoredTextsOf(const AspectLists& lists);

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

// Before a trial switch to an entry (a well-formed ModeText): go ahead when
// the driver offers it now, else what to advise.
enum class TrialAdvice {
    Go,            // offered now
    AddFirst,      // not among the adapter's stored resolutions: add it, then restart the driver
    RestartFirst,  // not offered yet (EntryState::NotOfferedYet): restart the driver first
    SeeOffered,    // not offered by the driver: see what it offers
};

// `isStored` says whether the entry is among the adapter's stored
// resolutions; it is asked only when the driver does not offer the entry.
// Without it the entry counts as stored (the window's lists, which a save
// stores).
TrialAdvice AdviceBeforeTrial(const std::vector<DisplayMode>& offered, std::string_view entry, const DriverTimes& times,
                              const std::function<bool()>& isStored = {});

}  // namespace quorvane
