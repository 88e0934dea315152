#pragma once
// A monitor's EDID: who made it, the modes it lists and the limits it states.
// Read from the raw bytes of all its blocks: the base block (established,
// standard and detailed timings, name, serial text, range limits),
// CTA-861 extensions (detailed timings, short video descriptors) and DisplayID
// extensions (type I and type VII detailed timings, the VESA DMT modes listed,
// range limits). Other blocks are skipped. A standard timing whose code VESA's
// DMT gives a mode is that mode, at its exact refresh (where the code spells
// the mode's size: before EDID 1.3 aspect 00 is 1:1).
//
// Tolerant like edid-decode: a wrong checksum, a truncated block, an empty
// range or an odd value becomes a warning in plain words and the rest is still
// read. Only bytes that are not an EDID at all (fewer than 128, or a base
// block without the 00 FF FF FF FF FF FF 00 header) are an error.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/Timing.h"

namespace quorvane {

enum class ModeSource { Detailed, Standard, Established, Cta, DisplayId };
std::string_view ModeSourceText(ModeSource);  // "detailed", "standard", "established", "cta", "displayid"

struct EdidMode {               // a mode the monitor lists
    int width = 0, height = 0;  // height of the whole frame, also when interlaced
    double refresh = 0;         // Hz (exact for detailed timings, e.g. 59.94); field rate when interlaced
    bool interlaced = false;
    std::optional<std::uint32_t> pixelClockKHz;  // known for detailed timings and CTA video codes
    ModeSource source = ModeSource::Detailed;
    bool native = false;           // preferred/native (first DTD with the bit, CTA native flag)
    std::optional<Timing> timing;  // the whole timing, for detailed timings
};

enum class RangeLimitsKind { Gtf, Bare, GtfSecondary, Cvt, DisplayId };
std::string_view RangeLimitsKindText(RangeLimitsKind);  // "GTF", "Bare Limits", "Secondary GTF", "CVT", "DisplayID"

struct GtfSecondaryCurve {  // range limits' secondary GTF part
    int startKHz = 0;       // horizontal rate from which it applies
    double c = 0, m = 0, k = 0, j = 0;
};

struct RangeLimits {  // display range limits descriptor (0xFD) or DisplayID range block
    RangeLimitsKind kind = RangeLimitsKind::Gtf;
    int vMinHz = 0, vMaxHz = 0;                   // offsets already applied; both 0 when the range is unusable
    int hMinKHz = 0, hMaxKHz = 0;                 // (zero, or minimum above maximum: a warning says so)
    std::optional<int> maxPixelClockMHz;          // absent when the byte is 0/unknown
    std::optional<double> exactMaxPixelClockMHz;  // the CVT part's finer figure (0.25 MHz steps), DisplayID's
    std::optional<int> maxActivePixels;           // CVT part: max active pixels per line
    bool cvtSupported = false;                    // CVT part present
    bool reducedBlanking = false;                 // CVT part says reduced blanking supported
    bool standardBlanking = true;                 // CVT part says standard blanking supported
    std::optional<GtfSecondaryCurve> gtfSecondary;

    // The highest pixel clock in MHz the monitor takes, the finer figure where
    // there is one; absent when not stated.
    std::optional<double> PixelClockLimitMHz() const;
};

// The kind of input the monitor's EDID states.
enum class VideoLink { Dvi, Hdmi, DisplayPort };
std::string_view VideoLinkName(VideoLink);   // "dvi", "hdmi", "displayport" (JSON)
std::string_view VideoLinkWords(VideoLink);  // "DVI", "HDMI", "DisplayPort"

// The link and the most it takes, as the EDID states them. The limit is a
// TMDS clock: the pixel clock at 8 bits per colour in RGB.
//  - link: an HDMI vendor block (OUI 00-0C-03) in a CTA-861 extension makes
//    it HDMI whatever the base block says; else EDID 1.4's digital interface
//    field (DVI, HDMI-a or HDMI-b, DisplayPort); else (analog, EDID 1.3 and
//    older, MDDI, undefined) none;
//  - limit: HDMI: the HDMI Forum block's (OUI C4-5D-D8) Max TMDS character
//    rate where it is above 340 MHz, else the HDMI block's Max TMDS clock,
//    else none; DVI: 165 MHz on a single link, 330 MHz on a dual link (the
//    monitor lists a timing above 165 MHz); DisplayPort: none, as the EDID
//    does not state the lanes and their rate.
struct LinkLimit {
    std::optional<VideoLink> link;
    std::optional<int> maxTmdsClockMHz;  // absent where the EDID states none
    std::string basis;                   // "HDMI block", "HDMI Forum block", "single link", "dual link"
    friend bool operator==(const LinkLimit&, const LinkLimit&) = default;
};

struct Edid {
    std::string maker;  // three letters, e.g. "DEL"
    std::uint16_t product = 0;
    std::uint32_t serial = 0;
    int week = 0, year = 0;  // year as a calendar year (1990 + byte), week 0 when absent, 0xFF = model year
    int versionMajor = 1, versionMinor = 0;
    bool digital = false;
    bool continuousFrequency = false;
    bool preferredIsNative = false;
    std::string name;                // 0xFC, trimmed; empty when absent
    std::string serialText;          // 0xFF, trimmed
    std::vector<EdidMode> modes;     // every listed mode, each (w,h,refresh,interlaced) once, first source kept
    std::vector<Timing> detailed;    // every detailed timing in block order (base, CTA, DisplayID), repeats
                                     // and nonsense kept (only sound ones are in `modes`)
    std::optional<EdidMode> native;  // the preferred/native timing
    std::optional<RangeLimits> limits;
    int digitalInterface = 0;                    // EDID 1.4's interface code (byte 20, bits 3-0): 1 DVI,
                                                 // 2 HDMI-a, 3 HDMI-b, 4 MDDI, 5 DisplayPort; 0 undefined/absent
    bool hdmiBlock = false;                      // a CTA-861 extension holds an HDMI vendor block
    std::optional<int> hdmiMaxTmdsClockMHz;      // its Max TMDS clock (x 5 MHz); absent when 0 or not given
    std::optional<int> hdmiForumMaxTmdsRateMHz;  // HDMI Forum block's Max TMDS character rate; absent when 0
    LinkLimit link;                              // LinkOf(*this), set by ParseEdid
    std::vector<std::string> warnings;           // plain words: bad checksum, truncated block, 0-0 kHz range, ...
};

// Reads every block. Throws quorvane::Error naming `source` when the bytes are not an EDID
// (under 128 bytes, bad header). Everything else odd becomes a warning.
//
// modes: in the order read (base block: detailed, established, standard,
// then each extension in turn); a mode of the same size, scan and refresh
// (rounded to whole hertz) as one already there is not added again.
// native: as edid-decode finds it, the base block's first detailed timing
// where the base block says it holds the native format; failing that, the
// first preferred DisplayID timing, then the first native CTA mode.
// limits: the base block's range limits descriptor, failing that a
// DisplayID range limits block.
Edid ParseEdid(std::span<const std::uint8_t> bytes, std::string_view source);

// The link and its limit from the fields read (see LinkLimit).
LinkLimit LinkOf(const Edid& edid);

// The most an EDID holds: the base block and 255 extensions of 128 bytes.
inline constexpr std::size_t kMostEdidBytes = 256 * 128;
// The largest EDID file read: the hex text of the largest EDID (three
// characters a byte) with edid-decode's decoding after it. Its size is
// checked before anything is read.
inline constexpr std::uint64_t kMaxEdidFileBytes = std::uint64_t{256} << 10;

// Bytes from a file's contents: raw binary, or hex text (edid-decode's hex dump, xxd -p,
// whitespace/newlines anywhere; in ASCII or UTF-8, with or without a byte order mark, or
// in UTF-16). Throws quorvane::Error naming `source` when neither,
// and when they are more than kMostEdidBytes.
std::vector<std::uint8_t> EdidBytesFromFile(std::string_view contents, std::string_view source);

}  // namespace quorvane
