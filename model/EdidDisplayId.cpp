// A DisplayID extension block: its type I (DisplayID 1.x) and type VII
// (DisplayID 2.x) detailed timings, the VESA DMT modes it lists and its range
// limits blocks.
#include <algorithm>
#include <string>

#include "model/EdidBlocks.h"

namespace quorvane {
namespace {

constexpr int kTypeITimings = 0x03;
constexpr int kDmtTimings = 0x07;
constexpr int kRangeLimits = 0x09;
constexpr int kTypeVIITimings = 0x22;
constexpr int kDynamicRangeLimits = 0x25;
constexpr std::size_t kTimingSize = 20;

// The low byte comes first and nothing checks the bounds, so the caller must supply every byte
// read. Bytes 7F 07 give 0x077F, 1919, which a field stored as one less than its value turns into
// 1920.
int Word(std::span<const std::uint8_t> x, std::size_t at) { return x[at] | (x[at + 1] << 8); }
int Triple(std::span<const std::uint8_t> x, std::size_t at) { return x[at] | (x[at + 1] << 8) | (x[at + 2] << 16); }

// `blockRevision`: the data block's; from revision 2 on bit 7 of byte 3 means
// YCbCr 4:2:0 instead of preferred.
void ReadTiming(std::span<const std::uint8_t> x, bool typeVII, int blockRevision, const std::string& where,
                EdidCollector& collector) {
    Timing t;
    t.pixelClockKHz = static_cast<std::uint32_t>((typeVII ? 1 : 10) * (1 + Triple(x, 0)));
    t.interlaced = (x[3] & 0x10) != 0;
    t.hActive = 1 + Word(x, 4);
    const int hBlank = 1 + Word(x, 6);
    // Bit 15 of the front porch word is the sync polarity, so it is masked off here and read on
    // its own below.
    t.hFrontPorch = 1 + (x[8] | ((x[9] & 0x7F) << 8));
    t.hSyncPositive = (x[9] & 0x80) != 0;
    t.hSync = 1 + Word(x, 10);
    t.vActive = 1 + Word(x, 12);
    const int vBlank = 1 + Word(x, 14);
    t.vFrontPorch = 1 + (x[16] | ((x[17] & 0x7F) << 8));
    t.vSyncPositive = (x[17] & 0x80) != 0;
    t.vSync = 1 + Word(x, 18);
    // The back porch is not stored but is what the blanking leaves: 280 less a front porch of 88
    // and a sync of 44 is 148. Inconsistent bytes make it negative, which is tested further down.
    t.hBackPorch = hBlank - t.hFrontPorch - t.hSync;
    t.vBackPorch = vBlank - t.vFrontPorch - t.vSync;
    t.hTotal = t.hActive + hBlank;
    t.vTotal = t.vActive + vBlank;
    if (t.interlaced) {  // the figures are those of the frame; keep one field's
        t.vActive /= 2;
        t.vFrontPorch /= 2;
        t.vSync /= 2;
        t.vBackPorch /= 2;
        // Each halving drops an odd line, so the total is summed again from the parts instead of
        // being halved. A frame of 1080 active lines with porches and sync of 4, 10 and 31 becomes
        // 540 + 2 + 5 + 15 = 562.
        t.vTotal = t.vActive + t.vFrontPorch + t.vSync + t.vBackPorch;
    }
    // This has to follow the halving, so that the rates come from one field's totals; the mode's
    // refresh is taken from them below.
    SetRates(t);
    // The warning does not drop the timing: it is still recorded and offered as a mode.
    if (t.hBackPorch < 0 || t.vBackPorch < 0) {
        collector.Warn(where + " has a timing (" + std::to_string(t.hActive) + "x" +
                       std::to_string(t.interlaced ? 2 * t.vActive : t.vActive) +
                       ") whose porches and sync are wider than its blanking");
    }
    // Every timing is kept here, even one whose mode AddMode then merges with a known one or
    // refuses.
    collector.edid().detailed.push_back(t);
    EdidMode mode;
    mode.width = t.hActive;
    mode.height = t.interlaced ? 2 * t.vActive : t.vActive;
    mode.refresh = t.vFreqHz;
    mode.interlaced = t.interlaced;
    mode.pixelClockKHz = t.pixelClockKHz;
    mode.source = ModeSource::DisplayId;
    mode.native = blockRevision < 2 && (x[3] & 0x80) != 0;
    mode.timing = t;
    // Only the first preferred timing is kept, whether or not AddMode finds its mode already
    // listed.
    if (mode.native && !collector.preferredDisplayId) collector.preferredDisplayId = mode;
    collector.AddMode(mode);
}

RangeLimits LimitsFrom(double maxClockMHz, int vMinHz, int vMaxHz) {
    RangeLimits limits;
    limits.kind = RangeLimitsKind::DisplayId;
    limits.exactMaxPixelClockMHz = maxClockMHz;
    // The whole-number limit drops the fraction, 148.5 becoming 148; PixelClockLimitMHz returns
    // the exact figure first.
    limits.maxPixelClockMHz = static_cast<int>(maxClockMHz);
    limits.vMinHz = vMinHz;
    limits.vMaxHz = vMaxHz;
    return limits;
}

// The limits come by value so that a bad range can be zeroed while the other range and the pixel
// clock are kept. The first block to get here sets the EDID's limits; a later one can still warn
// but changes nothing.
void SetLimits(RangeLimits limits, const std::string& where, EdidCollector& collector) {
    if (limits.vMinHz == 0 || limits.vMaxHz == 0 || limits.vMinHz > limits.vMaxHz) {
        collector.Warn(where + " gives a vertical range of " + std::to_string(limits.vMinHz) + "-" +
                       std::to_string(limits.vMaxHz) + " Hz; it is left out");
        limits.vMinHz = limits.vMaxHz = 0;
    }
    if (limits.hMinKHz > limits.hMaxKHz) {
        collector.Warn(where + " gives a horizontal range of " + std::to_string(limits.hMinKHz) + "-" +
                       std::to_string(limits.hMaxKHz) + " kHz; it is left out");
        limits.hMinKHz = limits.hMaxKHz = 0;
    }
    if (!collector.edid().limits) collector.edid().limits = limits;
}

}  // namespace

void ReadDisplayIdBlock(EdidBlock b, int index, EdidCollector& collector) {
    const std::string where = BlockName(index) + " (DisplayID)";
    const int sectionLength = b[2];
    // The section: five header bytes (from the tag on), the data blocks, one
    // checksum byte; the EDID block's checksum is byte 127.
    int end = 5 + sectionLength;
    // `end` is the index of the section's checksum byte, so a section length of 121 just fits and
    // 122 is cut back.
    if (end > 126) {
        collector.Warn(where + " says its data run to byte " + std::to_string(end) +
                       ", past the block; reading to byte 126");
        end = 126;
    }
    // The sum starts after the extension's tag byte and takes in the checksum itself, which brings
    // it to a multiple of 256: other bytes adding up to 496 need a checksum of 16. A mismatch only
    // warns.
    unsigned sum = 0;
    for (int i = 1; i <= end && i < 127; ++i) sum += b[i];
    if (end < 127 && sum % 256 != 0) collector.Warn(where + " has a wrong section checksum");

    int at = 5;
    // A data block opens with three bytes, its tag, revision and payload length, and these must
    // lie before the checksum.
    while (at + 3 <= end) {
        const int tag = b[at];
        const int length = b[at + 2];
        if (tag == 0 && length == 0) break;  // padding
        // A block may end right at the checksum. One that goes past it also leaves no known start
        // for a next block, so reading stops.
        if (at + 3 + length > end) {
            collector.Warn(where + " has a data block (tag " + std::to_string(tag) +
                           ") running past its section; the rest is skipped");
            break;
        }
        const auto payload = b.subspan(static_cast<std::size_t>(at) + 3, static_cast<std::size_t>(length));
        if (tag == kTypeITimings || tag == kTypeVIITimings) {
            // Only whole timings are read: a payload of 45 bytes gives those at 0 and 20, and the
            // last 5 bytes just cause the warning below.
            for (std::size_t i = 0; i + kTimingSize <= payload.size(); i += kTimingSize) {
                ReadTiming(payload.subspan(i, kTimingSize), tag == kTypeVIITimings, b[at + 1] & 7, where, collector);
            }
            if (payload.size() % kTimingSize != 0) {
                collector.Warn(where + " has a detailed timings block whose length is not a multiple of 20");
            }
        } else if (tag == kDmtTimings) {
            // Bit n of the block's (at most ten) bytes, from bit 0 of the
            // first, lists DMT ID n + 1.
            for (std::size_t bit = 0; bit < std::min<std::size_t>(payload.size(), 10) * 8; ++bit) {
                // Bit 2 of the second byte is `bit` 10, so it lists ID 11.
                if ((payload[bit / 8] & (1u << (bit % 8))) == 0) continue;
                if (const DmtTiming* dmt = FindDmtById(static_cast<int>(bit) + 1)) {
                    collector.AddMode(DmtMode(*dmt, ModeSource::DisplayId));
                }
            }
        } else if (tag == kRangeLimits && payload.size() >= 15) {
            // The clock is in steps of 10 kHz, stored less one: 16999 is 170 MHz. The size test
            // covers byte 14, the last one read; a shorter block is passed over without a warning.
            RangeLimits limits = LimitsFrom((Triple(payload, 3) + 1) / 100.0, payload[10], payload[11]);
            limits.hMinKHz = payload[6];
            limits.hMaxKHz = payload[7];
            limits.cvtSupported = (payload[14] & 0x40) != 0;
            limits.reducedBlanking = (payload[14] & 0x20) != 0;
            SetLimits(limits, where, collector);
        } else if (tag == kDynamicRangeLimits && payload.size() >= 9) {
            // From block revision 1 on, two bits of byte 8 extend the maximum past 255 Hz: 104
            // with the bits at 1 is 360.
            const int vMax = (b[at + 1] & 7) ? payload[7] + ((payload[8] & 3) << 8) : payload[7];
            // Here the clock is in steps of 1 kHz, and no horizontal range is filled in.
            SetLimits(LimitsFrom((Triple(payload, 3) + 1) / 1000.0, payload[6], vMax), where, collector);
        }
        // Blocks of other tags are stepped over too, and the three header bytes guarantee progress
        // even when the length is 0.
        at += 3 + length;
    }
}

}  // namespace quorvane
