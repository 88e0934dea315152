#pragma once
// The commands about monitors: what each monitor's EDID says (`monitors`),
// the verdict of every stored resolution on every monitor of the adapter
// (`check`), and the timings the VESA formulas give a mode (`timing`). The
// monitors are the live ones, or those of the EDID files given with --edid;
// with --edid, `monitors` needs no registry, and `check` works on a .reg
// file or an offline hive too. A verdict explains; it changes nothing.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandsShared.h"
#include "display/KnownMonitors.h"

namespace quorvane::cli {

void Monitors(const CommandOptions& options, std::ostream& out, std::ostream& err);
void Check(const CommandOptions& options, std::ostream& out, std::ostream& err);
void Timing(const CommandOptions& options, const std::string& mode, std::ostream& out);

// The monitors of the --edid files, in the order given. Raises CliError: 1
// for a file that cannot be read, 2 for one that holds no EDID.
std::vector<KnownMonitor> MonitorsOfFiles(const std::vector<std::string>& files);

// Commands without --edid read the running system's monitors: bad usage
// with --registry or --hive, and where no live system is.
void RequireLiveMonitors(const CommandOptions& options, const std::string& command);
// The live monitors of `device`; CliError (1) when they cannot be read.
std::vector<KnownMonitor> LiveMonitors(DisplaySystem& display, const DeviceEntry& device);

// What `check` and `propose` read: the registry (for reading), the chosen
// adapters, and each adapter's monitors: those of the --edid files, or the
// live ones (RequireLiveMonitors).
class JudgedAdapters {
public:
    // `command` names the command in the usage error.
    JudgedAdapters(const CommandOptions& options, const std::string& command);
    RegistrySource& Source() { return *source_; }
    const std::vector<DeviceEntry>& Devices() const { return devices_; }
    std::vector<KnownMonitor> MonitorsOf(const DeviceEntry& device) const;

private:
    std::vector<KnownMonitor> files_;
    std::unique_ptr<RegistrySource> source_;
    std::vector<DeviceEntry> devices_;
    std::unique_ptr<DisplaySystem> display_;
};

// The monitors `add` judges new resolutions against on `device`: the
// --edid files, else the live adapter's (where the registry is the live
// one); none otherwise. Monitors that cannot be read are a warning on
// `err`, never a failure: a verdict never stops an edit by itself.
std::vector<KnownMonitor> MonitorsForEdit(const CommandOptions& options, const DeviceEntry& device, std::ostream& err);

// Says on `err` which new entries are beyond every known monitor of the
// device; with --strict refuses them instead (CliError, exit code 2).
void WarnOfModesBeyond(const CommandOptions& options, const DeviceEntry& device, const std::vector<std::string>& added,
                       std::ostream& err);

}  // namespace quorvane::cli
