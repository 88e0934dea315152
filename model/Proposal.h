#pragma once
// Which resolutions can be added for a monitor? The resolutions it will show
// that no list of the adapter holds yet, each with where it comes from, its
// verdict and the list it goes into. A proposal is a suggestion: nothing is
// added until the user says so.
//
// Where they come from, in this order (a size and refresh comes once, from
// the first that gives it):
//  - Listed: every progressive mode the monitor lists (detailed, standard,
//    established, CTA-861, DisplayID), at its refresh rounded to whole hertz;
//  - InRange: for a monitor whose range limits allow continuous frequencies
//    (the base block's continuous-frequency bit, or EDID 1.3 and older with
//    range limits), the common sizes of kCommonSizes at 60 Hz whose verdict
//    is within (CVT, or reduced blanking where the monitor takes it: the
//    range limits and the link), and only where the monitor lists a mode at
//    least as wide and as tall (the Linux kernel's rule for the modes it
//    infers from range limits);
//  - Faster: the native size at each rate of kFasterRates above the native
//    refresh whose verdict is within the limits;
//  - Scaled: the common sizes of the native mode's aspect class (for Other:
//    of the native's width-to-height ratio) smaller than the native size in
//    both directions, at the native refresh. The driver scales them on the
//    panel and sends the native timing, so their verdict is the native mode's,
//    with one reason that says so (where the native mode comes from is the
//    native mode's own proposal or stored entry, not theirs).
// Only what a list can hold (a well-formed mode text, as an add checks it)
// and that none of the stored lists holds (letter case ignored, as the lists
// compare). The result stands in class order (5:4, 4:3, 16:10, 16:9,
// Other) and in each class in the order its list keeps.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/ClassLists.h"
#include "model/Edid.h"
#include "model/MonitorVerdict.h"
#include "model/Ratios.h"

namespace quorvane {

enum class ProposalSource { Listed, InRange, Faster, Scaled };
inline constexpr std::array<ProposalSource, 4> kProposalSources{ProposalSource::Listed, ProposalSource::InRange,
                                                                ProposalSource::Faster, ProposalSource::Scaled};
std::string_view ProposalSourceName(ProposalSource);  // "listed", "in_range", "faster", "scaled" (JSON, --from)
std::optional<ProposalSource> ProposalSourceFromName(std::string_view name);

struct CommonSize {
    int width, height;
};
// The common sizes in_range and scaled choose from, each in the class
// ClassifyAspect gives it.
extern const std::array<CommonSize, 34> kCommonSizes;
// The rates faster tries at the native size, ascending.
extern const std::array<int, 9> kFasterRates;

struct Proposal {
    std::string mode;  // the mode text, e.g. "1920x1080 60Hz"
    int width = 0, height = 0, refreshHz = 0;
    AspectClass list = AspectClass::Other;
    ProposalSource from = ProposalSource::Listed;
    Verdict verdict;  // listed, within or within_reduced_blanking; never beyond or unknown
    // What the monitor receives: the mode itself, or for a scaled one the
    // native mode the driver sends.
    int sentWidth = 0, sentHeight = 0, sentRefreshHz = 0;
};

// The proposals for one monitor against the adapter's stored lists.
std::vector<Proposal> ProposeModes(const Edid& edid, const AspectLists& stored);

// Only the proposals from the given sources, order kept.
std::vector<Proposal> ProposalsFrom(std::vector<Proposal> proposals, std::span<const ProposalSource> sources);

}  // namespace quorvane
