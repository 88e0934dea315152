/*
 * Decides whether a monitor is expected to show a resolution, and why. JudgeMode first searches
 * the modes the EDID lists; failing that, it computes timings through TryTiming and lets Breaches
 * count the limits each one breaks. The first timing that breaks none settles the verdict. If
 * there is none, Breaches runs once more on the last timing tried, this time collecting its
 * reasons. The helpers dereference the EDID's range limits without checking, so they may run only
 * after JudgeMode has found those limits present.
 */
#include "model/MonitorVerdict.h"

#include <cmath>

#include "model/Error.h"
#include "model/NumberText.h"

namespace quorvane {
namespace {

// A figure set against a limit it breaks: with more decimals where the usual
// ones would show it equal to the limit.
std::string Beside(double value, int decimals, double limit) {
    // Adds decimals until the figure reads differently from the limit, so that a reason does not
    // call a number above itself. Six decimals is the end of the search.
    for (; decimals < 6; ++decimals) {
        if (DecimalText(value, decimals) != DecimalText(limit, 6)) break;
    }
    return DecimalText(value, decimals);
}

// Pixel clocks to the kHz, horizontal rates to 0.01 kHz.
constexpr int kClockDecimals = 3;
constexpr int kRateDecimals = 2;

std::string ModeName(int width, int height, int refreshHz) {
    return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(refreshHz) + " Hz";
}

std::string_view SourceWords(ModeSource source) {
    switch (source) {
    case ModeSource::Detailed: return "detailed timing";
    case ModeSource::Standard: return "standard timing";
    case ModeSource::Established: return "established timing";
    case ModeSource::Cta: return "CTA-861 video code";
    case ModeSource::DisplayId: return "DisplayID timing";
    }
    // Reached only by a value outside the enumerators.
    return "detailed timing";
}

// The limits are read only for an input that is not digital, and must be present then.
bool TakesReducedBlanking(const Edid& edid) { return edid.digital || edid.limits->reducedBlanking; }

// The minimum rates and the link's clock limit do not count here: an EDID that states nothing else
// is treated as having no range limits.
bool HasUsableLimit(const RangeLimits& limits) {
    return limits.vMaxHz > 0 || limits.hMaxKHz > 0 || limits.PixelClockLimitMHz() || limits.maxActivePixels;
}

// How many limits the mode breaks; with `reasons`, each in plain words.
// `timing` absent: the formula has none (only the size and refresh judged).
int Breaches(int width, int refreshHz, const std::optional<Timing>& timing, const Edid& edid,
             std::vector<std::string>* reasons = nullptr) {
    const RangeLimits& limits = *edid.limits;
    const LinkLimit& link = edid.link;
    int count = 0;
    // Takes a callable instead of a finished string, so the passes that only count do no
    // formatting.
    const auto breach = [&](auto&& text) {
        ++count;
        if (reasons != nullptr) reasons->push_back(text());
    };
    // Judged on the refresh asked for, not on the timing, so 144 Hz against a maximum of 75 Hz is
    // a breach under every formula. A value equal to the limit passes.
    if (limits.vMaxHz > 0 && refreshHz > limits.vMaxHz) {
        breach([&] {
            return std::to_string(refreshHz) + " Hz is above the monitor's " + std::to_string(limits.vMaxHz) + " Hz";
        });
    }
    if (limits.vMinHz > 0 && refreshHz < limits.vMinHz) {
        breach([&] {
            return std::to_string(refreshHz) + " Hz is below the monitor's " + std::to_string(limits.vMinHz) + " Hz";
        });
    }
    // Without a timing the clock and horizontal limits go unjudged, so a count of 0 does not mean
    // that the mode fits. Callers test for the timing themselves.
    if (timing) {
        // The limit is in MHz and the timing in kHz: a limit of 150 MHz becomes 150000, which a
        // clock of 148500 kHz meets.
        if (const auto maxClock = limits.PixelClockLimitMHz(); maxClock && timing->pixelClockKHz > *maxClock * 1000.0) {
            breach([&] {
                return "pixel clock " + Beside(timing->pixelClockKHz / 1000.0, kClockDecimals, *maxClock) +
                       " MHz is above its " + DecimalText(*maxClock, kClockDecimals) + " MHz";
            });
        }
        // Independent of the range limit above, so one clock can break both and give two reasons.
        if (link.link && link.maxTmdsClockMHz && timing->pixelClockKHz > *link.maxTmdsClockMHz * 1000.0) {
            breach([&] {
                return "pixel clock " + Beside(timing->pixelClockKHz / 1000.0, kClockDecimals, *link.maxTmdsClockMHz) +
                       " MHz is above the " + std::to_string(*link.maxTmdsClockMHz) + " MHz its " +
                       std::string(VideoLinkWords(*link.link)) + " input takes (" + link.basis + ")";
            });
        }
        if (limits.hMaxKHz > 0 && timing->hFreqKHz > limits.hMaxKHz) {
            breach([&] {
                return "horizontal rate " + Beside(timing->hFreqKHz, kRateDecimals, limits.hMaxKHz) +
                       " kHz is above its " + std::to_string(limits.hMaxKHz) + " kHz";
            });
        }
        if (limits.hMinKHz > 0 && timing->hFreqKHz < limits.hMinKHz) {
            breach([&] {
                return "horizontal rate " + Beside(timing->hFreqKHz, kRateDecimals, limits.hMinKHz) +
                       " kHz is below its " + std::to_string(limits.hMinKHz) + " kHz";
            });
        }
    }
    // Needs only the width, so it stays outside the timing block and applies even when the formula
    // failed.
    if (limits.maxActivePixels && width > *limits.maxActivePixels) {
        breach([&] {
            return std::to_string(width) + " pixels wide, the monitor takes at most " +
                   std::to_string(*limits.maxActivePixels);
        });
    }
    return count;
}

std::string Figures(const Timing& timing) {
    return "pixel clock " + DecimalText(timing.pixelClockKHz / 1000.0, kClockDecimals) + " MHz, horizontal rate " +
           DecimalText(timing.hFreqKHz, kRateDecimals) + " kHz";
}

// Turns an Error from the formula into an absent timing and leaves its message in `fault`. Success
// does not clear `fault`, so it is meaningful only right after a failure.
std::optional<Timing> TryTiming(TimingFormula formula, int width, int height, int refreshHz, std::string& fault) {
    try {
        return ComputeTiming(formula, width, height, refreshHz);
    } catch (const Error& error) {
        fault = error.what();
        return std::nullopt;
    }
}

// The kind keeps its default, Unknown.
Verdict Unknown(std::string reason) {
    Verdict verdict;
    verdict.reasons.push_back(std::move(reason));
    return verdict;
}

}  // namespace

std::string_view VerdictKindName(VerdictKind kind) {
    switch (kind) {
    case VerdictKind::Listed: return "listed";
    case VerdictKind::Within: return "within";
    case VerdictKind::WithinReducedBlanking: return "within_reduced_blanking";
    case VerdictKind::Beyond: return "beyond";
    case VerdictKind::Unknown: return "unknown";
    }
    return "unknown";
}

std::string Verdict::Summary() const {
    std::string out;
    for (const std::string& reason : reasons) {
        if (!out.empty()) out += "; ";
        out += reason;
    }
    return out;
}

Verdict JudgeMode(int width, int height, int refreshHz, const Edid* edid, bool badEdid) {
    // Tested before the pointer, so a bad EDID is named as the reason even when none was passed,
    // and its modes are never consulted.
    if (badEdid) return Unknown("Windows reports the monitor's EDID as bad");
    if (edid == nullptr) return Unknown("no EDID is known for the monitor");

    for (const EdidMode& mode : edid->modes) {
        // The tolerance lets a listed 59.94 Hz match a request for 60 Hz, but also a listed 59 or
        // 61 Hz. The first match in the EDID's order gives the source and timing.
        if (mode.width == width && mode.height == height && !mode.interlaced &&
            std::fabs(mode.refresh - refreshHz) <= 1.0) {
            Verdict verdict;
            verdict.kind = VerdictKind::Listed;
            verdict.reasons.push_back("listed by the monitor (" + std::string(SourceWords(mode.source)) +
                                      (mode.native ? ", its native mode)" : ")"));
            verdict.timing = mode.timing;
            return verdict;
        }
    }
    // Everything below relies on this check, because Breaches and TakesReducedBlanking dereference
    // the limits.
    if (!edid->limits || !HasUsableLimit(*edid->limits)) {
        return Unknown("the monitor states no range limits and does not list " + ModeName(width, height, refreshHz));
    }
    std::string fault;
    Verdict verdict;
    const std::optional<Timing> cvt = TryTiming(TimingFormula::Cvt, width, height, refreshHz, fault);
    if (cvt && Breaches(width, refreshHz, cvt, *edid) == 0) {
        verdict.kind = VerdictKind::Within;
        verdict.reasons.push_back("within the monitor's limits with CVT: " + Figures(*cvt));
        verdict.timing = cvt;
        verdict.formula = TimingFormula::Cvt;
        return verdict;
    }
    // These two move together and hold the last formula tried with its result, which the Beyond
    // verdict reports.
    TimingFormula judged = TimingFormula::Cvt;
    std::optional<Timing> timing = cvt;
    if (TakesReducedBlanking(*edid)) {
        // The order matters: CVT-RB is named when both formulas would fit, and CVT-RB2 is the one
        // left to explain a Beyond verdict.
        for (TimingFormula formula : {TimingFormula::CvtRb, TimingFormula::CvtRb2}) {
            judged = formula;
            // A formula that fails empties `timing`; the result of the formula before it is not
            // kept.
            timing = TryTiming(formula, width, height, refreshHz, fault);
            if (timing && Breaches(width, refreshHz, timing, *edid) == 0) {
                verdict.kind = VerdictKind::WithinReducedBlanking;
                verdict.reasons.push_back("within the monitor's limits only with reduced blanking (" +
                                          std::string(TimingFormulaName(formula)) + "): " + Figures(*timing));
                verdict.timing = timing;
                verdict.formula = formula;
                return verdict;
            }
        }
    }
    verdict.kind = VerdictKind::Beyond;
    // The count is not needed here; this pass is for the reasons, which are still empty at this
    // point.
    Breaches(width, refreshHz, timing, *edid, &verdict.reasons);
    // An absent timing means that the last TryTiming call failed, so `fault` holds the message of
    // that very formula. It follows any refresh or width reasons.
    if (!timing) verdict.reasons.push_back(fault);
    verdict.timing = timing;
    if (timing) verdict.formula = judged;
    return verdict;
}

}  // namespace quorvane
