#pragma once
// The five aspect classes, everything that hangs on each of them, and the two
// numeric rules that go with them: ClassifyAspect and EvenHeight.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

enum class AspectClass { Ratio5x4, Ratio4x3, Ratio16x10, Ratio16x9, Other };

// Class order: left to right in the window, band order, save order.
inline constexpr std::array<AspectClass, 5> kAspectClasses{
    AspectClass::Ratio5x4, AspectClass::Ratio4x3, AspectClass::Ratio16x10, AspectClass::Ratio16x9, AspectClass::Other};

struct AspectInfo {
    std::string_view columnLabel;    // heads the class's list in the main window
    std::string_view tag;            // what a decoded record carries, e.g. "[16:9]"
    std::string_view dialogCaption;  // title of the add dialog for the class
    std::string_view listControl;    // the main-window list box showing the class
    int ratioWidth;                  // the ratio for EvenHeight, as a fraction
    int ratioHeight;                 //   ratioWidth / ratioHeight (5/4, 4/3, 8/5, 16/9, 1/1)
    int bandLow;                     // open band of width/height in hundredths,
    int bandHigh;                    //   bandLow/100 < q < bandHigh/100; 0,0 for Other
};

const AspectInfo& InfoOf(AspectClass aspect);

// Index of the class in class order, 0 to 4.
constexpr std::size_t IndexOf(AspectClass aspect) { return static_cast<std::size_t>(aspect); }

// The class whose dialog caption is exactly `caption` (case included), if any.
std::optional<AspectClass> AspectClassFromCaption(std::string_view caption);

// The class whose column label is `label` ("5:4" ... "Other"), letter case ignored.
std::optional<AspectClass> AspectClassFromLabel(std::string_view label);

// The class of a stored width and height (0 to 9999 each). The bands are tried
// in class order with exact integer comparisons; a quotient on a band's bound
// lies outside it. A zero height has no quotient: raises "Floating point
// division by zero", or "Invalid floating point operation" when the width is
// zero too.
AspectClass ClassifyAspect(std::int64_t width, std::int64_t height);

// The height proposed for `width` in the class: width divided by the class's
// ratio, truncated toward zero, then moved one step away from zero when odd.
// Computed in 64 bits, so every 32-bit width has an exact result.
std::int64_t EvenHeight(std::int32_t width, AspectClass aspect);

}  // namespace quorvane
