#pragma once
// A resolution given on the command line ("1920x1080 60Hz").
#include <string_view>

namespace quorvane::cli {

// Raises CliError (usage) when `mode` is no resolution the tool works with:
// not well-formed (ModeTextFault, as the window checks it), or with a width,
// height or refresh rate of zero, which no display shows and a timing
// formula cannot take.
void CheckModeArgument(std::string_view mode);

// The same for a resolution to be removed: only well-formed, so that an entry
// stored with a zero width or refresh rate can be taken out.
void CheckModeToRemove(std::string_view mode);

}  // namespace quorvane::cli
