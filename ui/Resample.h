#pragma once
// Scaling a picture by area averaging: each pixel of the result is the mean
// of the source area it covers, weighted by how much of each source pixel it
// covers. Used to draw a picture at a size none of its bitmaps has.
#include <cstdint>
#include <vector>

namespace quorvane {

// 32-bit pixels, rows from the top, each pixel blue, green, red, alpha (the
// byte order of a 32-bit DIB), the colours premultiplied by alpha.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;  // width * height * 4 bytes
};

// `source` scaled to `width` x `height` (both at least 1). Because the
// colours are premultiplied, transparent pixels add no colour to their
// neighbours.
PixelImage ResampleArea(const PixelImage& source, int width, int height);

}  // namespace quorvane
