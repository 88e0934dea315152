#pragma once
// The tool's commands. Each opens the registry it is pointed at, works
// through the same store operations as the window (EnumerateDevices,
// LoadCustomModes, SaveCustomModes), prints its answer to `out` and raises
// CliError on failure. Warnings go to `err`.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Backends.h"
#include "display/DisplaySystem.h"
#include "model/ClassLists.h"
#include "store/CustomModes.h"
#include "store/DeviceList.h"
#include "store/RegistryAccess.h"

namespace quorvane::cli {

struct CommandOptions {
    SourceOptions source;
    std::optional<std::string> adapter;       // --adapter KEY
    std::optional<std::string> adapterMatch;  // --adapter-match TEXT
    bool json = false;                        // --json
    bool dryRun = false;                      // --dry-run
    bool force = false;                       // --force
    std::vector<std::string> edidFiles;       // --edid FILE (repeatable): these monitors, not the live ones
    bool strict = false;                      // --strict: add refuses a mode beyond every known monitor
    bool allowEmpty = false;                  // --allow-empty (import)
    // Opens the registry in place of OpenSource when set (tests stand in a
    // registry of their own for the live one).
    std::function<std::unique_ptr<RegistrySource>(const SourceOptions&, bool forWriting)> openSource;
    // Opens the live display system (restart, modes, try) in place of
    // OpenLiveDisplay when set (tests stand in a display of their own).
    std::function<std::unique_ptr<DisplaySystem>()> openDisplay;
    // Where warnings go (standard error); none when null.
    std::ostream* warnings = nullptr;
};

// What the commands share: the registry the options name, an adapter's
// name for messages, the adapters a command works on (--adapter,
// --adapter-match, or the last one, as the window selects it at start) and
// an adapter's stored resolutions (with the error that stopped the load).
std::unique_ptr<RegistrySource> Open(const CommandOptions& options, bool forWriting);
std::string Named(const DeviceEntry& device);
// An adapter whose description cannot be read is left out with a warning
// that names it (to `warnings` when given).
std::vector<DeviceEntry> Adapters(RegistrySource& source, std::ostream* warnings = nullptr);
std::vector<DeviceEntry> ChosenAdapters(const CommandOptions& options, RegistrySource& source);
// The one adapter that `command` works on; bad usage when a match chose several.
DeviceEntry OneChosenAdapter(const CommandOptions& options, RegistrySource& source, const std::string& command);
// One adapter's run, read once: the key stays open for the save that follows.
struct AdapterRun {
    std::unique_ptr<RegistryAccess> registry;  // the adapter's key, open when it exists and may be read
    std::string writeRefusal;                  // why it does not open for writing; empty when it does or was not asked to
    std::vector<NamedValue> run;               // what a save replaces (value 1 if present, then 2, 3, ...)
    std::string readError;                     // the run could not be read: why
};
AdapterRun ReadAdapterRun(RegistrySource& source, const DeviceEntry& device, bool forWriting);
struct Loaded {
    AspectLists lists;
    std::string fault;  // what stopped the load, in plain words; empty when it was whole
    // The load stopped on a fault: saving would replace values it left unread.
    bool Stopped() const { return !fault.empty(); }
};
// The lists loading makes of the run.
Loaded LoadRun(const AdapterRun& adapter);
Loaded Load(RegistrySource& source, const DeviceEntry& device);

// The edit every changing command makes: each chosen adapter's run read
// and loaded, `change` edits its lists (false: nothing to change for it),
// the save planned and checked for all, then applied (or shown, with
// --dry-run), under the lock and with the backup of the registry it works on.
void EditLists(const CommandOptions& options, std::ostream& out, std::ostream& err,
               const std::function<bool(const DeviceEntry&, AspectLists&)>& change);

void ListAdapters(const CommandOptions& options, std::ostream& out);
void Show(const CommandOptions& options, std::ostream& out, std::ostream& err);
void Add(const CommandOptions& options, const std::vector<std::string>& modes,
         const std::optional<std::string>& classLabel, std::ostream& out, std::ostream& err);
void Remove(const CommandOptions& options, const std::vector<std::string>& modes, std::ostream& out, std::ostream& err);
void Suggest(const CommandOptions& options, std::ostream& out, std::ostream& err);
void Clear(const CommandOptions& options, std::ostream& out, std::ostream& err);
void Export(const CommandOptions& options, const std::filesystem::path& file, std::ostream& out);
void Import(const CommandOptions& options, const std::filesystem::path& file, std::ostream& out, std::ostream& err);

}  // namespace quorvane::cli
