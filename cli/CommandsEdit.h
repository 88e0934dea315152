#pragma once
// The tool's edit of adapters' stored resolutions, on the store's edit
// session (store/EditSession.h): every chosen adapter's run is read once and
// loaded, changed, planned and checked before the first is saved; then each
// plan is applied, or with --dry-run shown. Its messages, the commit of a
// file or hive (with its backup) and the JSON answer are the tool's.
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandsShared.h"

namespace quorvane::cli {

// Changes one adapter's lists; false when there is nothing to change for it.
using ChangeLists = std::function<bool(const DeviceEntry& device, AspectLists& lists)>;

// Refuses (CliError) without --force when a load stopped on a value it could
// not read, since saving would replace it; with --force warns to `err`.
// With `exactRun`, each adapter's run is replaced by its values exactly as
// given (an import of an export), not by blocks of its lists: the run a save
// replaces and the values `exactRun` deletes go, its values are written.
void EditLists(const CommandOptions& options, std::ostream& out, std::ostream& err, const ChangeLists& change,
               const RunReplacement* exactRun = nullptr);

// New entries gathered per class, to be inserted at once: adding many
// takes n log n, not n per entry.
using EntriesPerClass = std::array<std::vector<std::string>, kAspectClasses.size()>;
// Inserts each class's entries into its list (moved out of `added`); true
// when any was inserted.
bool InsertPerClass(AspectLists& lists, EntriesPerClass& added);

}  // namespace quorvane::cli
