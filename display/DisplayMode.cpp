/*
 * Converts between mode texts and DisplayMode values, and looks up a stored mode among those a
 * driver offers.
 */
#include "display/DisplayMode.h"

#include <algorithm>
#include <cstdlib>

#include "model/ModeText.h"

namespace quorvane {

std::string ModeTextOf(const DisplayMode& mode) {
    return JoinModeText(std::to_string(mode.width), std::to_string(mode.height), std::to_string(mode.refresh));
}

// The form check comes first because std::stoi throws on text that is not a number.
std::optional<DisplayMode> DisplayModeOf(std::string_view modeText) {
    if (!IsWellFormedModeText(modeText)) return std::nullopt;
    const ModeTextParts parts = SplitModeText(modeText);
    return DisplayMode{std::stoi(parts.width), std::stoi(parts.height), std::stoi(parts.refresh)};
}

// Sorting comes first since std::unique drops only neighbouring duplicates.
std::vector<DisplayMode> DistinctModes(std::vector<DisplayMode> modes) {
    std::sort(modes.begin(), modes.end());
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    return modes;
}

// Size must match exactly; only the refresh rate has leeway. With 60 wanted and 61, 59 offered, 61
// is taken first, then 59 replaces it as the lower of two equal distances; an offered 60 would
// beat both.
std::optional<DisplayMode> FindOffered(const std::vector<DisplayMode>& offered, const DisplayMode& wanted) {
    std::optional<DisplayMode> best;
    for (const DisplayMode& mode : offered) {
        if (mode.width != wanted.width || mode.height != wanted.height) continue;
        const int distance = std::abs(mode.refresh - wanted.refresh);
        if (distance > kRefreshTolerance) continue;
        const bool nearer = !best || distance < std::abs(best->refresh - wanted.refresh) ||
                            (distance == std::abs(best->refresh - wanted.refresh) && mode.refresh < best->refresh);
        if (nearer) best = mode;
    }
    return best;
}

}  // namespace quorvane
