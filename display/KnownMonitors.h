#pragma once
// The monitors an adapter's resolutions are judged against, as the window
// and the tool show them: what each one's EDID says, the verdict of each
// stored resolution on it, and what a driver restart brought.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/DisplayMode.h"
#include "display/MonitorEdid.h"
#include "model/Edid.h"
#include "model/MonitorVerdict.h"

namespace quorvane {

struct KnownMonitor {
    std::string output;                 // "\\.\DISPLAY1", or the name of the file its EDID came from
    std::string description;            // Windows' name for it; empty for a file
    std::optional<Edid> edid;           // absent when none is known or the bytes are no EDID
    bool badEdid = false;               // Windows marked its EDID as bad
    std::vector<std::string> warnings;  // the EDID's own, skipped override blocks, why the bytes are no EDID
};

// The monitor with its EDID read; bytes that are no EDID become a warning.
KnownMonitor ReadKnownMonitor(const MonitorDevice& device);
std::vector<KnownMonitor> ReadKnownMonitors(const std::vector<MonitorDevice>& devices);

// "Example Vista 24 (EXM1234), native 1920x1080 60Hz, 56-76 Hz, 30-83 kHz,
// up to 170 MHz": the name (the EDID's, else Windows'), the maker and
// product code as Windows writes them in a hardware ID, the native mode and
// the range limits; "no EDID" or "no range limits" where they are missing.
std::string MonitorLine(const KnownMonitor& monitor);

// The link and the most it takes: "HDMI, up to 600 MHz (HDMI Forum block)",
// "DVI, up to 165 MHz (single link)", "DisplayPort, no limit stated", "HDMI,
// no limit stated", "not stated".
std::string LinkText(const LinkLimit& link);

// The monitor's name: the EDID's, else Windows', else "Monitor".
std::string MonitorName(const KnownMonitor& monitor);

// "1920x1080 60Hz", "1920x1080 59.94Hz".
std::string ListedModeText(int width, int height, double refresh);

// The verdict of a stored entry (a ModeText) on one monitor; an entry that
// is no resolution is not known.
Verdict JudgeEntry(std::string_view entry, const KnownMonitor& monitor);

// The monitor column of a stored entry: the verdict in one line, each one
// after its output's name when there are several monitors; "no monitor
// known" when there is none.
std::string MonitorColumn(std::string_view entry, const std::vector<KnownMonitor>& monitors);

// What each monitor will do with a resolution, in short, for the line of
// the add dialog: "DELL 2408WFP: only with reduced blanking", "...: beyond:
// 144 Hz is above its 76 Hz" (the first reason), "...: no EDID", one part
// per monitor joined by "; "; "no monitor known" when there is none. Empty
// when the entry is no resolution (yet).
std::string VerdictsInShort(std::string_view entry, const std::vector<KnownMonitor>& monitors);

// True when at least one monitor's EDID is known and the entry is beyond
// every monitor whose EDID is known.
bool BeyondEveryKnownMonitor(std::string_view entry, const std::vector<KnownMonitor>& monitors);

// What a driver restart brought, for the message after it: how many of the
// stored entries the adapter offers now and which it does not, each with
// the monitors' reasons where it is beyond one (at most kSummaryLines of
// them, then how many more).
inline constexpr std::size_t kSummaryLines = 10;
std::string OfferedSummary(const std::vector<std::string>& stored, const std::vector<DisplayMode>& offered,
                           const std::vector<KnownMonitor>& monitors);

}  // namespace quorvane
