/*
 * Keeps copies of adapters' runs in the registry, reads them back with the reason a copy is
 * refused, and writes a lost run back to its adapter. SaveKeeper::Keep gathers identity, run and
 * driver stamp, drops sets that now belong to the same adapter under another name, and hands the
 * result to WriteKeptSet. SurveyKeptSets goes the other way: it matches what ReadKeptSets gives to
 * the present adapters and compares each copy with the live run, and its reports feed
 * MissingNotice, MarkNoticeAsked and RestoreMissingSet. Reading and writing share kTextFields, so
 * both handle the same texts.
 */
#include "store/KeptStore.h"

#include <chrono>
#include <cstdio>

#include "model/ClassLists.h"
#include "store/CustomModes.h"
#include "store/ModeRun.h"
#include "store/DeviceList.h"
#include "store/EditSession.h"
#include "store/RunExport.h"

namespace quorvane {
namespace {

constexpr std::string_view kInstanceId = "InstanceId";
constexpr std::string_view kHardwareId = "HardwareId";
constexpr std::string_view kLocationPath = "LocationPath";
constexpr std::string_view kAdapterKey = "AdapterKey";
constexpr std::string_view kKept = "Kept";
constexpr std::string_view kExport = "Export";
// Not in kTextFields, so WriteKeptSet leaves it alone and an older note can outlive a save over
// the same key. The note begins with the set's keptAt, so it no longer matches once the set is
// kept at another time.
constexpr std::string_view kAsked = "Asked";

// Each row sets exactly one of the three member pointers, and FieldOf picks the part of the set by
// it; a row with none would make FieldOf follow a null pointer. The driver rows carry the names
// the adapter key itself uses, so ReadDriverStamp can read the live driver with them.
struct TextField {
    std::string_view name;
    std::string KeptSet::*text = nullptr;
    std::string AdapterIdentity::*identity = nullptr;
    std::string DriverStamp::*driver = nullptr;
};

// Every text a kept set's key holds, by the part of the set it fills.
const TextField kTextFields[] = {
    {kInstanceId, nullptr, &AdapterIdentity::instanceId, nullptr},
    {kHardwareId, nullptr, &AdapterIdentity::hardwareId, nullptr},
    {kLocationPath, nullptr, &AdapterIdentity::locationPath, nullptr},
    {kAdapterKey, nullptr, &AdapterIdentity::deviceKey, nullptr},
    {"DriverDesc", nullptr, nullptr, &DriverStamp::description},
    {"DriverVersion", nullptr, nullptr, &DriverStamp::version},
    {"DriverDate", nullptr, nullptr, &DriverStamp::date},
    {"InfPath", nullptr, nullptr, &DriverStamp::infPath},
    {"MatchingDeviceId", nullptr, nullptr, &DriverStamp::matchingDeviceId},
    {kKept, &KeptSet::keptAt, nullptr, nullptr},
};

std::string& FieldOf(KeptSet& set, const TextField& field) {
    if (field.identity != nullptr) return set.adapter.*field.identity;
    if (field.driver != nullptr) return set.driver.*field.driver;
    return set.*field.text;
}

std::string KeyOf(std::string_view name) { return std::string(kKeptSetsKey) + "\\" + std::string(name); }

// Why the key `path` may not be trusted, or "".
std::string TrustFault(RegistryBackend& backend, const std::string& path) {
    // A failure to open or query counts as a fault too: a key whose writers cannot be told is
    // refused like one that others may change.
    RegistryResult<std::unique_ptr<RegistryKey>> key = backend.OpenKey(path, ReadAccess);
    if (!key) return "its key cannot be opened (error " + std::to_string(key.Code()) + ")";
    const RegistryResult<KeyWriters> writers = (*key)->Writers();
    if (!writers) return "who may change its key cannot be read (error " + std::to_string(writers.Code()) + ")";
    return WritersFault(*writers);
}

// The closing zero counts in the size: "0000" gives the five bytes 30 30 30 30 00, and an empty
// text still gives one byte.
NamedValue TextValue(std::string_view name, const std::string& text) {
    NamedValue value{std::string(name), win32::kRegSz, {text.begin(), text.end()}};
    value.bytes.push_back(0);
    return value;
}

// Reads on after a trust fault, so that a refused entry still carries the identity by which its
// callers match sets to adapters. The first reason found stands; later ones do not replace it.
KeptEntry ReadOne(RegistryBackend& backend, const std::string& name) {
    KeptEntry entry;
    entry.set.name = name;
    const std::string path = KeyOf(name);
    entry.refusal = TrustFault(backend, path);
    RegistryAccess registry(backend, ReadAccess);
    if (!registry.OpenRegistryKey(path)) {
        if (entry.refusal.empty()) entry.refusal = "its key cannot be opened";
        return entry;
    }
    try {
        for (const TextField& field : kTextFields)
            FieldOf(entry.set, field) = registry.ReadRegistryString(field.name).value_or("");
        entry.asked = registry.ReadRegistryString(kAsked).value_or("");
        const std::optional<NamedValue> file = registry.ReadRegistryValue(kExport);
        if (!file) throw RunFileError("it holds no copy of the values");
        // A view into `file`, not a copy, so `file` must outlive the import.
        const std::string_view bytes(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size());
        const ImportedRun imported = ImportRun(bytes, "the kept copy");
        if (!imported.verified || !imported.exact) throw RunFileError("the kept copy has no completeness line");
        // Set last, so a copy that fails the checks above leaves the values empty.
        entry.set.values = imported.values;
    } catch (const Error& error) {
        // The fault stays with this entry, and ReadKeptSets goes on to the next set.
        if (entry.refusal.empty()) entry.refusal = error.what();
    }
    return entry;
}

}  // namespace

// A backslash would split the name into nested keys when KeyOf joins it to the path.
// "PCI\VEN_1234&DEV_5678\4&1a2b" becomes "PCI#VEN_1234&DEV_5678#4&1a2b".
std::string KeptSetName(const AdapterIdentity& adapter) {
    std::string name = adapter.instanceId;
    for (char& c : name) {
        if (c == '\\') c = '#';
    }
    return name;
}

std::vector<KeptEntry> ReadKeptSets(RegistryBackend& backend) {
    RegistryAccess registry(backend, ReadAccess);
    // Asked first, so that having no kept sets yet gives an empty list, while a failure to list a
    // key that is there raises.
    if (!registry.RegistryKeyExists(kKeptSetsKey)) return {};
    const std::optional<std::vector<std::string>> names = registry.RegistrySubkeyNames(kKeptSetsKey);
    if (!names)
        throw RegistryError("Failed to list the kept sets in '" + std::string(kKeptSetsKey) + "'", 0, kKeptSetsKey);
    std::vector<KeptEntry> sets;
    for (const std::string& name : *names) sets.push_back(ReadOne(backend, name));
    return sets;
}

void WriteKeptSet(RegistryBackend& backend, const KeptSet& set) {
    const std::string path = KeyOf(set.name);
    // A key that others may change would leave the new values open to them as well, so it goes
    // with all below it before CreateKey makes it anew. A key without fault stays, and its values
    // are written over.
    if (RegistryAccess(backend, ReadAccess).RegistryKeyExists(path) && !TrustFault(backend, path).empty()) {
        if (const RegistryResult<> gone = backend.DeleteKeyTree(path); !gone) throw RegistryRefusal(gone.Code(), path);
    }
    RegistryResult<std::unique_ptr<RegistryKey>> key =
        backend.CreateKey(path, FullAccess, KeyProtection::AdministratorsOnly);
    if (!key) {
        throw RegistryError("Failed to create the key '" + path + "' (error " + std::to_string(key.Code()) + ")",
                            key.Code(), path);
    }
    KeptSet copy = set;
    std::vector<NamedValue> values;
    for (const TextField& field : kTextFields) values.push_back(TextValue(field.name, FieldOf(copy, field)));
    const std::string file = ExportRun(set.adapter.deviceKey, ExportReplacement(set.values));
    // The run follows the texts, so in a newly made key an earlier write that fails leaves no
    // Export value, and ReadOne refuses the set.
    values.push_back(NamedValue{std::string(kExport), win32::kRegBinary, {file.begin(), file.end()}});
    for (const NamedValue& value : values) {
        const RegistryResult<> written = (*key)->SetValue(value.name, value.type, value.bytes);
        if (!written) throw RegistryError("Failed to set data for '" + value.name + "'", written.Code(), value.name);
    }
}

bool ForgetKeptSet(RegistryBackend& backend, std::string_view name) {
    const std::string path = KeyOf(name);
    const RegistryResult<> gone = backend.DeleteKeyTree(path);
    if (gone) return true;
    // Only a key that is not there counts as nothing to forget; other codes raise, so a refusal
    // cannot pass for a deletion.
    if (gone.Code() == win32::kFileNotFound) return false;
    throw RegistryError("Failed to delete the key '" + path + "' (error " + std::to_string(gone.Code()) + ")",
                        gone.Code(), path);
}

// Uses a whole KeptSet because FieldOf works on one; only the driver rows are read, and only that
// part is returned.
DriverStamp ReadDriverStamp(RegistryAccess& registry) {
    KeptSet set;
    for (const TextField& field : kTextFields) {
        if (field.driver != nullptr) FieldOf(set, field) = registry.ReadRegistryString(field.name).value_or("");
    }
    return set.driver;
}

std::vector<NamedValue> ReadRunAsExported(RegistryBackend& backend, std::string_view deviceKey) {
    const std::string key(deviceKey);
    return ReadRunForExport(backend, key, "adapter " + key).written;
}

// Counts list entries, not records: a resolution stored twice in one class counts once, and one
// tagged for two classes counts in both.
std::size_t ResolutionCount(const std::vector<NamedValue>& values) {
    AspectLists lists;
    try {
        LoadRunValues(values, lists);
    } catch (const Error&) {
        // What was read before the fault counts.
    }
    std::size_t count = 0;
    for (AspectClass aspect : kAspectClasses) count += lists.ListOf(aspect).Entries().size();
    return count;
}

std::string UtcNow() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    // The time since midnight is what remains after the day is taken off: 03:57:54 is 14274
    // seconds, split again into 3 hours, 57 minutes and 54 seconds. With a four-digit year the
    // text has 20 characters, well within the buffer.
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss<seconds> time(now - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

KeptSet SaveKeeper::Keep(RegistryBackend& backend, const std::string& deviceKey) const {
    const std::vector<AdapterIdentity> present = Present();
    const AdapterIdentity* adapter = nullptr;
    for (const AdapterIdentity& candidate : present) {
        // Points into `present`, which must stay unchanged for as long as `adapter` is used.
        if (candidate.deviceKey == deviceKey) adapter = &candidate;
    }
    // An empty instance ID would leave the set without a key name of its own, so it is refused
    // like an absent device.
    if (adapter == nullptr || adapter->instanceId.empty()) {
        throw Error("the device of adapter " + deviceKey +
                    " is not among the present display devices, so the copy could not name it; no copy was kept");
    }
    KeptSet set;
    set.name = KeptSetName(*adapter);
    set.adapter = *adapter;
    set.values = ReadRunAsExported(backend, deviceKey);
    {
        RegistryAccess registry(backend, ReadAccess);
        // If the key does not open here, the stamp stays empty and the run is still kept.
        if (registry.OpenRegistryKey(AdapterKeyPath(deviceKey))) set.driver = ReadDriverStamp(registry);
    }
    set.keptAt = now_();
    // A set kept under another name that belongs to this adapter now (it
    // came back as a new device instance) is replaced by this one.
    const std::vector<KeptEntry> entries = ReadKeptSets(backend);
    std::vector<AdapterIdentity> kept;
    for (const KeptEntry& entry : entries) kept.push_back(entry.set.adapter);
    // Every set is matched at once, because a twin adapter's claim to its own set must be seen;
    // otherwise that set could be taken for this adapter's and deleted below.
    const std::vector<std::optional<AdapterIdentity>> owners = FindKeptAdapters(kept, present);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The set already under this name is spared, since WriteKeptSet deals with its key.
        if (entries[i].set.name != set.name && owners[i] && *owners[i] == *adapter)
            ForgetKeptSet(backend, entries[i].set.name);
    }
    WriteKeptSet(backend, set);
    return set;
}

std::string MissingNotice(const KeptReport& report) {
    const KeptSet& set = report.entry.set;
    const std::size_t count = ResolutionCount(set.values);
    // The live driver's description comes first, then the kept one; with neither, the text below
    // falls back on the kept key, as in "adapter 0000".
    const std::string& name =
        report.driverNow.description.empty() ? set.driver.description : report.driverNow.description;
    const std::string change = DriverChangeText(set.driver, report.driverNow);
    return "The " + std::to_string(count) + (count == 1 ? " resolution" : " resolutions") + " you saved for " +
           (name.empty() ? "adapter " + set.adapter.deviceKey : name) + " on " + KeptDateText(set.keptAt) + " " +
           (count == 1 ? "is" : "are") + " no longer in its driver's settings" + (change.empty() ? "" : "; " + change) +
           ".";
}

// A new save changes the first part and a driver update the others, so either gives a token that
// differs from the one stored under Asked.
std::string NoticeToken(const KeptReport& report) {
    return report.entry.set.keptAt + "|" + report.driverNow.version + "|" + report.driverNow.date + "|" +
           report.driverNow.infPath;
}

void MarkNoticeAsked(RegistryBackend& backend, const KeptReport& report) {
    RegistryAccess registry(backend, FullAccess);
    // Without the set's key there is nothing to mark, and no error is raised.
    if (!registry.OpenRegistryKey(KeyOf(report.entry.set.name))) return;
    registry.WriteRegistryValue(TextValue(kAsked, NoticeToken(report)));
}

std::string RestoreMissingSet(RegistryBackend& backend, const KeptReport& report, const SaveKeeper* keeper) {
    if (!report.adapter) throw Error("the adapter of the kept resolutions was not found");
    const std::string& deviceKey = report.adapter->deviceKey;
    EditSession session(backend, deviceKey, EditSession::Access::Write);
    if (session.WriteRefusal()) throw *session.WriteRefusal();
    if (session.ReadError()) throw *session.ReadError();
    // The report may be out of date, so the adapter is looked at again before anything is written.
    // The second reading also finds values past a gap, such as a lone value 5.
    if (!session.Run().empty() || !ReadRunAsExported(backend, deviceKey).empty()) {
        throw Error("adapter " + deviceKey +
                    " holds custom resolutions again since it was looked at; nothing was restored");
    }
    // Nothing of the run is there: the kept values are written, and a write
    // that fails takes back those written before it.
    SavePlan plan;
    plan.replacement.written = report.entry.set.values;
    // Must precede Apply, since the copy follows the save that Apply makes. A copy that fails is
    // returned as text and not raised, because the restored values stand without it.
    session.KeepAfterSave(keeper);
    session.Apply(plan);
    return session.KeepFault();
}

std::vector<KeptReport> SurveyKeptSets(RegistryBackend& backend, const std::vector<AdapterIdentity>& present) {
    std::vector<KeptEntry> entries = ReadKeptSets(backend);
    std::vector<AdapterIdentity> kept;
    for (const KeptEntry& entry : entries) kept.push_back(entry.set.adapter);
    // Identities are copied out first because matching needs them all, while the loop moves the
    // entries away one by one. Entry i and found[i] belong together.
    const std::vector<std::optional<AdapterIdentity>> found = FindKeptAdapters(kept, present);
    std::vector<KeptReport> reports;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        KeptReport report;
        report.adapter = found[i];
        report.entry = std::move(entries[i]);
        // Without an adapter the report keeps its starting state, AdapterNotFound.
        if (report.adapter) {
            try {
                const std::vector<NamedValue> now = ReadRunAsExported(backend, report.adapter->deviceKey);
                RegistryAccess registry(backend, ReadAccess);
                if (registry.OpenRegistryKey(AdapterKeyPath(report.adapter->deviceKey))) {
                    report.driverNow = ReadDriverStamp(registry);
                }
                // Set only after both readings, so a failure between them cannot leave the report
                // saying the values are in place.
                report.state = StateOf(report.entry.set.values, now);
                report.driverChanged = DriverChanged(report.entry.set.driver, report.driverNow);
            } catch (const RegistryError& error) {
                // Changed, not Missing: a run that could not be read must not pass for one the
                // driver lost. The survey goes on with the next set.
                report.state = KeptState::Changed;
                report.fault = error.what();
            }
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

}  // namespace quorvane
