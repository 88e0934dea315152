#pragma once
// Where kept sets live: one key per adapter below
// HKEY_LOCAL_MACHINE\SOFTWARE\Quorvane\Kept resolutions, in the 64-bit view
// of the registry (the 32-bit and 64-bit programs share it), owned by
// Administrators and changed only by them and SYSTEM. Each key holds the
// adapter's identity and driver as texts (InstanceId, HardwareId,
// LocationPath, AdapterKey, DriverDesc, DriverVersion, DriverDate, InfPath,
// MatchingDeviceId, Kept) and the run itself as an export file holds it
// (Export, REG_BINARY: the bytes of the .reg file an export writes, with its
// completeness line), so that a kept set is checked as an import checks a
// file before it is applied.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/KeptSet.h"
#include "store/RegistryAccess.h"
#include "store/RegistryBackend.h"

namespace quorvane {

// Below HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kKeptSetsKey = "SOFTWARE\\Quorvane\\Kept resolutions";

// The key name of the kept set of an adapter: its instance ID, with "#" for
// each backslash.
std::string KeptSetName(const AdapterIdentity& adapter);

// A kept set as read back, and why it must never be applied ("" when it may):
// a key that others than Administrators and SYSTEM may change, or a run that
// fails the checks an import makes.
struct KeptEntry {
    KeptSet set;
    std::string refusal;
    std::string asked;  // the NoticeToken the window last asked about
    bool Trusted() const { return refusal.empty(); }
};

// Every kept set, in the order their keys are listed; none when the key of
// kept sets is not there. Raises RegistryError when the keys cannot be listed.
std::vector<KeptEntry> ReadKeptSets(RegistryBackend& backend);

// Writes the set into its key (KeptSetName), made with its parents where
// missing (KeyProtection::AdministratorsOnly); a key that others may change
// is deleted and made anew. Raises RegistryError.
void WriteKeptSet(RegistryBackend& backend, const KeptSet& set);

// Deletes the kept set `name`; false when there is none. Raises RegistryError
// when the registry refuses.
bool ForgetKeptSet(RegistryBackend& backend, std::string_view name);

// The driver's values in the open adapter key (absent ones empty).
DriverStamp ReadDriverStamp(RegistryAccess& registry);

// Every value of the adapter's run, gaps and all, as an export holds them.
// Raises RegistryError when the key does not open or a value cannot be read.
std::vector<NamedValue> ReadRunAsExported(RegistryBackend& backend, std::string_view deviceKey);

// The number of resolutions a run holds, as loading reads them.
std::size_t ResolutionCount(const std::vector<NamedValue>& values);

// "2026-12-18T03:57:54Z", now.
std::string UtcNow();

// The present display adapters, with who each is (display/ finds them
// through SetupAPI; tests stand in their own).
using PresentAdapters = std::function<std::vector<AdapterIdentity>()>;

// Takes a copy of an adapter's run as it stands and keeps it as the set of
// that adapter, replacing the one it had and any other kept set that belongs
// to it now. Given to the edit session, it keeps a copy after each save.
class SaveKeeper {
public:
    explicit SaveKeeper(PresentAdapters present, std::function<std::string()> now = UtcNow)
        : present_(std::move(present)), now_(std::move(now)) {}
    // Raises Error when the adapter's device is not among the present ones
    // (its identity cannot be told), or RegistryError.
    KeptSet Keep(RegistryBackend& backend, const std::string& deviceKey) const;
    std::vector<AdapterIdentity> Present() const { return present_ ? present_() : std::vector<AdapterIdentity>{}; }

private:
    PresentAdapters present_;
    std::function<std::string()> now_;
};

// A kept set against the adapter it belongs to now.
struct KeptReport {
    KeptEntry entry;
    std::optional<AdapterIdentity> adapter;  // none: not found
    KeptState state = KeptState::AdapterNotFound;
    DriverStamp driverNow;
    bool driverChanged = false;
    std::string fault;  // the adapter's run or driver could not be read (state: changed)
};

// What the window tells of a missing set: "The 7 resolutions you saved for
// Contoso Graphics on 18 Dec 2026 are no longer in its driver's settings; the
// driver changed from 31.0.1 to 32.0.2."
std::string MissingNotice(const KeptReport& report);

// What the window asks about once: the set as kept and the driver now.
std::string NoticeToken(const KeptReport& report);
// Notes that the window asked about the report's set as it stands.
void MarkNoticeAsked(RegistryBackend& backend, const KeptReport& report);

// Puts a missing set back through the edit session, with the keeper's copy
// after it (the caller holds the save lock). Raises Error when the adapter
// holds values of the run again (nothing is then written), RegistryError
// when the registry refuses (what was written is put back).
// Gives why the copy after it could not be kept ("" when it was).
std::string RestoreMissingSet(RegistryBackend& backend, const KeptReport& report, const SaveKeeper* keeper);

// Every kept set with its state. Raises RegistryError when the kept sets
// cannot be listed.
std::vector<KeptReport> SurveyKeptSets(RegistryBackend& backend, const std::vector<AdapterIdentity>& present);

}  // namespace quorvane
