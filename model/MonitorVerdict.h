#pragma once
// Will the monitor show a stored resolution? The verdict for one resolution
// and one monitor, from what the monitor's EDID lists and the limits it
// states, with the reasons in plain words. A verdict explains; it never
// blocks anything by itself.
//
// The rules, in order:
//  - no EDID (or Windows reports it as bad): Unknown;
//  - a progressive mode the monitor lists with the same size and a refresh
//    within 1 Hz: Listed;
//  - no usable range limits: Unknown;
//  - the CVT timing (standard blanking) within every stated limit: Within,
//    the reasons giving its pixel clock and horizontal rate;
//  - where the monitor takes reduced blanking, CVT-RB (v1), then CVT-RB2,
//    within every limit: WithinReducedBlanking, naming the formula. A monitor
//    takes reduced blanking when its range limits say so (the CVT part of the
//    descriptor, or the DisplayID range block) or when its input is digital
//    (flat panels, for which the reduced-blanking formulas were made; analog
//    monitors without the flag are not assumed to);
//  - else Beyond, with every reason that applies, judged on the least
//    demanding timing the monitor takes (CVT-RB2 where reduced blanking is
//    taken, CVT otherwise): the refresh against the vertical range (the asked
//    refresh), the horizontal rate against the horizontal range, the pixel
//    clock against the highest (the CVT part's finer figure where given) and
//    against the most its link takes (Edid::link: the pixel clock at 8 bits
//    per colour in RGB), the width against the most active pixels per line.
// A limit the EDID leaves out (or gives as 0) is not judged.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Edid.h"
#include "model/Timing.h"

namespace quorvane {

enum class VerdictKind { Listed, Within, WithinReducedBlanking, Beyond, Unknown };
std::string_view VerdictKindName(VerdictKind);  // "listed","within","within_reduced_blanking","beyond","unknown" (JSON)

struct Verdict {
    VerdictKind kind = VerdictKind::Unknown;
    std::vector<std::string> reasons;      // plain-word sentences, e.g. "144 Hz is above the monitor's 75 Hz"
    std::optional<Timing> timing;          // the timing judged (CVT, or the reduced-blanking one)
    std::optional<TimingFormula> formula;  // its formula; absent for a listed mode's own timing
    std::string Summary() const;           // the reasons joined by "; ", one line for the window
};

// `edid` absent = no EDID known; `badEdid` = Windows reported BAD_EDID.
Verdict JudgeMode(int width, int height, int refreshHz, const Edid* edid, bool badEdid = false);

}  // namespace quorvane
