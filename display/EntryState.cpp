/*
 * Puts the stored resolutions in class order and tells for each whether the driver offers it, may
 * offer it after a restart, or does not. StateOf decides from the offered modes first and only
 * then from the times; StatesOf and AdviceBeforeTrial build on it.
 */
#include "display/EntryState.h"

#include <utility>

namespace quorvane {

std::vector<StoredEntry> StoredEntriesOf(const AspectLists& lists) {
    std::vector<StoredEntry> entries;
    for (AspectClass aspect : kAspectClasses) {
        for (const std::string& mode : lists.ListOf(aspect).Entries()) entries.push_back({mode, aspect});
    }
    return entries;
}

std::vector<std::string> StoredTextsOf(const AspectLists& lists) {
    std::vector<std::string> texts;
    // The temporary list lives until the loop ends, so its texts can be moved out instead of
    // copied.
    for (StoredEntry& entry : StoredEntriesOf(lists)) texts.push_back(std::move(entry.mode));
    return texts;
}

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
    // A key written at 200 with a driver start at 100 gives NotOfferedYet. Equal times, or an
    // unknown write time, give NotOffered, since nothing then shows that a restart would help.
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

TrialAdvice AdviceBeforeTrial(const std::vector<DisplayMode>& offered, std::string_view entry, const DriverTimes& times,
                              const std::function<bool()>& isStored) {
    if (const std::optional<DisplayMode> mode = DisplayModeOf(entry); mode && FindOffered(offered, *mode)) {
        return TrialAdvice::Go;
    }
    // Asked before the times are looked at, because restarting cannot bring an entry the adapter
    // does not store. An empty function skips the question.
    if (isStored && !isStored()) return TrialAdvice::AddFirst;
    if (StateOf(offered, entry, times) == EntryState::NotOfferedYet) return TrialAdvice::RestartFirst;
    return TrialAdvice::SeeOffered;
}

}  // namespace quorvane
