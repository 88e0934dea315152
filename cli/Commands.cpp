#include "cli/Commands.h"

#include <algorithm>
#include <array>
#include <functional>
#include <iostream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli/CliError.h"
#include "cli/ModeArgument.h"
#include "cli/Json.h"
#include "cli/MonitorCommands.h"
#include "cli/ModeRun.h"
#include "cli/TerminalText.h"
#include "store/files/SafeReplace.h"
#include "model/ModeRecord.h"
#include "model/ModeText.h"
#include "model/TextCase.h"
#include "store/CustomModes.h"
#include "store/DeviceList.h"
#include "store/FileAccess.h"
#include "store/RegistryAccess.h"
#include "store/RunExport.h"
#include "store/backends/RegFile.h"
#include "store/SystemHandles.h"

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;

const std::string kRestartNote = "The display driver reads the change when Windows next starts.";

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

}  // namespace

std::unique_ptr<RegistrySource> Open(const CommandOptions& options, bool forWriting) {
    // Every description contains the empty text: a blank match would pick every adapter.
    if (options.adapterMatch && IsBlank(*options.adapterMatch)) {
        throw CliError(kExitUsage, "--adapter-match '" + *options.adapterMatch +
                                       "' is blank and would select every adapter; give a part of an adapter's "
                                       "description, as 'quorvane-cli adapters' lists them");
    }
    SourceOptions source = options.source;
    source.force = options.force;
    if (std::ostream* warnings = options.warnings) {
        source.note = [warnings](const std::string& note) { *warnings << "quorvane-cli: warning: " << note << "\n"; };
    }
    return options.openSource ? options.openSource(source, forWriting) : OpenSource(source, forWriting);
}

std::string Named(const DeviceEntry& device) {
    return "adapter " + device.DeviceKey + " (" + TerminalText(device.Description) + ")";
}

namespace {

// Every adapter of the registry, and those whose description cannot be read.
struct AdapterScan {
    std::vector<DeviceEntry> devices;
    std::vector<DeviceFault> faults;
};

AdapterScan ScanAdapters(RegistrySource& source) {
    AdapterScan scan;
    try {
        EnumerateDevices(source.Backend(), scan.devices, scan.faults);
    } catch (const Error& error) {
        throw CliError(kExitRegistry, "listing the display adapters in " + source.Describe() + ": " + error.what());
    }
    return scan;
}

std::string FaultText(const DeviceFault& fault) {
    return "adapter " + fault.DeviceKey + ": its description cannot be read: " + fault.Message;
}

std::vector<DeviceEntry> UsableAdapters(RegistrySource& source, const AdapterScan& scan, std::ostream* warnings) {
    if (warnings != nullptr) {
        for (const DeviceFault& fault : scan.faults) {
            *warnings << "quorvane-cli: warning: " << FaultText(fault) << "; it is left out\n";
        }
    }
    if (scan.devices.empty()) {
        std::string found = "no display adapter found in " + source.Describe() + " below HKEY_LOCAL_MACHINE\\" +
                            std::string(DisplayClassKey);
        for (const DeviceFault& fault : scan.faults) found += (&fault == &scan.faults.front() ? "; " : ", ") + FaultText(fault);
        throw CliError(kExitRegistry, found);
    }
    return scan.devices;
}

}  // namespace

std::vector<DeviceEntry> Adapters(RegistrySource& source, std::ostream* warnings) {
    return UsableAdapters(source, ScanAdapters(source), warnings);
}

// The adapters a command works on: --adapter, --adapter-match, or the last
// one, as the window selects it at start.
std::vector<DeviceEntry> ChosenAdapters(const CommandOptions& options, RegistrySource& source) {
    const AdapterScan scan = ScanAdapters(source);
    if (options.adapter) {
        std::string wanted = *options.adapter;
        if (wanted.empty() || wanted.size() > 4 || wanted.find_first_not_of("0123456789") != std::string::npos) {
            throw CliError(kExitUsage, "--adapter '" + wanted + "' is no adapter key; keys are 0000 to 0999, as "
                                       "'quorvane-cli adapters' lists them");
        }
        wanted = DeviceKeyOf(std::stoi(wanted));
        for (const DeviceEntry& device : scan.devices) {
            if (device.DeviceKey == wanted) return {device};
        }
        for (const DeviceFault& fault : scan.faults) {
            if (fault.DeviceKey == wanted) throw CliError(kExitRegistry, FaultText(fault) + " (in " + source.Describe() + ")");
        }
        throw CliError(kExitRegistry, "no adapter with the key '" + *options.adapter + "' in " + source.Describe() +
                                          "; 'quorvane-cli adapters' lists them");
    }
    const std::vector<DeviceEntry> devices = UsableAdapters(source, scan, options.warnings);
    if (options.adapterMatch) {
        std::vector<DeviceEntry> matched;
        const std::string part = AnsiOfTerminalText(*options.adapterMatch);
        for (const DeviceEntry& device : devices) {
            if (ContainsIgnoringCase(device.Description, part)) matched.push_back(device);
        }
        if (matched.empty()) {
            throw CliError(kExitRegistry, "no adapter's description in " + source.Describe() + " contains '" +
                                              *options.adapterMatch + "'; 'quorvane-cli adapters' lists them");
        }
        return matched;
    }
    return {devices.back()};
}

DeviceEntry OneChosenAdapter(const CommandOptions& options, RegistrySource& source, const std::string& command) {
    const std::vector<DeviceEntry> devices = ChosenAdapters(options, source);
    if (devices.size() != 1) {
        throw CliError(kExitUsage, "--adapter-match '" + options.adapterMatch.value_or("") + "' matches " +
                                       std::to_string(devices.size()) + " adapters; " + command +
                                       " takes one (use --adapter KEY)");
    }
    return devices.front();
}

namespace {

std::string ElevationHint() {
    return "writing below HKEY_LOCAL_MACHINE needs administrator rights: open a Command Prompt with "
           "'Run as administrator' and run quorvane-cli there";
}

// Why the adapter's key does not open for saving: the refusal `code`.
std::string WriteRefusal(const RegistrySource& source, const DeviceEntry& device, long code) {
    if (code == win32::kAccessDenied) {
        return source.Live() ? ElevationHint() : source.Describe() + " cannot be written (opened read-only)";
    }
    return "the key of " + Named(device) + " cannot be opened for writing (error " + std::to_string(code) + ")";
}

// The run in the adapter's open key; a value that cannot be read is noted
// as the read's error, and the run is then left empty.
std::vector<NamedValue> ReadRunValuesOrNote(AdapterRun& adapter, const DeviceEntry& device) {
    try {
        return ReadRunValues(*adapter.registry, RunStart::OneOptional);
    } catch (const RegistryError& error) {
        adapter.readError = "adapter " + device.DeviceKey + ": " + error.what();
        return {};
    }
}

}  // namespace

AdapterRun ReadAdapterRun(RegistrySource& source, const DeviceEntry& device, bool forWriting) {
    AdapterRun adapter;
    const std::string path = AdapterKeyPath(device.DeviceKey);
    if (forWriting) {
        adapter.registry = std::make_unique<RegistryAccess>(source.Backend(), FullAccess);
        const std::optional<RegistryError> refusal = adapter.registry->OpenRegistryKeyOrRefusal(path);
        if (!refusal) {
            adapter.run = ReadRunValuesOrNote(adapter, device);
            return adapter;
        }
        adapter.writeRefusal = WriteRefusal(source, device, refusal->Code());
    }
    // Read as loading reads: a key that does not open holds nothing.
    adapter.registry = std::make_unique<RegistryAccess>(source.Backend(), ReadAccess);
    if (adapter.registry->OpenRegistryKey(path)) adapter.run = ReadRunValuesOrNote(adapter, device);
    return adapter;
}

Loaded Load(RegistrySource& source, const DeviceEntry& device) { return LoadRun(ReadAdapterRun(source, device, false)); }

Loaded LoadRun(const AdapterRun& adapter) {
    Loaded loaded;
    if (!adapter.readError.empty()) {
        loaded.fault = adapter.readError;
        return loaded;
    }
    try {
        LoadRunValues(adapter.run, loaded.lists);
    } catch (const Error& error) {
        loaded.fault = RunFault(LoadedValues(adapter.run), error.what());
    }
    return loaded;
}

namespace {

// Warns of bytes that loading ignores (they are no whole record), and of
// what a save would change beyond the edits: ignored bytes written as zero,
// an entry stored more than once kept once.
void WarnOfStoredForm(const AdapterRun& adapter, const DeviceEntry& device, std::ostream& err) {
    const std::vector<NamedValue> loaded = LoadedValues(adapter.run);
    for (const auto& notes : {StrayByteNotes(loaded), SaveChangeNotes(loaded)}) {
        for (const std::string& note : notes) err << "quorvane-cli: warning: " << Named(device) << ": " << note << "\n";
    }
}

// A save writes t div 8 + 1 values for t entries: the last value is never
// full (with t a multiple of 8 it holds only zeros). 64 values thus hold at
// most 63 x 8 + 7 = 511 entries; 512 entries would take a 65th value.
constexpr std::size_t kMostSavedValues = kExportDeletesUpTo;
constexpr std::size_t kMostSavedEntries = kMostSavedValues * kRecordsPerBlock - 1;

void CheckSaveSize(const DeviceEntry& device, std::size_t entries, const RunReplacement& plan) {
    if (plan.written.size() <= kMostSavedValues) return;
    throw CliError(kExitUsage, Named(device) + ": " + std::to_string(entries) + " resolutions would take " +
                                   std::to_string(entries / kRecordsPerBlock + 1) + " values; a save writes at most " +
                                   std::to_string(kMostSavedValues) + " values, which hold " +
                                   std::to_string(kMostSavedEntries) +
                                   " resolutions (the last value is never full). Nothing was written");
}

void PrintLists(std::ostream& out, const DeviceEntry& device, const AspectLists& lists) {
    out << "Adapter " << device.DeviceKey << ": " << TerminalText(device.Description) << "\n";
    for (AspectClass aspect : kAspectClasses) {
        const std::vector<std::string>& modes = lists.ListOf(aspect).Entries();
        std::string label(InfoOf(aspect).columnLabel);
        label.resize(7, ' ');
        if (modes.empty()) out << "  " << label << "-\n";
        for (std::size_t i = 0; i < modes.size(); ++i) {
            out << "  " << (i == 0 ? label : std::string(7, ' ')) << modes[i] << "\n";
        }
    }
}

void PrintPlan(std::ostream& out, const RunReplacement& plan) {
    for (const std::string& name : plan.DeletedForGood()) out << "  delete " << name << "\n";
    for (const NamedValue& value : plan.written) {
        out << "  write  " << value.name << " = hex:" << HexBytes(value.bytes) << "\n";
    }
}

// Reads each chosen adapter's run once, loads it, lets `change` edit its
// lists (false: nothing to change for it), plans the save and checks it, and
// applies it, or with --dry-run shows what saving would write.
// With `exactRun`, each adapter's run is replaced by those values exactly as
// given (an import of an export), not by blocks of its lists.
void Edit(const CommandOptions& options, std::ostream& out, std::ostream& err,
          const std::function<bool(const DeviceEntry&, AspectLists&)>& change,
          const std::vector<NamedValue>* exactRun = nullptr) {
    std::unique_ptr<RegistrySource> source = Open(options, !options.dryRun);
    const std::vector<DeviceEntry> devices = ChosenAdapters(options, *source);
    // Every adapter is read and checked before the first one is changed.
    std::vector<AdapterRun> adapters;
    std::vector<Loaded> loads;
    for (const DeviceEntry& device : devices) {
        adapters.push_back(ReadAdapterRun(*source, device, !options.dryRun));
        WarnOfStoredForm(adapters.back(), device, err);
        loads.push_back(LoadRun(adapters.back()));
        if (!loads.back().Stopped()) continue;
        const std::string& error = loads.back().fault;
        if (!options.force) {
            throw CliError(kExitRegistry,
                           Named(device) + ": the stored resolutions cannot all be read (" + error +
                               "); saving would drop the unreadable values. Keep a copy with 'quorvane-cli export "
                               "FILE.reg', then run again with --force to replace them");
        }
        err << "quorvane-cli: warning: " << Named(device) << ": " << error
            << "; --force: the values that could not be read are replaced\n";
    }
    // Every change is made, planned and checked before the first save.
    std::vector<std::optional<RunReplacement>> plans;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (!change(devices[i], loads[i].lists)) {
            plans.emplace_back();
            continue;
        }
        const std::size_t entries = loads[i].lists.Flatten();
        if (exactRun) {
            RunReplacement exact;
            for (const NamedValue& value : adapters[i].run) exact.deleted.push_back(value.name);
            exact.written = *exactRun;
            plans.push_back(std::move(exact));
            continue;
        }
        plans.push_back(PlanRunReplacement(adapters[i].run, loads[i].lists.Saved()));
        CheckSaveSize(devices[i], entries, *plans.back());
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
        const RunReplacement& plan = *plans[i];
        if (!options.dryRun) {
            const AdapterRun& adapter = adapters[i];
            if (!adapter.writeRefusal.empty()) throw CliError(kExitRegistry, adapter.writeRefusal);
            if (!adapter.readError.empty()) throw CliError(kExitRegistry, adapter.readError);
            try {
                ApplyRunReplacement(*adapter.registry, adapter.run, plan);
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
                              {"plan", PlanJson(plan)}});
        } else {
            said << Named(device) << ": " << (options.dryRun ? "would save " : "saved ") << total
                 << (total == 1 ? " resolution" : " resolutions") << (options.dryRun ? ":\n" : "\n");
            if (options.dryRun) PrintPlan(said, plan);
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

// The class named by a column label, or the usage error that lists them.
AspectClass ClassFromLabel(const std::string& label) {
    if (std::optional<AspectClass> aspect = AspectClassFromLabel(label)) return *aspect;
    throw CliError(kExitUsage, "--class '" + label + "' is no class; use 5:4, 4:3, 16:10, 16:9 or Other");
}

void CheckModes(const std::vector<std::string>& modes, void (*check)(std::string_view) = CheckModeArgument) {
    for (const std::string& mode : modes) check(mode);
}

// Two texts that the lists take as the same entry have the same key.
std::string EntryKey(std::string_view mode) {
    std::string key(mode);
    for (char& c : key) c = FoldCase(c);
    return key;
}

std::string ReadInputFile(const fs::path& file) {
    try {
        return ReadRegularFile(file, kMaxRegFileBytes);
    } catch (const FileError& error) {
        throw CliError(kExitRegistry, error.what());
    }
}

// Whether standard output is `file` under any of its names (as with
// "export - >> FILE").
bool StandardOutputIs(const fs::path& file) {
#ifdef _WIN32
    const auto output = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    BY_HANDLE_FILE_INFORMATION outputInfo{};
    if (output == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(output, &outputInfo)) return false;
    HANDLE opened = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const UniqueWinHandle target(opened == INVALID_HANDLE_VALUE ? nullptr : opened);
    BY_HANDLE_FILE_INFORMATION targetInfo{};
    return target && GetFileInformationByHandle(target.Get(), &targetInfo) &&
           outputInfo.dwVolumeSerialNumber == targetInfo.dwVolumeSerialNumber &&
           outputInfo.nFileIndexHigh == targetInfo.nFileIndexHigh && outputInfo.nFileIndexLow == targetInfo.nFileIndexLow;
#else
    struct stat output {}, target {};
    return ::fstat(STDOUT_FILENO, &output) == 0 && ::stat(file.c_str(), &target) == 0 &&
           output.st_dev == target.st_dev && output.st_ino == target.st_ino;
#endif
}

#ifdef _WIN32
// Whether `file` opens as a device (NUL, CON, ...) rather than a file on a disk.
bool IsDevice(const fs::path& file) {
    HANDLE opened = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const UniqueWinHandle handle(opened == INVALID_HANDLE_VALUE ? nullptr : opened);
    return handle && GetFileType(handle.Get()) != FILE_TYPE_DISK;
}
#endif

// The export's bytes on standard output, as they are (no line-end translation).
void WriteToOutput(std::ostream& out, const std::string& bytes) {
#ifdef _WIN32
    if (&out == &std::cout) {
        std::cout.flush();
        _setmode(_fileno(stdout), _O_BINARY);
    }
#endif
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw CliError(kExitRegistry, "cannot write the export to standard output");
}

// An export deletes the numbers after the run: missing values, and those
// left behind by a longer run, which it has read. One that is there but
// cannot be read (a damaged hive key, say) stops it: importing the export
// would delete a value no one has seen.
void RefuseDeletingWhatIsThere(RegistryBackend& backend, const DeviceEntry& device,
                               const std::vector<std::string>& deleted) {
    std::unique_ptr<RegistryKey> key;
    if (backend.OpenKey(AdapterKeyPath(device.DeviceKey), ReadAccess, key) != win32::kSuccess) return;
    for (const std::string& name : deleted) {
        const long code = key->QueryValueInfo(name).code;
        if (code == win32::kFileNotFound || code == win32::kSuccess) continue;
        throw CliError(kExitRegistry, Named(device) + ": " + name + " cannot be read (error " + std::to_string(code) +
                                          "), but is there: an export deletes the values after the run, and importing "
                                          "it would delete this one. Nothing was exported");
    }
}

// Writes an export to `file`: a new file, or with --force a regular file
// replaced; never the registry file being worked on, under any of its names.
void WriteExportFile(const CommandOptions& options, const RegistrySource& source, const fs::path& file,
                     const std::string& bytes) {
    const auto write = [&](const NewFile& newFile) { WriteNewFile(newFile, bytes); };
#ifdef _WIN32
    if (IsDevice(file)) {
        throw CliError(kExitUsage, QuotedPath(file) + " names a device (as NUL, CON, COM1 or LPT1 do in every folder), "
                                                      "not a file; export writes a file");
    }
#endif
    std::error_code error;
    if (!fs::exists(fs::symlink_status(file, error))) {
        ReplaceOptions create;
        create.mayReplace = false;
        ReplaceFileSafely(file, write, create);
        return;
    }
    if (const std::optional<fs::path> edited = source.File(); edited && fs::equivalent(file, *edited, error)) {
        throw CliError(kExitUsage, QuotedPath(file) + " is the file of " + source.Describe() +
                                       "; export writes to another file");
    }
    const fs::file_status target = fs::status(file, error);
    if (!fs::is_regular_file(target)) {
        throw CliError(kExitUsage, QuotedPath(file) + (fs::exists(target) ? " is not a regular file" : " is a link to nothing") +
                                       "; export creates a new file or, with --force, replaces a regular file only");
    }
    if (!options.force) {
        throw CliError(kExitUsage, QuotedPath(file) + " exists; export does not replace it unless --force is given");
    }
    LockedFile locked = LockForUpdate(file, options.source.wait);
    ReplaceOptions replace;
#ifdef _WIN32
    replace.beforeMove = [&locked] { locked.handle.Reset(); };
#endif
    ReplaceFileSafely(locked.realPath, write, replace);
}

}  // namespace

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
        const AdapterRun adapter = ReadAdapterRun(*source, device, false);
        const Loaded loaded = LoadRun(adapter);
        WarnOfStoredForm(adapter, device, err);
        if (options.json) {
            nlohmann::json entry = AdapterJson(device);
            entry["lists"] = ListsJson(loaded.lists);
            entry["error"] = loaded.Stopped() ? nlohmann::json(AnsiToJsonText(loaded.fault))
                                                             : nlohmann::json(nullptr);
            report.push_back(entry);
        } else {
            if (&device != &devices.front()) out << "\n";
            PrintLists(out, device, loaded.lists);
        }
        if (loaded.Stopped()) {
            err << "quorvane-cli: " << Named(device) << ": reading stopped at " << loaded.fault
                << "; shown is what was read before it\n";
            if (firstError.empty()) firstError = loaded.fault;
        }
    }
    if (options.json) out << DumpJson({{"adapters", report}});
    if (!firstError.empty()) throw CliError(kExitRegistry, "not every stored resolution could be read");
}

void EditLists(const CommandOptions& options, std::ostream& out, std::ostream& err,
               const std::function<bool(const DeviceEntry&, AspectLists&)>& change) {
    Edit(options, out, err, change);
}

void Add(const CommandOptions& options, const std::vector<std::string>& modes,
         const std::optional<std::string>& classLabel, std::ostream& out, std::ostream& err) {
    CheckModes(modes);
    const std::optional<AspectClass> forced = classLabel ? std::optional(ClassFromLabel(*classLabel)) : std::nullopt;
    Edit(options, out, err, [&](const DeviceEntry& device, AspectLists& lists) {
        // New entries are gathered per class and inserted at once: adding
        // many modes takes n log n, not n per mode.
        std::array<std::vector<std::string>, kAspectClasses.size()> added;
        std::array<std::unordered_set<std::string>, kAspectClasses.size()> addedKeys;
        for (const std::string& mode : modes) {
            const ModeTextParts parts = SplitModeText(mode);
            const AspectClass own = ClassifyAspect(std::stoi(parts.width), std::stoi(parts.height));
            const AspectClass aspect = forced ? *forced : own;
            const std::size_t index = IndexOf(aspect);
            if (lists.ListOf(aspect).PositionOf(mode) >= 0 || !addedKeys[index].insert(EntryKey(mode)).second) {
                err << "quorvane-cli: " << Named(device) << ": " << mode << " is already listed under "
                    << InfoOf(aspect).columnLabel << "\n";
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
        WarnOfModesBeyond(options, device, fresh, err);
        bool changed = false;
        for (AspectClass aspect : kAspectClasses) {
            std::vector<std::string>& texts = added[IndexOf(aspect)];
            if (texts.empty()) continue;
            lists.ListOf(aspect).InsertMany(std::move(texts));
            changed = true;
        }
        return changed;
    });
}

void Remove(const CommandOptions& options, const std::vector<std::string>& modes, std::ostream& out, std::ostream& err) {
    CheckModes(modes, CheckModeToRemove);
    Edit(options, out, err, [&](const DeviceEntry& device, AspectLists& lists) {
        // One pass over each list: removing many modes takes time in
        // proportion to the modes and the entries.
        std::unordered_map<std::string, bool> found;  // entry key -> found in a list
        for (const std::string& mode : modes) found.emplace(EntryKey(mode), false);
        bool changed = false;
        for (AspectClass aspect : kAspectClasses) {
            changed = lists.ListOf(aspect).RemoveWhere([&](const std::string& entry) {
                const auto it = found.find(EntryKey(entry));
                if (it == found.end()) return false;
                it->second = true;
                return true;
            }) > 0 || changed;
        }
        for (const std::string& mode : modes) {
            if (!found[EntryKey(mode)]) err << "quorvane-cli: " << Named(device) << ": " << mode << " is not listed\n";
        }
        return changed;
    });
}

void Suggest(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    Edit(options, out, err, [](const DeviceEntry&, AspectLists& lists) {
        lists.FillSuggested();
        return true;
    });
}

void Clear(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    Edit(options, out, err, [](const DeviceEntry&, AspectLists& lists) {
        lists.ClearAll();
        return true;
    });
}

void Export(const CommandOptions& options, const fs::path& file, std::ostream& out) {
    if (file == "-" && options.json) {
        throw CliError(kExitUsage, "export - writes the file to standard output, where --json cannot go too");
    }
    std::unique_ptr<RegistrySource> source = Open(options, false);
    const DeviceEntry device = OneChosenAdapter(options, *source, "export");
    RegistryAccess registry(source->Backend(), ReadAccess);
    OpenForReading(registry, device.DeviceKey);
    const std::vector<NamedValue> run = ReadModeRun(registry, device.DeviceKey);
    // Deletions reach past 64 over the values that follow without a gap:
    // what a longer run leaves behind when an earlier export was imported
    // over it.
    int deleteUpTo = std::max(kExportDeletesUpTo, static_cast<int>(run.size()));
    while (registry.RegistryValueExists(ModeValueName(deleteUpTo + 1))) ++deleteUpTo;
    const RunReplacement replacement = ExportReplacement(run, deleteUpTo);
    RefuseDeletingWhatIsThere(source->Backend(), device, replacement.deleted);
    const std::string bytes = ExportRun(device.DeviceKey, replacement);
    if (file == "-") {
        if (const std::optional<fs::path> edited = source->File(); edited && &out == &std::cout && StandardOutputIs(*edited)) {
            throw CliError(kExitUsage, "standard output is the file of " + source->Describe() +
                                           "; export writes to another file");
        }
        WriteToOutput(out, bytes);
        return;
    }
    WriteExportFile(options, *source, file, bytes);
    if (options.json) {
        out << DumpJson({{"adapter", AdapterJson(device)}, {"file", file.string()}, {"values", run.size()}});
        return;
    }
    out << "Exported " << run.size() << (run.size() == 1 ? " value" : " values") << " of " << Named(device) << " to "
        << EscapedControls(file.string()) << "\n";
}

void Import(const CommandOptions& options, const fs::path& file, std::ostream& out, std::ostream& err) {
    const ImportedRun imported = ImportRun(ReadInputFile(file), file.string());
    if (imported.HoldsNoResolution() && !options.allowEmpty) {
        throw CliError(kExitUsage, file.string() +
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
    // The values are written back exactly as the file holds them; the lists
    // are what loading them shows (as far as it reads).
    AspectLists fromFile;
    try {
        LoadRunValues(imported.values, fromFile);
    } catch (const Error&) {
    }
    Edit(
        options, out, err,
        [&](const DeviceEntry& device, AspectLists& lists) {
            if (device.DeviceKey != imported.deviceKey && !options.json) {
                out << "Importing into " << Named(device) << " the values exported from adapter " << imported.deviceKey
                    << "\n";
            }
            lists = fromFile;
            return true;
        },
        // A file without values clears as a save of empty lists does: one empty block.
        imported.values.empty() ? nullptr : &imported.values);
}

}  // namespace quorvane::cli
