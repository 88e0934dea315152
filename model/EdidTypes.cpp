// What the EDID's types say of themselves: the words of a mode's source and
// of a range limits' kind, and the pixel clock limit a range states.
#include "model/Edid.h"

namespace quorvane {

std::string_view ModeSourceText(ModeSource source) {
    switch (source) {
    case ModeSource::Detailed: return "detailed";
    case ModeSource::Standard: return "standard";
    case ModeSource::Established: return "established";
    case ModeSource::Cta: return "cta";
    case ModeSource::DisplayId: return "displayid";
    }
    return "detailed";
}

std::string_view RangeLimitsKindText(RangeLimitsKind kind) {
    switch (kind) {
    case RangeLimitsKind::Gtf: return "GTF";
    case RangeLimitsKind::Bare: return "Bare Limits";
    case RangeLimitsKind::GtfSecondary: return "Secondary GTF";
    case RangeLimitsKind::Cvt: return "CVT";
    case RangeLimitsKind::DisplayId: return "DisplayID";
    }
    return "GTF";
}

std::optional<double> RangeLimits::PixelClockLimitMHz() const {
    if (exactMaxPixelClockMHz) return exactMaxPixelClockMHz;
    if (maxPixelClockMHz) return static_cast<double>(*maxPixelClockMHz);
    return std::nullopt;
}

}  // namespace quorvane
