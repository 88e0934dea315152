/*
 * Lists, shows and edits the custom resolutions stored for display adapters. The two read-only
 * commands open the registry without write access and print either plain text or one JSON
 * document. The changing commands hand EditLists a callback, which gets an adapter with its loaded
 * lists, alters those lists in memory and returns whether there is anything to save; planning and
 * writing the save stay with EditLists. Arguments and the import file are checked before that
 * call, so bad input ends the command before any adapter is edited. One callback can serve several
 * adapters, so what it gathers for one adapter is local to it.
 */
#include "cli/Commands.h"

#include <array>
#include <unordered_map>
#include <unordered_set>

#include "cli/CliError.h"
#include "cli/CommandsEdit.h"
#include "cli/ModeArgument.h"
#include "cli/Json.h"
#include "cli/MonitorCommands.h"
#include "cli/TerminalText.h"
#include "model/ModeText.h"
#include "store/FileAccess.h"
#include "store/RunExport.h"

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;

void PrintLists(std::ostream& out, const DeviceEntry& device, const AspectLists& lists) {
    out << "Adapter " << device.DeviceKey << ": " << TerminalText(device.Description) << "\n";
    for (AspectClass aspect : kAspectClasses) {
        const std::vector<std::string>& modes = lists.ListOf(aspect).Entries();
        std::string label(InfoOf(aspect).columnLabel);
        // Pads the label to a fixed column: "5:4" gets four spaces and "16:10" two. Rows after the
        // first print seven spaces instead, which keeps the modes aligned. A label longer than
        // seven characters would be cut.
        label.resize(7, ' ');
        if (modes.empty()) out << "  " << label << "-\n";
        for (std::size_t i = 0; i < modes.size(); ++i) {
            out << "  " << (i == 0 ? label : std::string(7, ' ')) << modes[i] << "\n";
        }
    }
}

// The class named by a column label, or the usage error that lists them.
AspectClass ClassFromLabel(const std::string& label) {
    if (std::optional<AspectClass> aspect = AspectClassFromLabel(label)) return *aspect;
    // The labels are spelled out in this text, so a change to the class table needs the same
    // change here.
    throw CliError(ErrorKind::BadInput, "--class '" + label + "' is no class; use 5:4, 4:3, 16:10, 16:9 or Other");
}

// `check` returns nothing and rejects a mode by throwing, so the first bad mode ends the command
// with none of them applied.
void CheckModes(const std::vector<std::string>& modes, void (*check)(std::string_view) = CheckModeArgument) {
    for (const std::string& mode : modes) check(mode);
}

}  // namespace

// Goes through Adapters rather than ChosenAdapters, so --adapter and --adapter-match do not narrow
// the listing.
void ListAdapters(const CommandOptions& options, std::ostream& out) {
    std::unique_ptr<RegistrySource> source = Open(options, false);
    const std::vector<DeviceEntry> devices = Adapters(*source, options.warnings);
    if (options.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const DeviceEntry& device : devices) list.push_back(AdapterJson(device));
        out << DumpJson({{"adapters", list}, {"default", devices.back().DeviceKey}});
        return;
    }
    for (const DeviceEntry& device : devices) {
        // The default is recognised by its address in the vector, which works only while the loop
        // variable is a reference; a copy would never match.
        out << device.DeviceKey << "  " << TerminalText(device.Description)
            << (&device == &devices.back() ? "  (default)" : "") << "\n";
    }
}

void Show(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    std::unique_ptr<RegistrySource> source = Open(options, false);
    const std::vector<DeviceEntry> devices = ChosenAdapters(options, *source);
    nlohmann::json report = nlohmann::json::array();
    std::string firstError;
    for (const DeviceEntry& device : devices) {
        // One read session serves both the load and the check of the stored form.
        EditSession session(source->Backend(), device.DeviceKey, EditSession::Access::Read);
        const Loaded loaded = LoadOf(session, device);
        WarnOfStoredForm(session, device, err);
        if (options.json) {
            nlohmann::json entry = AdapterJson(device);
            entry["lists"] = ListsJson(loaded.lists);
            entry["error"] = loaded.Stopped() ? nlohmann::json(AnsiToJsonText(loaded.fault)) : nlohmann::json(nullptr);
            report.push_back(entry);
        } else {
            if (&device != &devices.front()) out << "\n";
            PrintLists(out, device, loaded.lists);
        }
        // A fault does not end the loop: what was read has been printed, and the remaining
        // adapters still get their turn.
        if (loaded.Stopped()) {
            err << "quorvane-cli: " << Named(device) << ": reading stopped at " << loaded.fault
                << "; shown is what was read before it\n";
            if (firstError.empty()) firstError = loaded.fault;
        }
    }
    if (options.json) out << DumpJson({{"adapters", report}});
    // Raised only after all output is written, so the JSON document is complete even when the
    // command fails. The faults themselves have already gone to `err`; `firstError` just records
    // that there was one.
    if (!firstError.empty()) throw CliError(ErrorKind::System, "not every stored resolution could be read");
}

void Add(const CommandOptions& options, const std::vector<std::string>& modes,
         const std::optional<std::string>& classLabel, std::ostream& out, std::ostream& err) {
    CheckModes(modes);
    const std::optional<AspectClass> forced = classLabel ? std::optional(ClassFromLabel(*classLabel)) : std::nullopt;
    EditLists(options, out, err, [&](const DeviceEntry& device, AspectLists& lists) {
        EntriesPerClass added;
        // Accepted modes reach `lists` only at the end, so PositionOf cannot see a repeat within
        // the arguments. These key sets, one per class, catch it.
        std::array<std::unordered_set<std::string>, kAspectClasses.size()> addedKeys;
        for (const std::string& mode : modes) {
            const ModeTextParts parts = SplitModeText(mode);
            // std::stoi throws on text that is no number or does not fit an int, so this relies on
            // CheckModes having passed the mode.
            const AspectClass own = ClassifyAspect(std::stoi(parts.width), std::stoi(parts.height));
            const AspectClass aspect = forced ? *forced : own;
            const std::size_t index = IndexOf(aspect);
            // One entry however its numbers are written (EntryKey): "1024x0768 60Hz" is 1024x768 60Hz.
            const std::ptrdiff_t listed = lists.ListOf(aspect).PositionOf(mode);
            if (listed >= 0 || !addedKeys[index].insert(EntryKey(mode)).second) {
                // With 1024x768 60Hz stored, adding 1024x0768 60Hz reports it as already listed
                // "as 1024x768 60Hz". A repeat among the arguments has no stored spelling to
                // quote, so `as` equals `mode` and the suffix is dropped.
                const std::string as = listed >= 0 ? lists.ListOf(aspect).EntryAt(listed) : mode;
                err << "quorvane-cli: " << Named(device) << ": " << mode << " is already listed under "
                    << InfoOf(aspect).columnLabel << (as == mode ? "" : " as " + as) << "\n";
                continue;
            }
            // The stored records hold no class: a load files each by its width and height.
            if (aspect != own) {
                err << "quorvane-cli: warning: " << Named(device) << ": " << mode
                    << " is saved, but a stored resolution keeps no class: from the next load on it is listed under "
                    << InfoOf(own).columnLabel << ", not " << InfoOf(aspect).columnLabel << "\n";
            }
            added[index].push_back(mode);
        }
        std::vector<std::string> fresh;
        for (const std::vector<std::string>& texts : added) fresh.insert(fresh.end(), texts.begin(), texts.end());
        // Only modes that are really new are held against the monitors. This comes before the
        // insertion, so if it throws, the lists are still unchanged.
        WarnOfModesBeyond(options, device, fresh, err);
        return InsertPerClass(lists, added);
    });
}

void Remove(const CommandOptions& options, const std::vector<std::string>& modes, std::ostream& out,
            std::ostream& err) {
    CheckModes(modes, CheckModeToRemove);
    EditLists(options, out, err, [&](const DeviceEntry& device, AspectLists& lists) {
        // One pass over each list: removing many modes takes time in
        // proportion to the modes and the entries.
        std::unordered_map<std::string, bool> found;  // entry key -> found in a list
        // Different spellings of one mode share a key and so one flag; emplace ignores the second.
        for (const std::string& mode : modes) found.emplace(EntryKey(mode), false);
        bool changed = false;
        for (AspectClass aspect : kAspectClasses) {
            // RemoveWhere stands left of the || on purpose: with `changed` first, a removal in one
            // class would short-circuit and skip the later classes. A mode listed under two
            // classes is removed from both.
            changed = lists.ListOf(aspect).RemoveWhere([&](const std::string& entry) {
                const auto it = found.find(EntryKey(entry));
                if (it == found.end()) return false;
                it->second = true;
                return true;
            }) > 0 || changed;
        }
        for (const std::string& mode : modes) {
            // Modes that were not found are only reported; the others are still removed. If none
            // was found, the callback returns false and this adapter has nothing to save.
            if (!found[EntryKey(mode)]) err << "quorvane-cli: " << Named(device) << ": " << mode << " is not listed\n";
        }
        return changed;
    });
}

// The callback returns true unconditionally, so the adapter counts as changed even if filling adds
// nothing.
void Suggest(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    EditLists(options, out, err, [](const DeviceEntry&, AspectLists& lists) {
        lists.FillSuggested();
        return true;
    });
}

void Clear(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    EditLists(options, out, err, [](const DeviceEntry&, AspectLists& lists) {
        lists.ClearAll();
        return true;
    });
}

void Import(const CommandOptions& options, const fs::path& file, std::ostream& out, std::ostream& err) {
    const ImportedRun imported = ImportRunFile(file);
    // A file can hold values and still no resolution, so the test is not simply whether `values`
    // is empty; the message tells the two cases apart.
    if (imported.HoldsNoResolution() && !options.allowEmpty) {
        throw CliError(ErrorKind::BadInput,
                       file.string() +
                           (imported.values.empty() ? " sets no value of the run"
                                                    : " sets values of the run that hold no resolution") +
                           ": importing it would remove every custom resolution of the adapter. Use "
                           "'quorvane-cli clear' for that, or give --allow-empty");
    }
    if (!imported.verified) {
        err << "quorvane-cli: note: " << file.string()
            << " has no completeness line (it was not made by 'quorvane-cli export'): each line was checked, but "
               "whether the file is whole cannot be told\n";
    }
    // The values are written back exactly as the file holds them, and what
    // it deletes is deleted, as regedit does (of a file that says which
    // numbers it holds: each held no value when it was exported); the lists
    // are what loading them shows (as far as it reads).
    RunReplacement exact;
    exact.written = imported.values;
    exact.deleted = imported.deleted;
    exact.asStored = true;
    exact.leavesUnnamed = imported.exact;
    AspectLists fromFile;
    try {
        // A fault here does not stop the import: `fromFile` keeps what was loaded before it, while
        // the values to write come from `exact`. Exceptions not derived from Error still pass
        // through.
        LoadRunValues(imported.values, fromFile);
    } catch (const Error&) {
    }
    EditLists(
        options, out, err,
        [&](const DeviceEntry& device, AspectLists& lists) {
            // Left out with --json, since this line goes to `out` and would break the JSON there.
            if (device.DeviceKey != imported.deviceKey && !options.json) {
                out << "Importing into " << Named(device) << " the values exported from adapter " << imported.deviceKey
                    << "\n";
            }
            // Copied, not moved, because the callback may run again for another chosen adapter.
            lists = fromFile;
            return true;
        },
        // A file without values and without the numbers it deletes (one made
        // by hand, or by an earlier version) clears as a save of empty lists
        // does: one empty block.
        imported.values.empty() && !imported.exact ? nullptr : &exact);
}

}  // namespace quorvane::cli
