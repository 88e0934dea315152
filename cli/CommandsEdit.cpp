/*
 * Takes the chosen adapters through three passes: load them all, change and plan them all, then
 * save them one by one. The vectors devices, sessions, loads and plans run in parallel, so one
 * index means the same adapter in each. An error in the first two passes leaves every adapter as
 * it was; an error in the third can come after earlier adapters were saved. A source that is not
 * live is committed once after the last pass, and an exception before that point skips the commit.
 */
#include "cli/CommandsEdit.h"

#include <optional>
#include <sstream>

#include "cli/CliError.h"
#include "cli/Json.h"
#include "cli/KeptCommands.h"
#include "store/RunExport.h"

namespace quorvane::cli {
namespace {

// Printed once at the end of a text run that saved something, so neither a dry run nor a JSON
// answer carries it.
const std::string kRestartNote = "The display driver reads the change when Windows next starts.";

// Why the adapter's key does not open for saving.
std::string WriteRefusal(const RegistrySource& source, const DeviceEntry& device, const RegistryError& refusal) {
    // Access denied is the one code with a plain explanation: missing rights on the live registry,
    // a read-only source otherwise. Any other code is shown as its number.
    if (refusal.Code() == win32::kAccessDenied) {
        return source.Live() ? ElevationHint() : source.Describe() + " cannot be written (opened read-only)";
    }
    return "the key of " + Named(device) + " cannot be opened for writing (error " + std::to_string(refusal.Code()) +
           ")";
}

void CheckSaveSize(const DeviceEntry& device, const SavePlan& plan) {
    if (!plan.TooManyValues()) return;
    const std::size_t entries = plan.entries;
    // The division rounds down and adds one because the last value is never full. If a block held
    // 10 records, 25 entries would give 25 / 10 + 1 = 3 values, and 20 entries would also give 3,
    // since two full values still need another after them.
    throw CliError(ErrorKind::BadInput, Named(device) + ": " + std::to_string(entries) + " resolutions would take " +
                                            std::to_string(entries / kRecordsPerBlock + 1) +
                                            " values; a save writes at most " + std::to_string(kMostSavedValues) +
                                            " values, which hold " + std::to_string(kMostSavedEntries) +
                                            " resolutions (the last value is never full). Nothing was written");
}

// What keeps a copy after each save: the live registry's keeper; none for a
// file or hive. A registry stood in for the live one keeps only where its
// adapters are stood in too (the devices SetupAPI lists are not its own).
std::optional<SaveKeeper> KeeperFor(const CommandOptions& options, const RegistrySource& source) {
    if (!source.Live()) return std::nullopt;
    if (options.openSource && !options.presentAdapters) return std::nullopt;
#ifndef _WIN32
    if (!options.presentAdapters) return std::nullopt;
#endif
    // The keeper asks for the present adapters through this call when it needs them, not here. It
    // holds options by reference, so options has to outlive it.
    return SaveKeeper([&options] { return PresentAdaptersOf(options); });
}

// The values of the run that an import leaves as they are, and whether the
// driver reads them.
void WarnOfValuesLeft(const DeviceEntry& device, const ValuesLeft& left, std::ostream& err) {
    // left.numbers holds the values the backup does not touch, left.read those among them that the
    // driver still reaches. If the backup writes values 0 and 1 and the adapter also holds 3,
    // number 2 is missing, so the driver stops before 3: left.read is empty and the first wording
    // is used.
    if (left.numbers.empty()) return;
    const bool one = left.numbers.size() == 1;
    err << "quorvane-cli: warning: " << Named(device) << ": the backup neither sets nor deletes "
        << ValueNamesText(left.numbers) << ", which the adapter holds: " << (one ? "it stays" : "they stay")
        << ", as regedit and reg import leave " << (one ? "it" : "them")
        << (left.read.empty() ? std::string(" (the driver does not read ") + (one ? "it" : "them") +
                                    ": a number without a value comes first)"
                              : "; the driver reads " + ValueNamesText(left.read) + " after the backup's values")
        << "\n";
}

// Serves the text form of a dry run; the JSON answer takes the same replacement through PlanJson.
void PrintPlan(std::ostream& out, const RunReplacement& plan) {
    for (const std::string& name : plan.DeletedForGood()) out << "  delete " << name << "\n";
    for (const NamedValue& value : plan.written) {
        out << "  write  " << value.name << " = hex:" << HexBytes(value.bytes) << "\n";
    }
}

}  // namespace

// The change callback runs once for each adapter, in the order of devices and before any save, so
// a callback that throws leaves every adapter untouched.
void EditLists(const CommandOptions& options, std::ostream& out, std::ostream& err, const ChangeLists& change,
               const RunReplacement* exactRun) {
    std::unique_ptr<RegistrySource> source = Open(options, !options.dryRun);
    const std::vector<DeviceEntry> devices = ChosenAdapters(options, *source);
    // A key that refuses writing is still opened for reading, and the refusal is kept in the
    // session. It is raised only when that adapter has a plan to apply, so an adapter with nothing
    // to change does not fail for lack of rights.
    const EditSession::Access access = options.dryRun ? EditSession::Access::Read : EditSession::Access::WriteElseRead;
    // The copy that --keep insists on is made only for the live registry, so another source is
    // refused here, before any adapter is read.
    if (options.keep && !source->Live()) RequireLive(*source, "--keep");
    // Declared before sessions because each session gets a pointer to it: locals are destroyed in
    // reverse order, so the keeper outlives them.
    const std::optional<SaveKeeper> keeper = KeeperFor(options, *source);
    // Every adapter is read and checked before the first one is changed.
    std::vector<EditSession> sessions;
    std::vector<Loaded> loads;
    for (const DeviceEntry& device : devices) {
        sessions.emplace_back(source->Backend(), device.DeviceKey, access);
        if (keeper) sessions.back().KeepAfterSave(&*keeper);
        WarnOfStoredForm(sessions.back(), device, err);
        loads.push_back(LoadOf(sessions.back(), device));
        const std::string& error = loads.back().fault;
        sessions.back().MayReplaceUnread([&](const std::string&) {
            if (!options.force) {
                throw CliError(ErrorKind::System,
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
            // An empty plan holds the place, so that plans keeps the same indexes as devices,
            // sessions and loads.
            plans.emplace_back();
            continue;
        }
        // The given values are written as they are and not laid out in blocks from the lists, so
        // the size check below does not apply to them.
        if (exactRun) {
            plans.push_back(sessions[i].PlanExact(loads[i].lists, *exactRun));
            WarnOfValuesLeft(devices[i], plans.back()->left, err);
            continue;
        }
        plans.push_back(sessions[i].Plan(loads[i].lists));
        CheckSaveSize(devices[i], *plans.back());
    }
    nlohmann::json report = nlohmann::json::array();
    bool saved = false;
    // Said only once the changes are in place: a commit that fails prints no "saved".
    std::ostringstream said;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const DeviceEntry& device = devices[i];
        const Loaded& loaded = loads[i];
        // An adapter without a plan is only reported. Its write refusal or read error is not
        // looked at.
        if (!plans[i]) {
            if (!options.json) said << Named(device) << ": nothing to change\n";
            report.push_back({{"adapter", AdapterJson(device)}, {"changed", false}});
            continue;
        }
        const SavePlan& plan = *plans[i];
        if (!options.dryRun) {
            EditSession& session = sessions[i];
            // Both errors were recorded when the session was opened or read, and stop the command
            // before Apply touches this adapter. A dry run skips them, since it opens for reading
            // and applies nothing.
            if (session.WriteRefusal())
                throw CliError(ErrorKind::System, WriteRefusal(*source, device, *session.WriteRefusal()));
            if (session.ReadError()) {
                throw CliError(ErrorKind::System, "adapter " + device.DeviceKey + ": " + session.ReadError()->what());
            }
            try {
                session.Apply(plan);
            } catch (const RegistryError& error) {
                // The hint about rights fits only a denied write to the live registry; other
                // failures get the error number alone.
                const std::string hint =
                    error.Code() == win32::kAccessDenied && source->Live() ? "; " + ElevationHint() : "";
                throw InContext(
                    Named(device) + ": ", error,
                    " (error " + std::to_string(error.Code()) + "); the previous values were put back" + hint);
            }
            saved = true;
            // The save is already in place here, so a failed copy does not undo it. With --keep it
            // still makes the command fail; otherwise it is a warning.
            if (const std::string& fault = session.KeepFault(); !fault.empty()) {
                if (options.keep) {
                    throw CliError(ErrorKind::System, Named(device) + ": saved, but no copy was kept: " + fault);
                }
                err << "quorvane-cli: warning: " << Named(device) << ": saved, but no copy was kept: " << fault << "\n";
            }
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
            // Printed adapter by adapter, so the lines of finished saves are already out if a
            // later adapter fails. Clearing the buffer keeps the print after the loop from
            // repeating them.
            out << said.str();
            said.str("");
        }
    }
    // Left out when no adapter was saved. The text held back for a file or hive follows it, so a
    // commit that throws leaves it unprinted.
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

// True means that entries were handed to a list, not that the list grew: what InsertMany does with
// them is not asked.
bool InsertPerClass(AspectLists& lists, EntriesPerClass& added) {
    bool changed = false;
    for (AspectClass aspect : kAspectClasses) {
        std::vector<std::string>& texts = added[IndexOf(aspect)];
        if (texts.empty()) continue;
        // The texts are moved out, so added has to be filled afresh before it is used for another
        // adapter.
        lists.ListOf(aspect).InsertMany(std::move(texts));
        changed = true;
    }
    return changed;
}

}  // namespace quorvane::cli
