#pragma once
// An adapter's run of DALNonStandardModesBCD values as stored, and what a
// save would make of it.
#include <string>
#include <vector>

#include "model/ClassLists.h"
#include "store/RegistryBackend.h"

namespace quorvane::cli {

// The values DALNonStandardModesBCD1, 2, ... up to the first missing number,
// exactly as stored (any type), as loading reads them. Raises CliError when
// the adapter's key cannot be opened or a value cannot be read.
std::vector<NamedValue> ReadModeRun(RegistryBackend& backend, const std::string& deviceKey);

// What saving `lists` to the adapter changes, worked out on a copy of the
// adapter's values through the store's own save: the values written (in
// number order) and the names of the values deleted and not written again.
struct SavePlan {
    std::vector<NamedValue> written;
    std::vector<std::string> deleted;
};
SavePlan PlanSave(RegistryBackend& backend, const std::string& deviceKey, AspectLists lists);

}  // namespace quorvane::cli
