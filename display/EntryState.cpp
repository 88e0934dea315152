#include "display/EntryState.h"

namespace quorvane {

std::string_view EntryStateText(EntryState state) {
    switch (state) {
    case EntryState::Offered: return "offered";
    case EntryState::NotOfferedYet: return "not offered yet: restart the driver";
    case EntryState::NotOffered: break;
    }
    return "not offered by the driver";
}

std::uint64_t DriverStart(const DriverTimes& times) { return times.deviceStarted.value_or(times.systemStarted); }

EntryState StateOf(const std::vector<DisplayMode>& offered, std::string_view entry, const DriverTimes& times) {
    const std::optional<DisplayMode> mode = DisplayModeOf(entry);
    if (!mode) return EntryState::NotOffered;
    if (FindOffered(offered, *mode)) return EntryState::Offered;
    if (times.keyWritten && *times.keyWritten > DriverStart(times)) return EntryState::NotOfferedYet;
    return EntryState::NotOffered;
}

std::vector<EntryReport> StatesOf(const std::vector<DisplayMode>& offered, const std::vector<std::string>& entries,
                                  const DriverTimes& times) {
    std::vector<EntryReport> reports;
    reports.reserve(entries.size());
    for (const std::string& entry : entries) reports.push_back({entry, StateOf(offered, entry, times)});
    return reports;
}

}  // namespace quorvane
