// A CTA-861 extension block: its detailed timings and the short video
// descriptors of its video data blocks (and of its YCbCr 4:2:0 video data
// blocks), through the table of video codes.
#include <string>

#include "model/CtaVideoCodes.h"
#include "model/EdidBlocks.h"

namespace quorvane {
namespace {

constexpr int kVideoDataBlock = 2;
constexpr int kVendorDataBlock = 3;
constexpr int kExtendedTag = 7;
constexpr int kYcbcr420VideoDataBlock = 0x0E;

void ReadShortVideoDescriptor(std::uint8_t svd, std::string_view where, EdidCollector& collector) {
    // Codes 1-64 carry a native flag in bit 7; from 193 the byte is the code.
    int vic = svd;
    bool native = false;
    if (svd >= 129 && svd <= 192) {
        vic = svd & 0x7F;
        native = true;
    }
    const CtaVideoCode* code = FindCtaVideoCode(vic);
    if (code == nullptr) {
        collector.Warn(std::string(where) + " names video code " + std::to_string(svd) + ", which no mode has");
        return;
    }
    EdidMode mode;
    mode.width = code->width;
    mode.height = code->height;
    mode.refresh = code->refresh;
    mode.interlaced = code->interlaced;
    mode.pixelClockKHz = code->pixelClockKHz;
    mode.source = ModeSource::Cta;
    mode.native = native;
    if (native && !collector.nativeCta) collector.nativeCta = mode;
    collector.AddMode(mode);
}

// A vendor-specific data block: the HDMI block (OUI 00-0C-03) and the HDMI
// Forum block (OUI C4-5D-D8), the OUI stored lowest byte first.
void ReadVendorBlock(std::span<const std::uint8_t> payload, EdidCollector& collector) {
    if (payload.size() < 3) return;
    Edid& edid = collector.edid();
    const auto is = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c) {
        return payload[0] == a && payload[1] == b && payload[2] == c;
    };
    if (is(0x03, 0x0C, 0x00)) {
        edid.hdmiBlock = true;
        if (payload.size() >= 7 && payload[6] != 0 && !edid.hdmiMaxTmdsClockMHz)
            edid.hdmiMaxTmdsClockMHz = payload[6] * 5;
    } else if (is(0xD8, 0x5D, 0xC4)) {
        if (payload.size() >= 5 && payload[4] != 0 && !edid.hdmiForumMaxTmdsRateMHz) {
            edid.hdmiForumMaxTmdsRateMHz = payload[4] * 5;
        }
    }
}

}  // namespace

void ReadCtaBlock(EdidBlock b, int index, EdidCollector& collector) {
    const std::string where = BlockName(index);
    const int revision = b[1];
    const int dtdStart = b[2];
    if (dtdStart != 0 && (dtdStart < 4 || dtdStart > 127)) {
        collector.Warn(where + " (CTA-861) puts its detailed timings at byte " + std::to_string(dtdStart) +
                       ", outside the block; the block is skipped");
        return;
    }
    if (revision >= 2) collector.ctaNativeDetailed = std::max(collector.ctaNativeDetailed, b[3] & 0x0F);

    // Data blocks between byte 4 and the first detailed timing.
    const int dataEnd = dtdStart == 0 ? 4 : dtdStart;
    int at = 4;
    while (revision >= 3 && at < dataEnd) {
        const int tag = b[at] >> 5;
        const int length = b[at] & 0x1F;
        if (at + 1 + length > dataEnd) {
            collector.Warn(where +
                           " (CTA-861) has a data block running past its detailed timings; the rest is skipped");
            break;
        }
        const auto payload = b.subspan(static_cast<std::size_t>(at) + 1, static_cast<std::size_t>(length));
        if (tag == kVideoDataBlock) {
            for (std::uint8_t svd : payload) ReadShortVideoDescriptor(svd, where + " (CTA-861)", collector);
        } else if (tag == kVendorDataBlock) {
            ReadVendorBlock(payload, collector);
        } else if (tag == kExtendedTag && length >= 1 && payload[0] == kYcbcr420VideoDataBlock) {
            for (std::uint8_t svd : payload.subspan(1)) ReadShortVideoDescriptor(svd, where + " (CTA-861)", collector);
        }
        at += 1 + length;
    }

    if (dtdStart == 0) return;
    for (int pos = dtdStart; pos + 18 <= 127; pos += 18) {
        const auto descriptor = std::span<const std::uint8_t, 18>(b.data() + pos, 18);
        if (descriptor[0] == 0 && descriptor[1] == 0) continue;  // padding, or a display descriptor
        if (auto mode = ReadDetailedTiming(descriptor, where, collector)) collector.AddMode(*mode);
    }
}

}  // namespace quorvane
