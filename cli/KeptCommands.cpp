/*
 * Lists, takes, drops and restores the copies of adapters' resolution values that are kept in the
 * live registry. Kept, RestoreKept and Forget without a name go through Survey, which refuses a
 * registry that is not live and reports on the kept sets in the light of the adapters present.
 * Kept and RestoreKept then narrow the reports with Chosen. Keep and Forget change the kept sets
 * themselves, while RestoreKept hands each set it puts back to EditLists. Registry and display
 * errors caught on the way are raised again as CliError with a kind.
 */
#include "cli/KeptCommands.h"

#include <filesystem>

#include "cli/CliError.h"
#include "cli/CommandsEdit.h"
#include "cli/ExitCodes.h"
#include "cli/Json.h"
#include "cli/TerminalText.h"
#ifdef _WIN32
#include "display/AdapterDevice.h"
#include "display/DisplayError.h"
#endif
#include "display/RestoreTask.h"
#include "store/AnsiText.h"
#include "store/KeptStore.h"
#include "store/RunExport.h"

namespace quorvane::cli {
namespace {

// Adds an "s" for every count but 1, so 0 gives "0 values" and 1 gives "1 value".
std::string Plural(std::size_t count, const char* one) {
    return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

// "adapter 0003 (Contoso Graphics)", or the kept set's own name when its
// adapter was not found.
std::string WhereText(const KeptReport& report) {
    // The key is the adapter's present one but the description is that of the kept driver, so
    // after a driver update the text can show the earlier description.
    if (!report.adapter) return "the adapter " + TerminalText(report.entry.set.adapter.instanceId);
    return "adapter " + report.adapter->deviceKey + " (" + TerminalText(report.entry.set.driver.description) + ")";
}

// "; the driver changed from 31.0.1 to 32.0.2", or "".
std::string DriverChangeText(const KeptReport& report) {
    // The qualified call reaches the function of the outer namespace that compares two driver
    // stamps; this one adds the separator and the conversion for the terminal.
    const std::string change = quorvane::DriverChangeText(report.entry.set.driver, report.driverNow);
    return change.empty() ? change : "; " + TerminalText(change);
}

nlohmann::json StampJson(const DriverStamp& stamp) {
    return {{"description", AnsiToJsonText(stamp.description)},
            {"version", AnsiToJsonText(stamp.version)},
            {"date", AnsiToJsonText(stamp.date)},
            {"infPath", AnsiToJsonText(stamp.infPath)},
            {"matchingDeviceId", AnsiToJsonText(stamp.matchingDeviceId)}};
}

// Sets the kept facts beside the present ones: "keptAdapterKey" and "keptDriver" come from the
// set, "adapterKey" and "driver" from the adapter found now, and those two are null when none was
// found. "refused" is null too unless the set was refused, so a script can test it for null.
nlohmann::json ReportJson(const KeptReport& report) {
    const KeptSet& set = report.entry.set;
    return {{"instanceId", AnsiToJsonText(set.adapter.instanceId)},
            {"hardwareId", AnsiToJsonText(set.adapter.hardwareId)},
            {"locationPath", AnsiToJsonText(set.adapter.locationPath)},
            {"keptAdapterKey", set.adapter.deviceKey},
            {"adapterKey", report.adapter ? nlohmann::json(report.adapter->deviceKey) : nlohmann::json(nullptr)},
            {"state", std::string(StateText(report.state))},
            {"driverChanged", report.driverChanged},
            {"keptDriver", StampJson(set.driver)},
            {"driver", report.adapter ? StampJson(report.driverNow) : nlohmann::json(nullptr)},
            {"kept", set.keptAt},
            {"values", set.values.size()},
            {"resolutions", ResolutionCount(set.values)},
            {"refused",
             report.entry.Trusted() ? nlohmann::json(nullptr) : nlohmann::json(AnsiToJsonText(report.entry.refusal))}};
}

// The kept sets over the registry the options name, with their states.
std::vector<KeptReport> Survey(const CommandOptions& options, const std::string& command) {
    std::unique_ptr<RegistrySource> source = Open(options, false);
    // Comes before the adapters are asked for, so that a registry file or hive is refused for what
    // it is and not for a failure to list devices.
    RequireLive(*source, command);
    const std::vector<AdapterIdentity> present = PresentAdaptersOf(options);
    try {
        return SurveyKeptSets(source->Backend(), present);
    } catch (const RegistryError& error) {
        throw CliError(ErrorKind::System, std::string(error.what()) + " (error " + std::to_string(error.Code()) + ")");
    }
}

// The adapter a kept set belongs to as the adapter list shows it: its
// description now, or as kept when the adapter was not found.
DeviceEntry ListedAs(const KeptReport& report) {
    // Both fields are texts, so a swap would still compile: the description comes first, then the
    // key. The empty key means that no adapter was found.
    if (!report.adapter) return {report.entry.set.driver.description, ""};
    return {report.driverNow.description, report.adapter->deviceKey};
}

// The kept sets that --adapter or --adapter-match choose (all without them),
// by the same rules as the other commands choose adapters.
std::vector<KeptReport> Chosen(const CommandOptions& options, std::vector<KeptReport> reports) {
    // When both options are set, --adapter decides and the match text is not read.
    if (!options.adapter && !options.adapterMatch) return reports;
    const std::string key = options.adapter ? AdapterKeyOf(*options.adapter) : std::string();
    std::vector<KeptReport> chosen;
    for (KeptReport& report : reports) {
        const DeviceEntry listed = ListedAs(report);
        // A key can match only a set whose adapter was found, while --adapter-match also reaches a
        // set without one, by its kept description. AdaptersMatching gets a list of one entry, so
        // a non-empty answer means that this set matches.
        const bool match = options.adapter
                               ? report.adapter && listed.DeviceKey == key
                               : !AdaptersMatching({listed}, AnsiOfTerminalText(*options.adapterMatch)).empty();
        if (match) chosen.push_back(std::move(report));
    }
    return chosen;
}

// Bad input before anything is read, as the other commands refuse it.
void CheckAdapterOption(const CommandOptions& options) {
    // The key it gives is dropped; the call is made for the error it raises on a bad one.
    if (options.adapter) AdapterKeyOf(*options.adapter);
}

#ifdef _WIN32
// A file's name as the terminal shows it.
std::string ShownPath(const std::filesystem::path& file) {
    // u8string gives char8_t text, which has to be copied into a plain string before it can be
    // converted to ANSI.
    const std::u8string text = file.u8string();
    return TerminalText(AnsiFromUtf8Text(std::string(text.begin(), text.end())), TextFrom::System);
}
#endif

// --install-task and --remove-task: the scheduled task that runs
// restore-kept (display/RestoreTask.h).
void InstallTask(std::ostream& out) {
#ifdef _WIN32
    try {
        const std::filesystem::path tool = ThisProgramFile();
        // Has to come before RegisterRestoreTask, so that a refused location leaves no task
        // behind.
        if (!InProgramFiles(tool)) {
            throw CliError(ErrorKind::BadInput,
                           "the task runs this tool as SYSTEM, so it must lie where only administrators may "
                           "change it: install Quorvane with its MSI (or copy the tool into a Program Files "
                           "folder) and run --install-task from there; this one is " +
                               ShownPath(tool));
        }
        RegisterRestoreTask(tool);
        out << "Registered the task \"" << kRestoreTaskName << "\": it runs " << ShownPath(tool)
            << " restore-kept as SYSTEM when Windows starts and when a device is configured.\n";
    } catch (const DisplayError& error) {
        throw CliError(ErrorKind::System, error.what());
    }
#else
    (void)out;
    throw CliError(ErrorKind::BadInput, "--install-task registers a Windows scheduled task; it works on Windows only");
#endif
}

void RemoveTask(std::ostream& out) {
#ifdef _WIN32
    try {
        RemoveRestoreTask();
    } catch (const DisplayError& error) {
        throw CliError(ErrorKind::System, error.what());
    }
    out << "Removed the task \"" << kRestoreTaskName << "\".\n";
#else
    (void)out;
    throw CliError(ErrorKind::BadInput, "--remove-task removes a Windows scheduled task; it works on Windows only");
#endif
}

// The lambda holds options by reference, so the keeper must not outlive them; Keep uses it only
// within its own call.
SaveKeeper KeeperOf(const CommandOptions& options) {
    return SaveKeeper([&options] { return PresentAdaptersOf(options); });
}

}  // namespace

std::vector<AdapterIdentity> PresentAdaptersOf(const CommandOptions& options) {
    if (options.presentAdapters) return options.presentAdapters();
#ifdef _WIN32
    try {
        return PresentAdapterIdentities();
    } catch (const Error& error) {
        throw CliError(ErrorKind::System, error.what());
    }
#else
    throw CliError(ErrorKind::BadInput, "kept sets belong to the display devices of a running Windows");
#endif
}

void RequireLive(const RegistrySource& source, const std::string& command) {
    if (source.Live()) return;
    throw CliError(ErrorKind::BadInput, command + " works on the live registry only: kept sets are kept there, and " +
                                            source.Describe() + " keeps none");
}

void Kept(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    CheckAdapterOption(options);
    const std::vector<KeptReport> reports = Chosen(options, Survey(options, "kept"));
    // JSON is written before the test for an empty list, so a script gets an empty "kept" array
    // and not a sentence when there is nothing to list.
    if (options.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const KeptReport& report : reports) list.push_back(ReportJson(report));
        out << DumpJson({{"kept", list}});
        return;
    }
    if (reports.empty()) {
        out << "No resolutions are kept: a save to the registry keeps a copy, and 'quorvane-cli keep' takes one.\n";
        return;
    }
    for (const KeptReport& report : reports) {
        const KeptSet& set = report.entry.set;
        out << TerminalText(set.adapter.instanceId) << "\n"
            << "  " << StateText(report.state) << ": " << Plural(ResolutionCount(set.values), "resolution") << " ("
            << Plural(set.values.size(), "value") << ") kept on " << KeptDateText(set.keptAt) << " for "
            << WhereText(report) << DriverChangeText(report) << "\n";
        if (!report.entry.Trusted()) {
            out << "  refused: " << TerminalText(report.entry.refusal) << "; it is never restored\n";
        }
        // A fault goes to err and does not end the listing; the sets after it still follow.
        if (!report.fault.empty()) err << "quorvane-cli: " << WhereText(report) << ": " << report.fault << "\n";
    }
}

void Keep(const CommandOptions& options, std::ostream& out) {
    std::unique_ptr<RegistrySource> source = Open(options, true);
    RequireLive(*source, "keep");
    const std::vector<DeviceEntry> devices = ChosenAdapters(options, *source);
    const SaveKeeper keeper = KeeperOf(options);
    // The adapters are handled one by one with no undo: if the second fails, the copy taken of the
    // first stays, its line is already printed, and the later ones are not tried.
    for (const DeviceEntry& device : devices) {
        KeptSet kept;
        try {
            kept = keeper.Keep(source->Backend(), device.DeviceKey);
        } catch (const Error& error) {
            throw CliError(ErrorKind::System, Named(device) + ": " + error.what());
        }
        out << Named(device) << ": kept " << Plural(ResolutionCount(kept.values), "resolution") << " ("
            << Plural(kept.values.size(), "value") << ")\n";
    }
}

// Gathers the names first, then drops them. A given name is used without a survey, so it can also
// reach a set whose adapter is gone; the adapter options reach only sets whose adapter was found.
void Forget(const CommandOptions& options, const std::optional<std::string>& name, std::ostream& out) {
    CheckAdapterOption(options);
    if (name && (options.adapter || options.adapterMatch)) {
        throw CliError(ErrorKind::BadInput, "forget takes a kept set's name or --adapter/--adapter-match, not both");
    }
    std::vector<std::string> names;
    if (name) {
        names.push_back(*name);
    } else {
        std::unique_ptr<RegistrySource> source = Open(options, false);
        const std::vector<DeviceEntry> devices = ChosenAdapters(options, *source);
        for (const KeptReport& report : Survey(options, "forget")) {
            for (const DeviceEntry& device : devices) {
                if (report.adapter && report.adapter->deviceKey == device.DeviceKey)
                    names.push_back(report.entry.set.name);
            }
        }
    }
    // With a given name this is the first check for a live registry, since Survey was not called.
    std::unique_ptr<RegistrySource> source = Open(options, true);
    RequireLive(*source, "forget");
    std::size_t forgotten = 0;
    for (std::string wanted : names) {
        // The name as 'kept' shows it: an instance ID, backslashes and all.
        for (char& c : wanted) {
            // For example, A\B\1 becomes A#B#1. The loop works on a copy, so the message below can
            // still show a given name as it was typed.
            if (c == '\\') c = '#';
        }
        try {
            // A false answer skips both the count and the message. It becomes an error only when
            // no name at all was dropped; with two names and one dropped, the command succeeds.
            if (!ForgetKeptSet(source->Backend(), wanted)) continue;
        } catch (const RegistryError& error) {
            throw CliError(ErrorKind::System, std::string(error.what()) +
                                                  (error.Code() == win32::kAccessDenied ? "; " + ElevationHint() : ""));
        }
        ++forgotten;
        out << "Forgot the resolutions kept for " << TerminalText(name ? *name : wanted) << "\n";
    }
    if (forgotten == 0) throw CliError(ErrorKind::System, "no kept set to forget; 'quorvane-cli kept' lists them");
}

int RestoreKept(const CommandOptions& options, const RestoreKeptOptions& restore, std::ostream& out,
                std::ostream& err) {
    CheckAdapterOption(options);
    // The task options are a job of their own: they return from here before the registry is
    // surveyed, and no set is restored in the same run.
    if (restore.installTask || restore.removeTask) {
        if (restore.installTask && restore.removeTask) {
            throw CliError(ErrorKind::BadInput, "--install-task and --remove-task go one at a time");
        }
        if (restore.installTask) {
            InstallTask(out);
        } else {
            RemoveTask(out);
        }
        return kExitDone;
    }
    const std::vector<KeptReport> reports = Chosen(options, Survey(options, "restore-kept"));
    std::vector<const KeptReport*> toRestore;
    // Counts missing and changed sets alike, with those refused or left alone below, so it can be
    // larger than the number of sets to restore.
    std::size_t needing = 0;
    bool refused = false;
    for (const KeptReport& report : reports) {
        if (!report.fault.empty()) err << "quorvane-cli: " << WhereText(report) << ": " << report.fault << "\n";
        if (report.state != KeptState::Missing && report.state != KeptState::Changed) continue;
        ++needing;
        if (!report.entry.Trusted()) {
            err << "quorvane-cli: the resolutions kept for " << WhereText(report)
                << " are not restored: " << TerminalText(report.entry.refusal) << "\n";
            refused = true;
            continue;
        }
        // With --check a changed set passes this by, since nothing is going to be written; it is
        // already counted and makes the exit code 1.
        if (report.state == KeptState::Changed && !options.force && !restore.check) {
            out << WhereText(report) << ": its resolutions changed since they were kept on "
                << KeptDateText(report.entry.set.keptAt) << "; not restored (give --force to put back the kept ones)\n";
            continue;
        }
        // The pointers stay valid because reports is const and lives until the function returns.
        toRestore.push_back(&report);
    }
    // The answer rests on needing alone: with one set missing and one changed it is 2, both are
    // named and the exit code is 1. A refused set in either state counts as well, although a
    // restore would not write it.
    if (restore.check) {
        if (needing == 0) {
            out << "In place: " << Plural(reports.size(), "kept set") << ".\n";
            return kExitDone;
        }
        out << "Needs restoring: ";
        bool first = true;
        for (const KeptReport& report : reports) {
            if (report.state != KeptState::Missing && report.state != KeptState::Changed) continue;
            out << (first ? "" : ", ") << WhereText(report) << " " << StateText(report.state);
            first = false;
        }
        out << ".\n";
        return kExitRegistry;
    }
    // With needing above 0 here, the only sets found were changed ones left alone for want of
    // --force; that was said above, and the exit code is still 0. A refusal goes on to the error
    // at the end.
    if (toRestore.empty() && !refused) {
        if (needing == 0) out << "Every kept set is in place; nothing to restore.\n";
        return kExitDone;
    }
    for (const KeptReport* report : toRestore) {
        CommandOptions one = options;
        // Narrows a copy of the options to this one adapter, because --adapter-match may fit
        // several. The adapter is read without a test, so this relies on a missing or changed
        // state being given only to a set whose adapter was found.
        one.adapter = report->adapter->deviceKey;
        one.adapterMatch.reset();
        // Passed by address below, so it has to live until EditLists returns.
        const RunReplacement exact = ExportReplacement(report->entry.set.values);
        out << WhereText(*report) << ": restoring " << Plural(ResolutionCount(report->entry.set.values), "resolution")
            << " kept on " << KeptDateText(report->entry.set.keptAt) << DriverChangeText(*report) << "\n";
        EditLists(
            one, out, err,
            [&](const DeviceEntry&, AspectLists& lists) {
                // Starts from empty lists, so that no entry the adapter has now is mixed with the
                // kept ones.
                lists = AspectLists();
                // Kept values that cannot be loaded as lists do not stop the restore: the lists
                // stay as far as they were filled, and the exact replacement was made from the
                // same values without them.
                try {
                    LoadRunValues(report->entry.set.values, lists);
                } catch (const Error&) {
                }
                return true;
            },
            &exact);
    }
    // Raised only after the loop, so one refused set does not hold back the others; the exit code
    // still becomes 1.
    if (refused) throw CliError(ErrorKind::System, "a kept set could not be trusted and was not restored");
    return kExitDone;
}

}  // namespace quorvane::cli
