#pragma once
// VESA's Display Monitor Timings (DMT): the modes with an ID, some of them
// also with the two-byte code an EDID's standard timing gives them.
#include <cstdint>

namespace quorvane {

struct DmtTiming {
    int id = 0;                      // the DMT ID, 0x01 to 0x58
    std::uint16_t standardCode = 0;  // the standard timing's two bytes (first << 8 | second); 0 for none
    int width = 0, height = 0;       // height of the frame, also when interlaced
    std::uint32_t pixelClockKHz = 0;
    int hTotal = 0, vTotal = 0;  // vTotal: the frame's lines
    bool interlaced = false;

    // Hz; the field rate when interlaced.
    double Refresh() const {
        return pixelClockKHz * 1000.0 * (interlaced ? 2 : 1) / (static_cast<double>(hTotal) * vTotal);
    }
};

// Null for an ID or a code no DMT has.
const DmtTiming* FindDmtById(int id);
const DmtTiming* FindDmtByStandardCode(std::uint16_t code);

}  // namespace quorvane
