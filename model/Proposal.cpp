#include "model/Proposal.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "model/ModeList.h"
#include "model/ModeText.h"

namespace quorvane {

// The display monitor timings' sizes (the sizes drivers and the kernel offer
// without being asked) of each class, the sizes the kernel adds to them
// (1366x768, 1600x900, 2048x1152) and today's common panel sizes up to what a
// record holds: 1440p, 1800p, 4K and 5K in 16:9 and 16:10, and the wide
// panels of 21:9 (Other).
const std::array<CommonSize, 34> kCommonSizes{{
    {1280, 1024}, {1800, 1440}, {2560, 2048},                             // 5:4
    {640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 960},  // 4:3
    {1400, 1050}, {1600, 1200}, {1920, 1440}, {2048, 1536}, {1280, 800},  {1440, 900},  {1680, 1050},
    {1920, 1200}, {2560, 1600},                                                                        // 16:10
    {2880, 1800}, {3840, 2400}, {1280, 720},  {1366, 768},  {1600, 900},  {1920, 1080}, {2048, 1152},  // 16:9
    {2560, 1440}, {3200, 1800}, {3840, 2160}, {5120, 2880}, {7680, 4320}, {1280, 768},  {2560, 1080},
    {3440, 1440}, {3840, 1600}, {5120, 2160},  // Other
}};

const std::array<int, 9> kFasterRates{72, 75, 85, 90, 100, 120, 144, 165, 240};

namespace {

constexpr int kInRangeRefresh = 60;
// Two sizes of the class Other have the same shape when their width-to-height
// quotients differ by less than this (the width of a class's band).
constexpr double kSameShape = 0.01;

std::string ModeTextOf(int width, int height, int refreshHz) {
    return std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(refreshHz) + "Hz";
}

bool Shows(const Verdict& verdict) {
    return verdict.kind != VerdictKind::Beyond && verdict.kind != VerdictKind::Unknown;
}

bool TakesContinuousFrequencies(const Edid& edid) {
    return edid.continuousFrequency || (edid.limits && edid.versionMajor == 1 && edid.versionMinor < 4);
}

// The kernel's rule for an inferred mode: the monitor lists a mode at least
// as wide and as tall.
bool NoLargerThanListed(const Edid& edid, int width, int height) {
    return std::any_of(edid.modes.begin(), edid.modes.end(),
                       [&](const EdidMode& mode) { return mode.width >= width && mode.height >= height; });
}

class Proposals {
public:
    Proposals(const Edid& edid, const AspectLists& stored) : edid_(edid), stored_(stored) {}

    // Adds the mode unless a list cannot hold it, a list holds it, it came
    // already, or `verdict` says the monitor will not show it.
    void Offer(int width, int height, int refreshHz, ProposalSource from, const Verdict& verdict, int sentWidth,
               int sentHeight, int sentRefreshHz) {
        if (refreshHz < 1 || !Shows(verdict)) return;
        std::string mode = ModeTextOf(width, height, refreshHz);
        if (!IsWellFormedModeText(mode) || seen_.count(mode) != 0) return;
        for (AspectClass aspect : kAspectClasses) {
            if (stored_.ListOf(aspect).PositionOf(mode) >= 0) return;
        }
        seen_.insert(mode);
        Proposal proposal;
        proposal.mode = std::move(mode);
        proposal.width = width;
        proposal.height = height;
        proposal.refreshHz = refreshHz;
        proposal.list = ClassifyAspect(width, height);
        proposal.from = from;
        proposal.verdict = verdict;
        proposal.sentWidth = sentWidth;
        proposal.sentHeight = sentHeight;
        proposal.sentRefreshHz = sentRefreshHz;
        list_.push_back(std::move(proposal));
    }

    // A mode the monitor receives as it is.
    void OfferJudged(int width, int height, int refreshHz, ProposalSource from) {
        if (refreshHz < 1 || width < 1 || height < 1) return;
        if (seen_.count(ModeTextOf(width, height, refreshHz)) != 0) return;
        Offer(width, height, refreshHz, from, JudgeMode(width, height, refreshHz, &edid_), width, height, refreshHz);
    }

    std::vector<Proposal> Sorted() && {
        std::stable_sort(list_.begin(), list_.end(), [](const Proposal& a, const Proposal& b) {
            if (a.list != b.list) return IndexOf(a.list) < IndexOf(b.list);
            return CompareModeText(a.mode, b.mode) < 0;
        });
        return std::move(list_);
    }

private:
    const Edid& edid_;
    const AspectLists& stored_;
    std::unordered_set<std::string> seen_;
    std::vector<Proposal> list_;
};

}  // namespace

std::string_view ProposalSourceName(ProposalSource source) {
    switch (source) {
    case ProposalSource::Listed: return "listed";
    case ProposalSource::InRange: return "in_range";
    case ProposalSource::Faster: return "faster";
    case ProposalSource::Scaled: return "scaled";
    }
    return "listed";
}

std::optional<ProposalSource> ProposalSourceFromName(std::string_view name) {
    for (ProposalSource source : kProposalSources) {
        if (ProposalSourceName(source) == name) return source;
    }
    return std::nullopt;
}

std::vector<Proposal> ProposeModes(const Edid& edid, const AspectLists& stored) {
    Proposals proposals(edid, stored);
    for (const EdidMode& mode : edid.modes) {
        if (mode.interlaced || !std::isfinite(mode.refresh) || mode.refresh > 1e6) continue;
        proposals.OfferJudged(mode.width, mode.height, static_cast<int>(std::lround(mode.refresh)),
                              ProposalSource::Listed);
    }
    if (TakesContinuousFrequencies(edid)) {
        for (const CommonSize& size : kCommonSizes) {
            if (!NoLargerThanListed(edid, size.width, size.height)) continue;
            proposals.OfferJudged(size.width, size.height, kInRangeRefresh, ProposalSource::InRange);
        }
    }
    const std::optional<EdidMode>& native = edid.native;
    if (!native || native->interlaced || !std::isfinite(native->refresh) || native->refresh > 1e6) {
        return std::move(proposals).Sorted();
    }
    const int nativeRefresh = static_cast<int>(std::lround(native->refresh));
    for (int rate : kFasterRates) {
        if (rate > nativeRefresh) proposals.OfferJudged(native->width, native->height, rate, ProposalSource::Faster);
    }

    Verdict sent = JudgeMode(native->width, native->height, nativeRefresh, &edid);
    if (Shows(sent) && native->height > 0) {
        // Its reason is why it is proposed; where the native mode comes from
        // is the native mode's own row.
        sent.reasons = {"the driver scales it to the native " + std::to_string(native->width) + "x" +
                        std::to_string(native->height) + " at " + std::to_string(nativeRefresh) +
                        " Hz and sends that timing"};
        const bool nativeStorable = native->width <= 9999 && native->height <= 9999;
        const AspectClass nativeClass =
            nativeStorable ? ClassifyAspect(native->width, native->height) : AspectClass::Other;
        const double nativeShape = static_cast<double>(native->width) / native->height;
        for (const CommonSize& size : kCommonSizes) {
            if (size.width >= native->width || size.height >= native->height) continue;
            if (ClassifyAspect(size.width, size.height) != nativeClass) continue;
            if (nativeClass == AspectClass::Other &&
                std::fabs(static_cast<double>(size.width) / size.height - nativeShape) >= kSameShape) {
                continue;
            }
            proposals.Offer(size.width, size.height, nativeRefresh, ProposalSource::Scaled, sent, native->width,
                            native->height, nativeRefresh);
        }
    }
    return std::move(proposals).Sorted();
}

std::vector<Proposal> ProposalsFrom(std::vector<Proposal> proposals, std::span<const ProposalSource> sources) {
    std::erase_if(proposals, [&](const Proposal& proposal) {
        return std::find(sources.begin(), sources.end(), proposal.from) == sources.end();
    });
    return proposals;
}

}  // namespace quorvane
