/*
 * Finds which of the adapters now present each kept set belongs to, and puts into words how kept
 * values, drivers, dates and key permissions compare with what is found now. FindKeptAdapters
 * matches in two passes, sure matches first and hardware ID alone after, and gives no adapter
 * where the choice is ambiguous. The other functions stand alone and hold no state; those that
 * return a fault or a change return empty text when there is none.
 */
#include "store/KeptSet.h"

#include <algorithm>
#include <array>

#include "model/TextCase.h"

namespace quorvane {

bool DriverChanged(const DriverStamp& kept, const DriverStamp& now) {
    return kept.version != now.version || kept.date != now.date || !EqualIgnoringCase(kept.infPath, now.infPath);
}

namespace {

// An empty ID matches nothing, not even another empty one, so two adapters that both lack an ID
// are not taken for the same.
bool Same(const std::string& a, const std::string& b) { return !a.empty() && EqualIgnoringCase(a, b); }

// By instance ID, else by hardware ID and location path.
const AdapterIdentity* FoundSurely(const AdapterIdentity& kept, const std::vector<AdapterIdentity>& present) {
    // All adapters are tried by instance ID before any is tried by the weaker pair, so an exact
    // match later in the list wins over a location match earlier.
    for (const AdapterIdentity& adapter : present) {
        if (Same(kept.instanceId, adapter.instanceId)) return &adapter;
    }
    if (kept.locationPath.empty()) return nullptr;
    for (const AdapterIdentity& adapter : present) {
        if (Same(kept.hardwareId, adapter.hardwareId) && Same(kept.locationPath, adapter.locationPath)) return &adapter;
    }
    return nullptr;
}

// The one adapter with the hardware ID, of those not `taken`.
const AdapterIdentity* FoundByHardware(const AdapterIdentity& kept, const std::vector<AdapterIdentity>& present,
                                       const std::vector<const AdapterIdentity*>& taken) {
    const AdapterIdentity* only = nullptr;
    for (const AdapterIdentity& adapter : present) {
        if (!Same(kept.hardwareId, adapter.hardwareId)) continue;
        // Compared by address: `taken` must point into this same `present` vector.
        if (std::find(taken.begin(), taken.end(), &adapter) != taken.end()) continue;
        // A second free candidate makes the match a guess, so none is returned.
        if (only != nullptr) return nullptr;
        only = &adapter;
    }
    return only;
}

}  // namespace

std::optional<AdapterIdentity> FindKeptAdapter(const AdapterIdentity& kept,
                                               const std::vector<AdapterIdentity>& present) {
    return FindKeptAdapters({kept}, present).front();
}

std::vector<std::optional<AdapterIdentity>> FindKeptAdapters(const std::vector<AdapterIdentity>& kept,
                                                             const std::vector<AdapterIdentity>& present) {
    // Sure matches are settled for all sets first, so the order of `kept` does not matter. With
    // two like cards present, if set 1 surely owns the first, set 2 sees only the second as free
    // and gets it.
    std::vector<const AdapterIdentity*> sure;
    for (const AdapterIdentity& set : kept) sure.push_back(FoundSurely(set, present));
    std::vector<const AdapterIdentity*> adapters;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        std::vector<const AdapterIdentity*> taken;
        for (std::size_t j = 0; j < kept.size(); ++j) {
            if (j != i && sure[j] != nullptr) taken.push_back(sure[j]);
        }
        adapters.push_back(sure[i] != nullptr ? sure[i] : FoundByHardware(kept[i], present, taken));
    }
    std::vector<std::optional<AdapterIdentity>> found;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Two sets found by the hardware ID alone on one adapter: which is
        // its own cannot be told.
        bool shared = false;
        // Only sets without a sure match are compared with one another. Two that found nothing
        // also count as shared, which changes nothing, as both give nullopt anyway.
        for (std::size_t j = 0; j < kept.size() && sure[i] == nullptr; ++j) {
            shared = shared || (j != i && sure[j] == nullptr && adapters[j] == adapters[i]);
        }
        found.push_back(adapters[i] != nullptr && !shared ? std::optional(*adapters[i]) : std::nullopt);
    }
    return found;
}

KeptState StateOf(const std::vector<NamedValue>& kept, const std::vector<NamedValue>& now) {
    // Tested before the empty case, so a kept set with no values is in place when there are none
    // now. The order of the values counts too.
    if (now == kept) return KeptState::InPlace;
    if (now.empty()) return KeptState::Missing;
    return KeptState::Changed;
}

std::string_view StateText(KeptState state) {
    switch (state) {
    case KeptState::InPlace: return "in place";
    case KeptState::Missing: return "missing";
    case KeptState::Changed: return "changed";
    case KeptState::AdapterNotFound: return "adapter not found";
    }
    return "";
}

std::string WritersFault(const KeyWriters& writers) {
    const auto trusted = [](const std::string& sid) { return sid == kSidSystem || sid == kSidAdministrators; };
    // The owner is looked at first, since on Windows an owner can rewrite the key's permissions
    // whoever is listed as a writer. An unknown (empty) owner is a fault as well.
    if (!trusted(writers.owner)) {
        return "its key is owned by " + (writers.owner.empty() ? std::string("no one known") : writers.owner) +
               ", not by Administrators or SYSTEM";
    }
    for (const std::string& sid : writers.writers) {
        if (!trusted(sid)) return "its key may be changed by " + sid + ", not only by Administrators and SYSTEM";
    }
    return {};
}

std::string DriverChangeText(const DriverStamp& kept, const DriverStamp& now) {
    // One difference is told, in the order version, date, INF path. Past this test something
    // differs, so the last return needs no check of its own.
    if (!DriverChanged(kept, now)) return {};
    if (kept.version != now.version) return "the driver changed from " + kept.version + " to " + now.version;
    if (kept.date != now.date) return "the driver changed from the one of " + kept.date + " to the one of " + now.date;
    return "the driver changed from " + kept.infPath + " to " + now.infPath;
}

std::string KeptDateText(std::string_view keptAt) {
    constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Gives -1 for a character that is not a digit or for text that is too short.
    const auto digits = [&](std::size_t at, std::size_t count) {
        if (at + count > keptAt.size()) return -1;
        int number = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (keptAt[i] < '0' || keptAt[i] > '9') return -1;
            number = number * 10 + (keptAt[i] - '0');
        }
        return number;
    };
    const int year = digits(0, 4);
    const int month = digits(5, 2);
    const int day = digits(8, 2);
    // The tests run left to right: a valid day proves there are at least 10 characters, so the
    // dashes can be indexed. "2024-03-07T10:00" gives "7 Mar 2024"; "2024-13-01" comes back
    // unchanged.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || keptAt[4] != '-' || keptAt[7] != '-') {
        return std::string(keptAt);
    }
    return std::to_string(day) + " " + std::string(kMonths[static_cast<std::size_t>(month - 1)]) + " " +
           std::to_string(year);
}

}  // namespace quorvane
