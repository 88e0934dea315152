/*
 * Keeps one table row of facts for each aspect class and answers questions from it. InfoOf picks
 * the row by the enum's value, and the lookups by caption and by label scan the classes in order
 * through it. ClassifyAspect goes from a size to its class using the bands, while EvenHeight goes
 * from a width and a class to a height using the ratio.
 */
#include "model/Ratios.h"

#include "model/Error.h"
#include "model/TextCase.h"

namespace quorvane {
namespace {

// The rows must stand in the order of the enumerators, since InfoOf indexes by the enum's value.
constexpr std::array<AspectInfo, 5> kInfo{{
    {"5:4", "[5:4]", "Aspect Ratio 5:4", "ListBox54", 5, 4, 124, 126},
    {"4:3", "[4:3]", "Aspect Ratio 4:3", "ListBox43", 4, 3, 132, 134},
    {"16:10", "[16:10]", "Aspect Ratio 16:10", "ListBox1610", 8, 5, 159, 161},
    {"16:9", "[16:9]", "Aspect Ratio 16:9", "ListBox169", 16, 9, 176, 178},
    {"Other", "[X:X]", "Aspect Ratio X:X", "ListBoxXX", 1, 1, 0, 0},
}};

}  // namespace

const AspectInfo& InfoOf(AspectClass aspect) { return kInfo[IndexOf(aspect)]; }

std::optional<AspectClass> AspectClassFromCaption(std::string_view caption) {
    for (AspectClass aspect : kAspectClasses) {
        if (InfoOf(aspect).dialogCaption == caption) return aspect;
    }
    return std::nullopt;
}

std::optional<AspectClass> AspectClassFromLabel(std::string_view label) {
    for (AspectClass aspect : kAspectClasses) {
        if (EqualIgnoringCase(InfoOf(aspect).columnLabel, label)) return aspect;
    }
    return std::nullopt;
}

AspectClass ClassifyAspect(std::int64_t width, std::int64_t height) {
    if (height == 0) {
        throw Error(width == 0 ? "Invalid floating point operation" : "Floating point division by zero");
    }
    const std::int64_t scaledWidth = 100 * width;
    for (AspectClass aspect : kAspectClasses) {
        const AspectInfo& info = InfoOf(aspect);
        if (info.bandLow == 0) continue;
        // Cross-multiplied, so nothing is rounded: for 1366x768, 136600 lies between 176 * 768 =
        // 135168 and 178 * 768 = 136704, which is 16:9.
        if (info.bandLow * height < scaledWidth && scaledWidth < info.bandHigh * height) {
            return aspect;
        }
    }
    return AspectClass::Other;
}

std::int64_t EvenHeight(std::int32_t width, AspectClass aspect) {
    const AspectInfo& info = InfoOf(aspect);
    // The quotient drops its fraction (C++ division truncates toward zero);
    // an odd quotient then moves one step away from zero, to an even height.
    std::int64_t height = std::int64_t{width} * info.ratioHeight / info.ratioWidth;
    // 1400 in 16:9 gives 787, which becomes 788.
    if (height % 2 != 0) height += height > 0 ? 1 : -1;
    return height;
}

}  // namespace quorvane
