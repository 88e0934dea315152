#pragma once
// `propose`: the resolutions each monitor will show that the adapter's lists
// do not hold yet, with where each comes from, its verdict and its list.
// The monitors are the live ones, or those of the --edid files; with --edid
// alone no registry is read (nothing counts as stored), with --edid and
// --registry or --hive the chosen adapters' stored lists are left out.
// `propose --add` adds them to their lists as `add` does.
#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandsShared.h"

namespace quorvane::cli {

struct ProposeOptions {
    bool add = false;               // --add
    std::vector<std::string> from;  // --from listed,in_range,faster,scaled (empty: all)
};

void Propose(const CommandOptions& options, const ProposeOptions& propose, std::ostream& out, std::ostream& err);

}  // namespace quorvane::cli
