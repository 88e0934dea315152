// Arbitrary bytes through the EDID reader, the file reader, the timing
// formulas and the verdict: no crash, no sanitizer report, and
//  - ParseEdid refuses only fewer than 128 bytes or a wrong header;
//  - every listed mode has a size and a finite refresh, every usable range
//    its lowest at or below its highest;
//  - a computed timing adds up (active + porches + sync = total, no porch
//    below zero, a clock above zero) and has an X modeline;
//  - every verdict gives at least one reason;
//  - every proposal is a mode text a list holds, in the list of its class,
//    not stored, once, judged neither beyond nor unknown when judged again on
//    what the monitor receives, in the lists' order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/Edid.h"
#include "model/Error.h"
#include "model/ModeList.h"
#include "model/ModeText.h"
#include "model/MonitorVerdict.h"
#include "model/Proposal.h"
#include "model/Timing.h"

using namespace quorvane;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr std::uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

void CheckTiming(const Timing& t) {
    Check(t.hActive + t.hFrontPorch + t.hSync + t.hBackPorch == t.hTotal);
    Check(t.vActive + t.vFrontPorch + t.vSync + t.vBackPorch == t.vTotal);
    Check(t.hFrontPorch >= 0 && t.hBackPorch >= 0 && t.vFrontPorch >= 0 && t.vBackPorch >= 0);
    Check(t.pixelClockKHz > 0 && std::isfinite(t.hFreqKHz) && std::isfinite(t.vFreqHz));
    Check(!XModeline(t, "fuzz").empty());
}

void CheckFormulas(int width, int height, int refresh) {
    for (TimingFormula formula :
         {TimingFormula::Cvt, TimingFormula::CvtRb, TimingFormula::CvtRb2, TimingFormula::Gtf}) {
        try {
            const Timing t = ComputeTiming(formula, width, height, refresh);
            Check(t.hActive == width && t.vActive == height);
            CheckTiming(t);
        } catch (const Error&) {
            // No timing for these numbers.
        }
    }
}

void CheckProposals(const Edid& edid) {
    AspectLists stored;
    stored.ListOf(AspectClass::Ratio16x9).AddIfAbsent("1920x1080 60Hz");
    stored.ListOf(AspectClass::Ratio4x3).AddIfAbsent("1024x768 60Hz");
    const std::vector<Proposal> proposals = ProposeModes(edid, stored);
    for (std::size_t i = 0; i < proposals.size(); ++i) {
        const Proposal& p = proposals[i];
        Check(IsWellFormedModeText(p.mode));
        Check(p.list == ClassifyAspect(p.width, p.height));
        Check(p.mode != "1920x1080 60Hz" && p.mode != "1024x768 60Hz");
        Check(p.verdict.kind != VerdictKind::Beyond && p.verdict.kind != VerdictKind::Unknown);
        const Verdict again = JudgeMode(p.sentWidth, p.sentHeight, p.sentRefreshHz, &edid);
        Check(again.kind == p.verdict.kind);
        if (i > 0) {
            const Proposal& before = proposals[i - 1];
            Check(IndexOf(before.list) < IndexOf(p.list) ||
                  (before.list == p.list && CompareModeText(before.mode, p.mode) < 0));
        }
    }
}

void CheckEdid(std::span<const std::uint8_t> bytes) {
    Edid edid;
    try {
        edid = ParseEdid(bytes, "fuzz");
    } catch (const Error&) {
        Check(bytes.size() < 128 || std::memcmp(bytes.data(), kHeader, sizeof kHeader) != 0);
        return;
    }
    for (const EdidMode& mode : edid.modes) {
        Check(mode.width > 0 && mode.height > 0 && std::isfinite(mode.refresh));
        const Verdict verdict = JudgeMode(mode.width, mode.height, static_cast<int>(std::lround(mode.refresh)), &edid);
        Check(!verdict.reasons.empty());
    }
    if (edid.limits) {
        Check(edid.limits->vMinHz <= edid.limits->vMaxHz && edid.limits->hMinKHz <= edid.limits->hMaxKHz);
    }
    for (int refresh : {24, 60, 144, 1000}) {
        Check(!JudgeMode(1920, 1080, refresh, &edid).reasons.empty());
    }
    Check(edid.link == LinkOf(edid));
    CheckProposals(edid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    CheckEdid(bytes);
    // The same bytes behind a right header, so the blocks are read.
    if (size >= 8 && size < 4096) {
        std::vector<std::uint8_t> withHeader(data, data + size);
        std::memcpy(withHeader.data(), kHeader, sizeof kHeader);
        CheckEdid(withHeader);
    }
    try {
        const std::vector<std::uint8_t> fromFile =
            EdidBytesFromFile(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
        if (!fromFile.empty()) CheckEdid(fromFile);
    } catch (const Error&) {
        // Neither raw bytes nor hex text.
    }
    if (size >= 6) {
        // Sizes and refresh as the lists hold them: 1 to 9999.
        const auto number = [&](std::size_t at) { return 1 + (data[at] | (data[at + 1] << 8)) % 9999; };
        CheckFormulas(number(0), number(2), number(4));
    }
    return 0;
}
