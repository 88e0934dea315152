#include "cli/CommandsEdit.h"

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>

#include "cli/CliError.h"
#include "cli/Json.h"
#include "cli/ModeRun.h"

namespace quorvane::cli {
namespace {

const std::string kRestartNote = "The display driver reads the change when Windows next starts.";

// Why the adapter's key does not open for saving.
std::string WriteRefusal(const RegistrySource& source, const DeviceEntry& device, const RegistryError& refusal) {
    if (refusal.Code() == win32::kAccessDenied) {
        return source.Live() ? ElevationHint() : source.Describe() + " cannot be written (opened read-only)";
    }
    return "the key of " + Named(device) + " cannot be opened for writing (error " + std::to_string(refusal.Code()) + ")";
}

void CheckSaveSize(const DeviceEntry& device, const SavePlan& plan) {
    if (!plan.TooManyValues()) return;
    const std::size_t entries = plan.entries;
    throw CliError(kExitUsage, Named(device) + ": " + std::to_string(entries) + " resolutions would take " +
                                   std::to_string(entries / kRecordsPerBlock + 1) + " values; a save writes at most " +
                                   std::to_string(kMostSavedValues) + " values, which hold " +
                                   std::to_string(kMostSavedEntries) +
                                   " resolutions (the last value is never full). Nothing was written");
}

// "DALNonStandardModesBCD65 to 70 and 72".
std::string NumbersText(const std::set<int>& numbers) {
    std::string text;
    for (auto it = numbers.begin(); it != numbers.end();) {
        int last = *it;
        auto next = std::next(it);
        while (next != numbers.end() && *next == last + 1) last = *next++;
        text += text.empty() ? ModeValueName(*it) : " and " + std::to_string(*it);
        if (last != *it) text += " to " + std::to_string(last);
        it = next;
    }
    return text;
}

// Turns the plan of a save into the save of `exact` over the session's run:
// those values `exact` deletes that are there go, its values are written,
// and the rest of the run goes too unless `exact` leaves the values it does
// not name (a backup that says what it deletes: then they stay, as regedit
// leaves them, and `err` says which, and whether the driver reads them).
// Every value it deletes or replaces is kept in `replaced`, so that a write
// that fails puts it back.
void MakeExact(SavePlan& plan, RegistryBackend& backend, const DeviceEntry& device, const EditSession& session,
               const RunReplacement& exact, std::ostream& err) {
    plan.replaced = session.Run();
    plan.replacement = {};
    plan.replacement.written = exact.written;
    plan.replacement.asStored = exact.asStored;
    std::set<std::string> inRun;
    std::set<std::string> named(exact.deleted.begin(), exact.deleted.end());
    for (const NamedValue& value : exact.written) named.insert(value.name);
    std::vector<std::pair<int, std::string>> deleted;  // by number
    for (const NamedValue& value : session.Run()) {
        inRun.insert(value.name);
        if (exact.leavesUnnamed && !named.count(value.name)) continue;
        deleted.emplace_back(ModeValueNumber(value.name).value_or(0), value.name);
    }
    // What the deletions and writes reach beyond the run, as it stands.
    std::vector<std::pair<std::string, bool>> beyond;  // name, deleted
    for (const std::string& name : exact.deleted) {
        if (!inRun.count(name)) beyond.emplace_back(name, true);
    }
    for (const NamedValue& value : exact.written) {
        if (!inRun.count(value.name)) beyond.emplace_back(value.name, false);
    }
    std::set<int> left;  // the numbers that hold a value and stay
    if (!session.ReadError() && (!beyond.empty() || exact.leavesUnnamed)) {
        RegistryAccess registry(backend, ReadAccess);
        OpenForReading(registry, device.DeviceKey);
        try {
            for (const auto& [name, isDeleted] : beyond) {
                std::optional<NamedValue> value = registry.ReadRegistryValue(name);
                if (!value) continue;
                plan.replaced.push_back(std::move(*value));
                if (isDeleted) deleted.emplace_back(ModeValueNumber(name).value_or(0), name);
            }
            if (exact.leavesUnnamed) {
                for (const std::string& name : registry.RegistryValueNames()) {
                    const std::optional<int> number = ModeValueNumber(name);
                    if (number && !named.count(ModeValueName(*number))) left.insert(*number);
                }
            }
        } catch (const RegistryError& error) {
            throw CliError(kExitRegistry, "adapter " + device.DeviceKey + ": " + error.what());
        }
    }
    std::sort(deleted.begin(), deleted.end());
    for (auto& [number, name] : deleted) plan.replacement.deleted.push_back(std::move(name));
    if (left.empty()) return;
    // The driver reads from value 1 up to the first number that holds none.
    std::set<int> after = left;
    for (const NamedValue& value : exact.written) after.insert(ModeValueNumber(value.name).value_or(0));
    std::set<int> read;
    for (int n = 1; after.count(n); ++n) {
        if (left.count(n)) read.insert(n);
    }
    const bool one = left.size() == 1;
    err << "quorvane-cli: warning: " << Named(device) << ": the backup neither sets nor deletes "
        << NumbersText(left) << ", which the adapter holds: " << (one ? "it stays" : "they stay")
        << ", as regedit and reg import leave " << (one ? "it" : "them")
        << (read.empty() ? std::string(" (the driver does not read ") + (one ? "it" : "them") +
                               ": a number without a value comes first)"
                         : "; the driver reads " + NumbersText(read) + " after the backup's values")
        << "\n";
}

void PrintPlan(std::ostream& out, const RunReplacement& plan) {
    for (const std::string& name : plan.DeletedForGood()) out << "  delete " << name << "\n";
    for (const NamedValue& value : plan.written) {
        out << "  write  " << value.name << " = hex:" << HexBytes(value.bytes) << "\n";
    }
}

}  // namespace

void EditLists(const CommandOptions& options, std::ostream& out, std::ostream& err, const ChangeLists& change,
               const RunReplacement* exactRun) {
    std::unique_ptr<RegistrySource> source = Open(options, !options.dryRun);
    const std::vector<DeviceEntry> devices = ChosenAdapters(options, *source);
    const EditSession::Access access = options.dryRun ? EditSession::Access::Read : EditSession::Access::WriteElseRead;
    // Every adapter is read and checked before the first one is changed.
    std::vector<EditSession> sessions;
    std::vector<Loaded> loads;
    for (const DeviceEntry& device : devices) {
        sessions.emplace_back(source->Backend(), device.DeviceKey, access);
        WarnOfStoredForm(sessions.back(), device, err);
        loads.push_back(LoadOf(sessions.back(), device));
        const std::string& error = loads.back().fault;
        sessions.back().MayReplaceUnread([&](const std::string&) {
            if (!options.force) {
                throw CliError(kExitRegistry,
                               Named(device) + ": the stored resolutions cannot all be read (" + error +
                                   "); saving would drop the unreadable values. Keep a copy with 'quorvane-cli export "
                                   "FILE.reg', then run again with --force to replace them");
            }
            err << "quorvane-cli: warning: " << Named(device) << ": " << error
                << "; --force: the values that could not be read are replaced\n";
            return true;
        });
    }
    // Every change is made, planned and checked before the first save.
    std::vector<std::optional<SavePlan>> plans;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (!change(devices[i], loads[i].lists)) {
            plans.emplace_back();
            continue;
        }
        plans.push_back(sessions[i].Plan(loads[i].lists));
        if (exactRun) {
            MakeExact(*plans.back(), source->Backend(), devices[i], sessions[i], *exactRun, err);
            continue;
        }
        CheckSaveSize(devices[i], *plans.back());
    }
    nlohmann::json report = nlohmann::json::array();
    bool saved = false;
    // Said only once the changes are in place: a commit that fails prints no "saved".
    std::ostringstream said;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const DeviceEntry& device = devices[i];
        const Loaded& loaded = loads[i];
        if (!plans[i]) {
            if (!options.json) said << Named(device) << ": nothing to change\n";
            report.push_back({{"adapter", AdapterJson(device)}, {"changed", false}});
            continue;
        }
        const SavePlan& plan = *plans[i];
        if (!options.dryRun) {
            EditSession& session = sessions[i];
            if (session.WriteRefusal()) throw CliError(kExitRegistry, WriteRefusal(*source, device, *session.WriteRefusal()));
            if (session.ReadError()) {
                throw CliError(kExitRegistry, "adapter " + device.DeviceKey + ": " + session.ReadError()->what());
            }
            try {
                session.Apply(plan);
            } catch (const RegistryError& error) {
                const std::string hint = error.Code() == win32::kAccessDenied && source->Live() ? "; " + ElevationHint() : "";
                throw CliError(kExitRegistry, Named(device) + ": " + error.what() + " (error " +
                                                  std::to_string(error.Code()) + "); the previous values were put back" + hint);
            }
            saved = true;
        }
        const std::size_t total = loaded.lists.Saved().EntryCount();
        if (options.json) {
            report.push_back({{"adapter", AdapterJson(device)},
                              {"changed", true},
                              {"lists", ListsJson(loaded.lists)},
                              {"plan", PlanJson(plan.replacement)}});
        } else {
            said << Named(device) << ": " << (options.dryRun ? "would save " : "saved ") << total
                 << (total == 1 ? " resolution" : " resolutions") << (options.dryRun ? ":\n" : "\n");
            if (options.dryRun) PrintPlan(said, plan.replacement);
        }
        // The live registry has nothing to commit: each save is in place when it returns.
        if (source->Live()) {
            out << said.str();
            said.str("");
        }
    }
    if (saved) source->Commit();
    out << said.str();
    if (options.json) {
        out << DumpJson({{"dryRun", options.dryRun}, {"adapters", report}});
        return;
    }
    if (options.dryRun) {
        out << "Dry run: nothing was written.\n";
    } else if (saved) {
        if (!source->Live()) {
            const std::string note = source->CommitNote();
            out << "Saved to " << source->Describe() << (note.empty() ? "" : "; " + note) << ".\n";
        }
        out << kRestartNote << "\n";
    }
}

bool InsertPerClass(AspectLists& lists, EntriesPerClass& added) {
    bool changed = false;
    for (AspectClass aspect : kAspectClasses) {
        std::vector<std::string>& texts = added[IndexOf(aspect)];
        if (texts.empty()) continue;
        lists.ListOf(aspect).InsertMany(std::move(texts));
        changed = true;
    }
    return changed;
}

}  // namespace quorvane::cli
