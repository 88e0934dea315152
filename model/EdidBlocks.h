#pragma once
// The pieces ParseEdid puts together: one reader per kind of block, all
// adding to the same Edid through an EdidCollector. Internal to the model.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/DmtTimings.h"
#include "model/Edid.h"

namespace quorvane {

using EdidBlock = std::span<const std::uint8_t, 128>;

class EdidCollector {
public:
    explicit EdidCollector(Edid& edid) : edid_(edid) {}

    Edid& edid() { return edid_; }

    // Adds a listed mode unless one of the same size, scan and whole-hertz
    // refresh is there already (a native flag on the new one still marks it).
    void AddMode(const EdidMode& mode);
    void Warn(std::string text);

    // The first preferred DisplayID timing and the first native CTA mode, the
    // stand-ins for a base block without a detailed timing.
    std::optional<EdidMode> preferredDisplayId;
    std::optional<EdidMode> nativeCta;
    int detailedSeen = 0;       // detailed timings read so far, all blocks
    int ctaNativeDetailed = 0;  // how many of the first detailed timings CTA calls native

private:
    Edid& edid_;
};

// An 18-byte detailed timing descriptor; absent when its pixel clock is 0
// (a display descriptor). `where` names it in warnings ("block 1").
std::optional<EdidMode> ReadDetailedTiming(std::span<const std::uint8_t, 18> bytes, std::string_view where,
                                           EdidCollector& collector);

void ReadBaseBlock(EdidBlock block, EdidCollector& collector);
void ReadCtaBlock(EdidBlock block, int index, EdidCollector& collector);
void ReadDisplayIdBlock(EdidBlock block, int index, EdidCollector& collector);

// "block 2" in warnings.
std::string BlockName(int index);

// A DMT mode as a listed mode: its size and exact refresh.
EdidMode DmtMode(const DmtTiming& dmt, ModeSource source);

}  // namespace quorvane
