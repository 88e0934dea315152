#include "model/Edid.h"

#include <cmath>
#include <cstdio>
#include <numeric>

#include "model/EdidBlocks.h"
#include "model/Error.h"

namespace quorvane {
namespace {

constexpr std::uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

bool SameMode(const EdidMode& a, const EdidMode& b) {
    return a.width == b.width && a.height == b.height && a.interlaced == b.interlaced &&
           std::lround(a.refresh) == std::lround(b.refresh);
}

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

void CheckSum(EdidBlock block, int index, EdidCollector& collector) {
    const unsigned sum = std::accumulate(block.begin(), block.end(), 0u);
    if (sum % 256 != 0) {
        collector.Warn(BlockName(index) + " has a wrong checksum " + Hex(block[127]) + " (should be " +
                       Hex(block[127] - sum) + ")");
    }
}

}  // namespace

std::string_view ModeSourceText(ModeSource source) {
    switch (source) {
    case ModeSource::Detailed: return "detailed";
    case ModeSource::Standard: return "standard";
    case ModeSource::Established: return "established";
    case ModeSource::Cta: return "cta";
    case ModeSource::DisplayId: return "displayid";
    }
    return "detailed";
}

std::string_view RangeLimitsKindText(RangeLimitsKind kind) {
    switch (kind) {
    case RangeLimitsKind::Gtf: return "GTF";
    case RangeLimitsKind::Bare: return "Bare Limits";
    case RangeLimitsKind::GtfSecondary: return "Secondary GTF";
    case RangeLimitsKind::Cvt: return "CVT";
    case RangeLimitsKind::DisplayId: return "DisplayID";
    }
    return "GTF";
}

std::optional<double> RangeLimits::PixelClockLimitMHz() const {
    if (exactMaxPixelClockMHz) return exactMaxPixelClockMHz;
    if (maxPixelClockMHz) return static_cast<double>(*maxPixelClockMHz);
    return std::nullopt;
}

std::string BlockName(int index) { return "block " + std::to_string(index); }

void EdidCollector::AddMode(const EdidMode& mode) {
    // A timing can come out without a size or a rate (an interlaced one of a
    // single line, say): it names no mode a resolution could be.
    if (mode.width <= 0 || mode.height <= 0 || !std::isfinite(mode.refresh)) {
        Warn("a " + std::string(ModeSourceText(mode.source)) + " timing of " + std::to_string(mode.width) + "x" +
             std::to_string(mode.height) + " names no mode and is left out");
        return;
    }
    for (EdidMode& known : edid_.modes) {
        if (SameMode(known, mode)) {
            known.native = known.native || mode.native;
            return;
        }
    }
    edid_.modes.push_back(mode);
}

void EdidCollector::Warn(std::string text) { edid_.warnings.push_back(std::move(text)); }

Edid ParseEdid(std::span<const std::uint8_t> bytes, std::string_view source) {
    if (bytes.size() < 128) {
        throw Error(std::string(source) + " is not an EDID: it holds " + std::to_string(bytes.size()) +
                    " bytes, fewer than the 128 of a base block");
    }
    if (!std::equal(std::begin(kHeader), std::end(kHeader), bytes.begin())) {
        throw Error(std::string(source) + " is not an EDID: its first eight bytes are not the EDID header");
    }
    Edid edid;
    EdidCollector collector(edid);
    const auto blockAt = [&](std::size_t index) { return EdidBlock(bytes.data() + 128 * index, 128); };

    CheckSum(blockAt(0), 0, collector);
    ReadBaseBlock(blockAt(0), collector);

    const std::size_t whole = bytes.size() / 128;
    const std::size_t stated = bytes[126];
    if (bytes.size() % 128 != 0) {
        collector.Warn(BlockName(static_cast<int>(whole)) + " is truncated: " + std::to_string(bytes.size() % 128) +
                       " of its 128 bytes are there; it is left out");
    }
    if (stated + 1 > whole) {
        collector.Warn("the base block announces " + std::to_string(stated) + " extension blocks but " +
                       std::to_string(whole - 1) + " follow");
    } else if (stated + 1 < whole) {
        collector.Warn("the base block announces " + std::to_string(stated) + " extension blocks but " +
                       std::to_string(whole - 1) + " follow; all are read");
    }
    for (std::size_t i = 1; i < whole; ++i) {
        const EdidBlock block = blockAt(i);
        const int index = static_cast<int>(i);
        CheckSum(block, index, collector);
        switch (block[0]) {
        case 0x02: ReadCtaBlock(block, index, collector); break;
        case 0x70: ReadDisplayIdBlock(block, index, collector); break;
        default: break;  // block maps, vendor blocks and the like: nothing to read here
        }
    }

    // The first native detailed timings CTA counts (across every block).
    if (collector.ctaNativeDetailed > 0) {
        int seen = 0;
        for (EdidMode& mode : edid.modes) {
            if (mode.source != ModeSource::Detailed) continue;
            if (++seen > collector.ctaNativeDetailed) break;
            mode.native = true;
        }
    }
    if (!edid.native) edid.native = collector.preferredDisplayId ? collector.preferredDisplayId : collector.nativeCta;
    edid.link = LinkOf(edid);
    return edid;
}

}  // namespace quorvane
