// The base block: identification, basic features, established and standard
// timings, and the four 18-byte descriptors.
#include <cstdio>
#include <string>

#include "model/DmtTimings.h"
#include "model/EdidBlocks.h"
#include "model/NumberText.h"

namespace quorvane {
namespace {

// For the one interlaced entry, 1024x768 at 86.958 Hz, the height is the frame's and the refresh
// is the field rate.
struct EstablishedMode {
    int width, height;
    double refresh;
    bool interlaced;
};

// Bytes 0x23 and 0x24 from bit 7 down, then bit 7 of 0x25.
constexpr EstablishedMode kEstablished[17] = {
    {720, 400, 70.082, false},  {720, 400, 87.849, false},  {640, 480, 59.940, false},  {640, 480, 66.667, false},
    {640, 480, 72.809, false},  {640, 480, 75.000, false},  {800, 600, 56.250, false},  {800, 600, 60.317, false},
    {800, 600, 72.188, false},  {800, 600, 75.000, false},  {832, 624, 74.551, false},  {1024, 768, 86.958, true},
    {1024, 768, 60.004, false}, {1024, 768, 70.069, false}, {1024, 768, 75.029, false}, {1280, 1024, 75.025, false},
    {1152, 870, 75.062, false},
};

// Text ends at the first line feed; a byte outside printable ASCII becomes a question mark, and
// spaces at both ends go.
std::string Trimmed(std::span<const std::uint8_t> text) {
    std::string out;
    for (std::uint8_t c : text) {
        if (c == 0x0A) break;
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    const auto first = out.find_first_not_of(' ');
    // Blank text has to leave here, as substr would throw with npos as its start.
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

void ReadStandardTiming(std::uint8_t first, std::uint8_t second, int versionMinor, EdidCollector& collector) {
    if (first <= 0x01 || (first == 0x20 && second == 0x20)) return;  // unused slot
    // Widths go in steps of 8 pixels: 0x61 is 97, and (97 + 31) * 8 gives 1024.
    const int width = (first + 31) * 8;
    int ratioW = 16, ratioH = 10;
    // The top two bits pick the aspect; the low six are the refresh above 60 Hz. 0x4C is aspect 1,
    // so 4:3, with 12 left over for 72 Hz.
    switch (second >> 6) {
    case 0:
        if (versionMinor < 3) ratioW = ratioH = 1;
        break;
    case 1:
        ratioW = 4;
        ratioH = 3;
        break;
    case 2:
        ratioW = 5;
        ratioH = 4;
        break;
    default:
        ratioW = 16;
        ratioH = 9;
        break;
    }
    // Whole-number division rounds down: 1368 wide at 16:9 gives 769, not 769.5.
    const int height = width * ratioH / ratioW;
    // A code that VESA's DMT gives a mode is that mode, whose refresh may
    // differ from the one the two bytes spell (61 4C: 1024x768 at 70.069 Hz,
    // not 72); but not before EDID 1.3 where the code spells another size
    // (aspect 00 was 1:1 then).
    const DmtTiming* dmt = FindDmtByStandardCode(static_cast<std::uint16_t>(first << 8 | second));
    if (dmt && dmt->width == width && dmt->height == height) {
        collector.AddMode(DmtMode(*dmt, ModeSource::Standard));
        return;
    }
    EdidMode mode;
    mode.width = width;
    mode.height = height;
    mode.refresh = (second & 0x3F) + 60;
    mode.source = ModeSource::Standard;
    collector.AddMode(mode);
}

// Takes the 18 bytes of a 0xFD descriptor. An unusable range is set to 0-0 with a warning, while
// the other figures are still read.
void ReadRangeLimits(std::span<const std::uint8_t, 18> d, EdidCollector& collector) {
    Edid& edid = collector.edid();
    const bool v14 = edid.versionMajor == 1 && edid.versionMinor >= 4;
    // Byte 4 holds offset flags only from EDID 1.4 on; for older versions it is ignored.
    const std::uint8_t offsets = v14 ? d[4] : 0;
    RangeLimits limits;
    // Each rate is one byte, and the flags add 255 to reach higher. The maximum needs just its own
    // bit, the minimum both bits of its pair: flags of 0x02 with a maximum byte of 45 give 300 Hz
    // and leave the minimum alone.
    limits.vMinHz = d[5] + ((offsets & 0x03) == 0x03 ? 255 : 0);
    limits.vMaxHz = d[6] + ((offsets & 0x02) ? 255 : 0);
    limits.hMinKHz = d[7] + ((offsets & 0x0C) == 0x0C ? 255 : 0);
    limits.hMaxKHz = d[8] + ((offsets & 0x08) ? 255 : 0);
    if (d[9] != 0) limits.maxPixelClockMHz = d[9] * 10;
    // Tested after the offsets are added, since they can change which end is the higher.
    if (limits.vMinHz == 0 || limits.vMaxHz == 0 || limits.vMinHz > limits.vMaxHz) {
        collector.Warn("the range limits give a vertical range of " + std::to_string(limits.vMinHz) + "-" +
                       std::to_string(limits.vMaxHz) + " Hz; it is left out");
        limits.vMinHz = limits.vMaxHz = 0;
    }
    if (limits.hMinKHz == 0 || limits.hMaxKHz == 0 || limits.hMinKHz > limits.hMaxKHz) {
        collector.Warn("the range limits give a horizontal range of " + std::to_string(limits.hMinKHz) + "-" +
                       std::to_string(limits.hMaxKHz) + " kHz; it is left out");
        limits.hMinKHz = limits.hMaxKHz = 0;
    }
    switch (d[10]) {
    case 0x00: limits.kind = RangeLimitsKind::Gtf; break;
    case 0x01: limits.kind = RangeLimitsKind::Bare; break;
    case 0x02: {
        limits.kind = RangeLimitsKind::GtfSecondary;
        GtfSecondaryCurve curve;
        // The start is stored in steps of 2 kHz, and C and J are stored doubled, hence the halves;
        // M takes two bytes, low byte first.
        curve.startKHz = d[12] * 2;
        curve.c = d[13] / 2.0;
        curve.m = d[14] | (d[15] << 8);
        curve.k = d[16];
        curve.j = d[17] / 2.0;
        limits.gtfSecondary = curve;
        break;
    }
    case 0x04: {
        limits.kind = RangeLimitsKind::Cvt;
        limits.cvtSupported = true;
        if (limits.maxPixelClockMHz) {
            // The top six bits of byte 12 are quarter megahertz to take off the coarse limit: 170
            // MHz with 3 in those bits gives 169.25.
            const double exact = *limits.maxPixelClockMHz - (d[12] >> 2) * 0.25;
            // At most 15.75 MHz comes off, so only a coarse limit of 10 MHz can end at zero or
            // below.
            if (exact > 0.0) {
                limits.exactMaxPixelClockMHz = exact;
            } else {
                // The finer figure takes more off than the limit holds:
                // neither figure says what the monitor takes.
                collector.Warn("the CVT range limits give a pixel clock of up to " + DecimalText(exact, 2) +
                               " MHz; it is left out");
                limits.maxPixelClockMHz.reset();
            }
        }
        // A ten-bit count of 8-pixel units, its top two bits in byte 12: 240 units are 1920
        // pixels. Zero means no limit is stated, so the field stays absent.
        const int maxActive = 8 * (d[13] | ((d[12] & 0x03) << 8));
        if (maxActive != 0) limits.maxActivePixels = maxActive;
        limits.reducedBlanking = (d[15] & 0x10) != 0;
        limits.standardBlanking = (d[15] & 0x08) != 0;
        break;
    }
    default:
        limits.kind = RangeLimitsKind::Gtf;
        collector.Warn("the range limits name an unknown timing formula (" + std::to_string(d[10]) +
                       "); they are read as GTF limits");
        break;
    }
    // Tested only after the whole descriptor is read, so a repeated one still gives its own
    // warnings before it is dropped.
    if (edid.limits) {
        collector.Warn("the base block has more than one range limits descriptor; the first is kept");
        return;
    }
    edid.limits = limits;
}

void ReadDescriptor(std::span<const std::uint8_t, 18> d, EdidCollector& collector) {
    Edid& edid = collector.edid();
    // The first two bytes are a detailed timing's pixel clock; both zero marks another kind of
    // descriptor, named by the tag in byte 3.
    if (d[0] != 0 || d[1] != 0) {
        if (auto mode = ReadDetailedTiming(d, BlockName(0), collector)) {
            // ReadDetailedTiming has already counted this timing, so 1 means the first. A first
            // timing without an active area uses up that number too, and a later one does not
            // become native in its place.
            const bool first = collector.detailedSeen == 1;
            if (first && edid.preferredIsNative) {
                mode->native = edid.preferredIsNative;
                edid.native = *mode;
            }
            collector.AddMode(*mode);
        }
        return;
    }
    switch (d[3]) {
    // Added to what is there, so a name spread over several descriptors is joined in block order.
    case 0xFC: edid.name += Trimmed(d.subspan(5)); break;
    case 0xFF: edid.serialText += Trimmed(d.subspan(5)); break;
    case 0xFD: ReadRangeLimits(d, collector); break;
    case 0xFA:  // six more standard timings
        // Six pairs in bytes 5 to 16; byte 17 is not part of a pair.
        for (std::size_t i = 5; i + 1 < 17; i += 2) ReadStandardTiming(d[i], d[i + 1], edid.versionMinor, collector);
        break;
    default: break;
    }
}

}  // namespace

// The refresh is worked out from the DMT clock and totals rather than a rounded figure. The pixel
// clock and the timing are left unset in the mode.
EdidMode DmtMode(const DmtTiming& dmt, ModeSource source) {
    EdidMode mode;
    mode.width = dmt.width;
    mode.height = dmt.height;
    mode.refresh = dmt.Refresh();
    mode.interlaced = dmt.interlaced;
    mode.source = source;
    return mode;
}

// Gives no mode for a zero clock or an empty active area. In the second case the timing has still
// been counted and stored in the EDID's detailed list; only the mode is withheld.
std::optional<EdidMode> ReadDetailedTiming(std::span<const std::uint8_t, 18> x, std::string_view where,
                                           EdidCollector& collector) {
    // Stored low byte first in units of 10 kHz: 02 3A is 14850, so 148500 kHz.
    const std::uint32_t clock = 10u * (x[0] | (x[1] << 8));
    if (clock == 0) return std::nullopt;
    ++collector.detailedSeen;
    Timing t;
    t.pixelClockKHz = clock;
    // Sizes have 12 bits, the upper four in a shared byte whose high half belongs to the active
    // part and low half to the blanking. 0x80 with 0x71 in byte 4 gives 0x780, or 1920 pixels;
    // 0x18 with the same byte gives 0x118, or 280 of blanking.
    t.hActive = x[2] | ((x[4] & 0xF0) << 4);
    const int hBlank = x[3] | ((x[4] & 0x0F) << 8);
    t.vActive = x[5] | ((x[7] & 0xF0) << 4);
    const int vBlank = x[6] | ((x[7] & 0x0F) << 8);
    // Byte 11 carries the two top bits of each of these four values, which makes the horizontal
    // ones ten bits wide and the vertical ones six.
    t.hFrontPorch = x[8] | ((x[11] & 0xC0) << 2);
    t.hSync = x[9] | ((x[11] & 0x30) << 4);
    t.vFrontPorch = (x[10] >> 4) | ((x[11] & 0x0C) << 2);
    t.vSync = (x[10] & 0x0F) | ((x[11] & 0x03) << 4);
    // The back porch is not stored but is what remains of the blanking: 280 - 88 - 44 leaves 148.
    // It can come out negative, which is warned about below, and the mode is still returned.
    t.hBackPorch = hBlank - t.hFrontPorch - t.hSync;
    t.vBackPorch = vBlank - t.vFrontPorch - t.vSync;
    t.hTotal = t.hActive + hBlank;
    t.vTotal = t.vActive + vBlank;
    t.interlaced = (x[17] & 0x80) != 0;
    if ((x[17] & 0x18) == 0x18) {  // digital separate sync
        t.vSyncPositive = (x[17] & 0x04) != 0;
        t.hSyncPositive = (x[17] & 0x02) != 0;
    } else if ((x[17] & 0x18) == 0x10) {  // digital composite sync
        // Composite sync sets only the horizontal polarity here; for analog sync both keep the
        // values Timing starts with.
        t.hSyncPositive = (x[17] & 0x02) != 0;
    }
    // Called once the clock, totals and scan are set; the mode's refresh below is taken from this
    // timing's vFreqHz.
    SetRates(t);

    collector.edid().detailed.push_back(t);
    const std::string label = "detailed timing " + std::to_string(collector.detailedSeen) + " (" + std::string(where) +
                              ", " + std::to_string(t.hActive) + "x" + std::to_string(t.vActive) + ")";
    if (t.hActive == 0 || t.vActive == 0) {
        collector.Warn(label + " has no active area; it is left out");
        return std::nullopt;
    }
    if (t.hBackPorch < 0 || t.vBackPorch < 0) {
        collector.Warn(label + " has porches and sync wider than its blanking");
    }
    EdidMode mode;
    mode.width = t.hActive;
    // An interlaced timing states the lines of one field, so 540 becomes a frame height of 1080.
    mode.height = t.interlaced ? t.vActive * 2 : t.vActive;
    mode.refresh = t.vFreqHz;
    mode.interlaced = t.interlaced;
    mode.pixelClockKHz = clock;
    mode.source = ModeSource::Detailed;
    mode.timing = t;
    return mode;
}

void ReadBaseBlock(EdidBlock b, EdidCollector& collector) {
    Edid& edid = collector.edid();
    // The maker ID is high byte first, unlike the product and serial numbers below. Its three
    // five-bit letters start at bit 10: 04 43 gives 1, 2 and 3, so "ABC".
    const int id = (b[8] << 8) | b[9];
    bool badLetter = false;
    for (int shift : {10, 5, 0}) {
        const int letter = (id >> shift) & 0x1F;
        edid.maker += static_cast<char>('@' + letter);  // 1 = 'A'; others shown as edid-decode shows them
        if (letter < 1 || letter > 26) badLetter = true;
    }
    if (badLetter) collector.Warn("the maker ID holds a code that is not a letter");
    edid.product = static_cast<std::uint16_t>(b[10] | (b[11] << 8));
    // The top byte is widened to unsigned before its shift, as 0x80 or more shifted by 24 would
    // reach the sign bit of an int.
    edid.serial =
        static_cast<std::uint32_t>(b[12] | (b[13] << 8) | (b[14] << 16)) | (static_cast<std::uint32_t>(b[15]) << 24);
    edid.week = b[16];
    edid.year = 1990 + b[17];
    edid.versionMajor = b[18];
    // The version must be stored before the descriptors and standard timings are read, since their
    // readers choose by it.
    edid.versionMinor = b[19];
    if (edid.versionMajor != 1) {
        collector.Warn("EDID version " + std::to_string(edid.versionMajor) + "." + std::to_string(edid.versionMinor) +
                       " is read as version 1");
    }
    edid.digital = (b[20] & 0x80) != 0;
    const bool v14 = edid.versionMajor == 1 && edid.versionMinor >= 4;
    // In other versions these bits are not read as an interface code, and the field stays 0.
    if (edid.digital && v14) edid.digitalInterface = b[20] & 0x0F;
    edid.continuousFrequency = (b[24] & 0x01) != 0;
    // Before 1.4 the first detailed timing is always the preferred one and the
    // bit says so; from 1.4 it says whether it is also the native format.
    edid.preferredIsNative = (b[24] & 0x02) != 0;
    if (!v14 && edid.versionMinor >= 3 && !edid.preferredIsNative) {
        collector.Warn("the base block does not mark its first detailed timing as preferred, which EDID 1.3 requires");
    }

    // The detailed timings first: the preferred one leads the list of modes.
    for (int i = 0; i < 4; ++i)
        ReadDescriptor(std::span<const std::uint8_t, 18>(b.data() + 0x36 + 18 * i, 18), collector);
    // Bit 0 is the top bit of byte 0x23 and bit 16 the top bit of 0x25. Bit 10 is mask 0x20 in
    // byte 0x24, which selects 832x624.
    for (int bit = 0; bit < 17; ++bit) {
        if (b[0x23 + bit / 8] & (0x80 >> (bit % 8))) {
            const EstablishedMode& e = kEstablished[bit];
            EdidMode mode;
            mode.width = e.width;
            mode.height = e.height;
            mode.refresh = e.refresh;
            mode.interlaced = e.interlaced;
            mode.source = ModeSource::Established;
            collector.AddMode(mode);
        }
    }
    for (int i = 0; i < 8; ++i) ReadStandardTiming(b[0x26 + 2 * i], b[0x27 + 2 * i], edid.versionMinor, collector);
}

}  // namespace quorvane
