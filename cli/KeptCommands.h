#pragma once
// The tool's commands on kept sets (store/KeptStore.h): the copies of each
// adapter's values taken after every save to the live registry, so that the
// values a driver update lost can be restored, by hand, by a script or by a
// scheduled task.
#include <optional>
#include <ostream>
#include <string>

#include "cli/CommandsShared.h"

namespace quorvane::cli {

// The kept sets with their states (and, with --json, in JSON).
void Kept(const CommandOptions& options, std::ostream& out, std::ostream& err);
// Takes a copy of each chosen adapter's values as they stand now.
void Keep(const CommandOptions& options, std::ostream& out);
// Drops the kept set named `name` (its instance ID, as 'kept' lists it), or
// without a name those of the chosen adapters.
void Forget(const CommandOptions& options, const std::optional<std::string>& name, std::ostream& out);

struct RestoreKeptOptions {
    bool check = false;        // write nothing; the exit code says whether any needs restoring
    bool installTask = false;  // register the scheduled task that runs restore-kept
    bool removeTask = false;   // remove it
};

// Restores the kept sets that are missing (changed ones only with --force)
// through the edit path, each with the same checks as a save; nothing when
// every set is in place. Gives the exit code: with --check 1 when a set needs
// restoring, else 0.
int RestoreKept(const CommandOptions& options, const RestoreKeptOptions& restore, std::ostream& out, std::ostream& err);

// Who the present adapters are: the options' stand-in, else (Windows) the
// display devices SetupAPI lists. Raises CliError where there are none to
// ask (another system).
std::vector<AdapterIdentity> PresentAdaptersOf(const CommandOptions& options);

// Refuses (bad usage) a command on kept sets over a registry file or hive:
// they are kept in the live registry only.
void RequireLive(const RegistrySource& source, const std::string& command);

}  // namespace quorvane::cli
