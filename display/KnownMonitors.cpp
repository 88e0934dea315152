/*
 * Turns the monitors' raw EDID bytes into readable records and words the verdicts on stored
 * resolutions for messages and lists. ReadKnownMonitor parses once and keeps failures as warnings,
 * so the later functions need only look at whether an EDID is present. JudgeEntry is the one way
 * to a verdict here: the column, the short text, the check against all known monitors and the
 * restart summary go through it.
 */
#include "display/KnownMonitors.h"

#include <cmath>
#include <cstdio>

#include "model/Error.h"
#include "model/NumberText.h"

namespace quorvane {
namespace {

// At most two decimals: 60, 59.94.
std::string Rate(double value) { return DecimalText(value, 2); }

// The bounds are printed as given, so 56 and 76 with "Hz" become "56-76 Hz".
std::string Range(int low, int high, const char* unit) {
    return std::to_string(low) + "-" + std::to_string(high) + " " + unit;
}

// Collects only the limits that are stated, then joins them, so no stray comma appears when one is
// missing.
std::string LimitsText(const RangeLimits& limits) {
    std::vector<std::string> parts;
    // A maximum of zero means the range is not stated, and it is left out whatever its minimum
    // says.
    if (limits.vMaxHz > 0) parts.push_back(Range(limits.vMinHz, limits.vMaxHz, "Hz"));
    if (limits.hMaxKHz > 0) parts.push_back(Range(limits.hMinKHz, limits.hMaxKHz, "kHz"));
    if (const std::optional<double> clock = limits.PixelClockLimitMHz())
        parts.push_back("up to " + Rate(*clock) + " MHz");
    if (limits.maxActivePixels) parts.push_back("at most " + std::to_string(*limits.maxActivePixels) + " pixels wide");
    if (parts.empty()) return "no usable range limits";
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// The maker and product code as Windows writes them: "EXM1234".
std::string HardwareCode(const Edid& edid) {
    char code[8];
    // Pads to four hexadecimal digits, so product 0x12 is written "0012".
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(edid.product));
    return edid.maker + code;
}

}  // namespace

// Copies what Windows reported, then tries to parse the bytes. The device's own notes come before
// the parser's warnings in the list.
KnownMonitor ReadKnownMonitor(const MonitorDevice& device) {
    KnownMonitor monitor;
    monitor.output = device.output;
    monitor.description = device.description;
    monitor.badEdid = device.badEdid;
    monitor.warnings = device.notes;
    if (device.edid) {
        // One unreadable EDID must not cost the caller the whole list. When ParseEdid raises Error
        // the assignment never happens, so edid stays absent and the reason is kept as a warning;
        // other exceptions pass through.
        try {
            monitor.edid =
                ParseEdid(*device.edid, "the EDID of " + (device.name.empty() ? device.output : device.name));
            monitor.warnings.insert(monitor.warnings.end(), monitor.edid->warnings.begin(),
                                    monitor.edid->warnings.end());
        } catch (const Error& error) {
            monitor.warnings.emplace_back(error.what());
        }
    }
    return monitor;
}

// Gives one record per device in the same order, including devices without a usable EDID.
std::vector<KnownMonitor> ReadKnownMonitors(const std::vector<MonitorDevice>& devices) {
    std::vector<KnownMonitor> monitors;
    monitors.reserve(devices.size());
    for (const MonitorDevice& device : devices) monitors.push_back(ReadKnownMonitor(device));
    return monitors;
}

std::string ListedModeText(int width, int height, double refresh) {
    return std::to_string(width) + "x" + std::to_string(height) + " " + Rate(refresh) + "Hz";
}

std::string LinkText(const LinkLimit& link) {
    // The cases narrow step by step: the clock is read only once the link is known and a limit is
    // stated.
    if (!link.link) return "not stated";
    std::string text(VideoLinkWords(*link.link));
    if (!link.maxTmdsClockMHz) return text + ", no limit stated";
    return text + ", up to " + std::to_string(*link.maxTmdsClockMHz) + " MHz (" + link.basis + ")";
}

std::string MonitorName(const KnownMonitor& monitor) {
    if (monitor.edid && !monitor.edid->name.empty()) return monitor.edid->name;
    return monitor.description.empty() ? "Monitor" : monitor.description;
}

std::string MonitorLine(const KnownMonitor& monitor) {
    const std::string name = MonitorName(monitor);
    if (!monitor.edid) return name + (monitor.badEdid ? ", EDID marked as bad by Windows" : ", no EDID");
    const Edid& edid = *monitor.edid;
    std::string line = name + " (" + HardwareCode(edid) + ")";
    if (edid.native) {
        line += ", native " + ListedModeText(edid.native->width, edid.native->height, edid.native->refresh) +
                (edid.native->interlaced ? " interlaced" : "");
    }
    // A missing limits block and a block without usable values read differently: "no range limits"
    // here, "no usable range limits" from LimitsText.
    line += ", " + (edid.limits ? LimitsText(*edid.limits) : std::string("no range limits"));
    return line;
}

Verdict JudgeEntry(std::string_view entry, const KnownMonitor& monitor) {
    const std::optional<DisplayMode> mode = DisplayModeOf(entry);
    // Returns a verdict of the default kind with the reason attached, so callers can show it like
    // any other.
    if (!mode) {
        Verdict verdict;
        verdict.reasons.push_back("'" + std::string(entry) + "' is no resolution");
        return verdict;
    }
    // Without an EDID a null pointer is passed. The pointer otherwise refers into the monitor,
    // which outlives the call.
    return JudgeMode(mode->width, mode->height, mode->refresh, monitor.edid ? &*monitor.edid : nullptr,
                     monitor.badEdid);
}

std::string MonitorColumn(std::string_view entry, const std::vector<KnownMonitor>& monitors) {
    if (monitors.empty()) return "no monitor known";
    // With a single monitor the output's name would add nothing, so the bare summary is returned.
    if (monitors.size() == 1) return JudgeEntry(entry, monitors.front()).Summary();
    std::string text;
    for (const KnownMonitor& monitor : monitors) {
        text += (text.empty() ? "" : "; ") + monitor.output + ": " + JudgeEntry(entry, monitor).Summary();
    }
    return text;
}

std::string VerdictsInShort(std::string_view entry, const std::vector<KnownMonitor>& monitors) {
    // Tested before the monitor list, so a half-typed entry gives an empty text even when no
    // monitor is known.
    if (!DisplayModeOf(entry)) return {};
    if (monitors.empty()) return "no monitor known";
    std::string text;
    for (const KnownMonitor& monitor : monitors) {
        const Verdict verdict = JudgeEntry(entry, monitor);
        std::string said;
        switch (verdict.kind) {
        case VerdictKind::Listed: said = "listed"; break;
        case VerdictKind::Within: said = "within its limits"; break;
        case VerdictKind::WithinReducedBlanking: said = "only with reduced blanking"; break;
        case VerdictKind::Beyond: {
            // The first reason, with the monitor named once in front.
            said = "beyond: " + (verdict.reasons.empty() ? std::string() : verdict.reasons.front());
            constexpr std::string_view named = "the monitor's ";
            // Shortens "the monitor's 76 Hz" to "its 76 Hz". Only the first occurrence is
            // replaced, and a reason without these words stays as it is.
            if (const std::size_t at = said.find(named); at != std::string::npos)
                said.replace(at, named.size(), "its ");
            break;
        }
        case VerdictKind::Unknown:
            // The bad mark is tested first, so it is named even when there is no EDID as well.
            said = monitor.badEdid ? "EDID marked as bad" : !monitor.edid ? "no EDID" : "not listed, no range limits";
            break;
        }
        text += (text.empty() ? "" : "; ") + MonitorName(monitor) + ": " + said;
    }
    return text;
}

// Stops at the first known monitor that is not beyond its limits. Unknown verdicts also count as
// not beyond, so the answer is true only when each usable EDID rules the entry out.
bool BeyondEveryKnownMonitor(std::string_view entry, const std::vector<KnownMonitor>& monitors) {
    bool known = false;
    for (const KnownMonitor& monitor : monitors) {
        // Monitors without a usable EDID neither support nor prevent the answer. If all are
        // skipped, known stays false and so does the result.
        if (!monitor.edid || monitor.badEdid) continue;
        known = true;
        if (JudgeEntry(entry, monitor).kind != VerdictKind::Beyond) return false;
    }
    return known;
}

std::string OfferedSummary(const std::vector<std::string>& stored, const std::vector<DisplayMode>& offered,
                           const std::vector<KnownMonitor>& monitors) {
    if (stored.empty()) return "No custom resolutions are stored for it.";
    std::vector<std::string> missing;
    for (const std::string& entry : stored) {
        const std::optional<DisplayMode> mode = DisplayModeOf(entry);
        // An entry that is no resolution cannot be looked up and so counts as not offered.
        if (mode && FindOffered(offered, *mode)) continue;
        bool beyond = false;
        for (const KnownMonitor& monitor : monitors)
            beyond = beyond || JudgeEntry(entry, monitor).kind == VerdictKind::Beyond;
        // One monitor that rules the entry out is enough to add the column, which then shows the
        // verdicts of all monitors, not just that one.
        missing.push_back(beyond ? entry + ": " + MonitorColumn(entry, monitors) : entry);
    }
    const std::size_t total = stored.size();
    const std::string count = std::to_string(total);
    std::string text;
    if (missing.empty()) {
        text =
            total == 1 ? "It offers the stored resolution now." : "It offers all " + count + " stored resolutions now.";
    } else if (total == 1) {
        // Comes before the "none of" case, which a single missing entry would also satisfy.
        text = "It does not offer the stored resolution now:";
    } else if (missing.size() == total) {
        text = "It offers none of the " + count + " stored resolutions now. Not offered:";
    } else {
        // With 5 stored and 2 missing this reads "It offers 3 of the 5".
        text = "It offers " + std::to_string(total - missing.size()) + " of the " + count +
               " stored resolutions now. Not offered:";
    }
    // With 13 missing entries, 10 are listed and the last line says "and 3 more".
    for (std::size_t i = 0; i < missing.size() && i < kSummaryLines; ++i) text += "\n" + missing[i];
    if (missing.size() > kSummaryLines) text += "\nand " + std::to_string(missing.size() - kSummaryLines) + " more";
    return text;
}

}  // namespace quorvane
