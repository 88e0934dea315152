#pragma once
// One display mode as a driver offers it (width, height and refresh rate in
// whole hertz), and how a stored resolution is found among the modes offered.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

struct DisplayMode {
    int width = 0;
    int height = 0;
    int refresh = 0;  // Hz as Windows reports it: 59 for 59.94 Hz
    friend auto operator<=>(const DisplayMode&, const DisplayMode&) = default;
};

// Windows rounds fractional rates down (59.94 Hz is reported as 59), so an
// offered rate one hertz off the stored one is the same mode.
inline constexpr int kRefreshTolerance = 1;

// "1920x1080 60Hz".
std::string ModeTextOf(const DisplayMode& mode);

// The mode of a well-formed ModeText ("1000x600 60Hz"); nullopt for any other text.
std::optional<DisplayMode> DisplayModeOf(std::string_view modeText);

// The modes in ascending order (width, height, refresh), each once.
std::vector<DisplayMode> DistinctModes(std::vector<DisplayMode> modes);

// The offered mode that is `wanted`: same width and height, refresh within
// kRefreshTolerance; the one with the nearest refresh (the lower on a tie).
std::optional<DisplayMode> FindOffered(const std::vector<DisplayMode>& offered, const DisplayMode& wanted);

}  // namespace quorvane
