/*
 * Scales an image one axis at a time. AxisTaps works out which source pixels each target pixel
 * covers and with what share; ResampleArea applies the column shares to every source row, then the
 * row shares to that intermediate buffer. The buffer holds doubles, so values are rounded only
 * once, at the end.
 */
#include "ui/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quorvane {
namespace {

struct Tap {
    int index;
    double weight;
};

// For each of `to` target pixels along one axis, the source pixels it covers
// out of `from`, with weights summing to 1.
std::vector<std::vector<Tap>> AxisTaps(int from, int to) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
    // From 3 pixels to 2 the scale is 1.5: target 0 covers 0 to 1.5, taking pixel 0 with weight
    // 2/3 and pixel 1 with 1/3. When enlarging, the scale is below 1 and a target pixel may lie
    // wholly within one source pixel, which then has weight 1.
    const double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double begin = i * scale;
        const double end = (i + 1) * scale;
        // The test against from keeps the index inside the source even if end is rounded slightly
        // past it.
        for (int j = static_cast<int>(std::floor(begin)); j < from && j < end; ++j) {
            const double overlap = std::min(end, j + 1.0) - std::max(begin, static_cast<double>(j));
            if (overlap > 0) taps[static_cast<std::size_t>(i)].push_back({j, overlap / scale});
        }
    }
    return taps;
}

}  // namespace

PixelImage ResampleArea(const PixelImage& source, int width, int height) {
    PixelImage result{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    const auto columns = AxisTaps(source.width, width);
    const auto rows = AxisTaps(source.height, height);
    // Across first, into a buffer of source rows by target columns.
    std::vector<double> across(static_cast<std::size_t>(source.height) * width * 4, 0.0);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < width; ++x) {
            double* out = &across[(static_cast<std::size_t>(y) * width + x) * 4];
            for (const Tap& tap : columns[static_cast<std::size_t>(x)]) {
                const std::uint8_t* in = &source.bgra[(static_cast<std::size_t>(y) * source.width + tap.index) * 4];
                for (int c = 0; c < 4; ++c) out[c] += in[c] * tap.weight;
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sum[4] = {};
            for (const Tap& tap : rows[static_cast<std::size_t>(y)]) {
                const double* in = &across[(static_cast<std::size_t>(tap.index) * width + x) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += in[c] * tap.weight;
            }
            std::uint8_t* out = &result.bgra[(static_cast<std::size_t>(y) * width + x) * 4];
            // Rounds to nearest, where the cast alone would cut 127.9 to 127; the clamp keeps the
            // value within a byte.
            for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
        }
    }
    return result;
}

}  // namespace quorvane
