#pragma once
// What the tool's commands share: their options, the registry the options
// name, the adapters a command works on and an adapter's stored
// resolutions. The commands raise CliError on failure.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Backends.h"
#include "display/DisplaySystem.h"
#include "model/ClassLists.h"
#include "store/DeviceList.h"
#include "store/EditSession.h"
#include "store/KeptStore.h"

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
    // Who the present adapters are, in place of SetupAPI's display devices
    // when set (tests stand in their own).
    PresentAdapters presentAdapters;
    // --keep (import): the copy kept after the save must be taken, or the
    // command fails; without it a copy that cannot be kept is a warning.
    bool keep = false;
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
// The adapter key that --adapter gives ("1" is "0001"); bad input unless it
// is one to four digits up to kLastDeviceNumber.
std::string AdapterKeyOf(const std::string& given);
// The one adapter that `command` works on; bad usage when a match chose several.
DeviceEntry OneChosenAdapter(const CommandOptions& options, RegistrySource& source, const std::string& command);
struct Loaded {
    AspectLists lists;
    std::string fault;  // what stopped the load, in plain words; empty when it was whole
    // The load stopped on a fault: saving would replace values it left unread.
    bool Stopped() const { return !fault.empty(); }
};
// The lists loading makes of the adapter's stored run (store/EditSession.h).
Loaded Load(RegistrySource& source, const DeviceEntry& device);
// The same from a session's run.
Loaded LoadOf(EditSession& session, const DeviceEntry& device);

// Warns of bytes that loading ignores (they are no whole record), and of
// what a save would change beyond the edits: ignored bytes written as zero,
// an entry stored more than once kept once.
void WarnOfStoredForm(const EditSession& session, const DeviceEntry& device, std::ostream& err);

// What the tool says of writing where administrator rights are missing.
std::string ElevationHint();

}  // namespace quorvane::cli
