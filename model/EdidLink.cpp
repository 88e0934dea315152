// The link a monitor's input is and the most it takes.
#include <algorithm>

#include "model/Edid.h"

namespace quorvane {
namespace {

constexpr int kDviInterface = 1;
constexpr int kHdmiAInterface = 2;
constexpr int kHdmiBInterface = 3;
constexpr int kDisplayPortInterface = 5;

constexpr int kSingleLinkMHz = 165;
constexpr int kDualLinkMHz = 330;
// The HDMI Forum block's rate counts only above what the HDMI block can state.
constexpr int kHdmiBlockMostMHz = 340;

}  // namespace

std::string_view VideoLinkName(VideoLink link) {
    switch (link) {
    case VideoLink::Dvi: return "dvi";
    case VideoLink::Hdmi: return "hdmi";
    case VideoLink::DisplayPort: return "displayport";
    }
    // Reached only by a value outside the enumerators, which is then named as DVI.
    return "dvi";
}

std::string_view VideoLinkWords(VideoLink link) {
    switch (link) {
    case VideoLink::Dvi: return "DVI";
    case VideoLink::Hdmi: return "HDMI";
    case VideoLink::DisplayPort: return "DisplayPort";
    }
    return "DVI";
}

// An HDMI block outweighs the interface number, so an input numbered as DVI that carries one
// counts as HDMI. An interface matching no branch leaves the limit as constructed.
LinkLimit LinkOf(const Edid& edid) {
    LinkLimit limit;
    if (edid.hdmiBlock || edid.digitalInterface == kHdmiAInterface || edid.digitalInterface == kHdmiBInterface) {
        limit.link = VideoLink::Hdmi;
        // A Forum rate of 600 is taken, while one of 340 or less gives way to the HDMI block's
        // figure; without that figure no maximum or basis is set.
        if (edid.hdmiForumMaxTmdsRateMHz && *edid.hdmiForumMaxTmdsRateMHz > kHdmiBlockMostMHz) {
            limit.maxTmdsClockMHz = edid.hdmiForumMaxTmdsRateMHz;
            limit.basis = "HDMI Forum block";
        } else if (edid.hdmiMaxTmdsClockMHz) {
            limit.maxTmdsClockMHz = edid.hdmiMaxTmdsClockMHz;
            limit.basis = "HDMI block";
        }
    } else if (edid.digitalInterface == kDviInterface) {
        limit.link = VideoLink::Dvi;
        // One listed mode above 165000 kHz is taken as proof of dual link: 268500 is enough,
        // exactly 165000 is not. Modes without a known pixel clock don't count.
        const bool dual = std::any_of(edid.modes.begin(), edid.modes.end(), [](const EdidMode& mode) {
            return mode.pixelClockKHz && *mode.pixelClockKHz > kSingleLinkMHz * 1000u;
        });
        limit.maxTmdsClockMHz = dual ? kDualLinkMHz : kSingleLinkMHz;
        limit.basis = dual ? "dual link" : "single link";
    } else if (edid.digitalInterface == kDisplayPortInterface) {
        // No TMDS clock limit or basis is set for DisplayPort.
        limit.link = VideoLink::DisplayPort;
    }
    return limit;
}

}  // namespace quorvane
