#pragma once
// The CTA-861 video identification codes (VICs) a short video descriptor
// names: 1 to 127 and 193 to 219.
#include <cstdint>

namespace quorvane {

struct CtaVideoCode {
    int width = 0, height = 0;  // height of the frame, also when interlaced
    double refresh = 0;         // Hz, field rate when interlaced
    bool interlaced = false;
    std::uint32_t pixelClockKHz = 0;
};

// Null for a code no table entry has (0, 128 to 192, 220 and up).
const CtaVideoCode* FindCtaVideoCode(int vic);

}  // namespace quorvane
