// The block readers' shared pieces: the collector they add to and the
// names of the blocks in warnings.
#include <cmath>
#include <string>

#include "model/EdidBlocks.h"

namespace quorvane {
namespace {

bool SameMode(const EdidMode& a, const EdidMode& b) {
    return a.width == b.width && a.height == b.height && a.interlaced == b.interlaced &&
           std::lround(a.refresh) == std::lround(b.refresh);
}

}  // namespace

std::string BlockName(int index) { return "block " + std::to_string(index); }

void EdidCollector::AddMode(const EdidMode& mode) {
    // A timing can come out without a size or a rate (an interlaced one of a
    // single line, say): it names no mode a resolution could be.
    if (mode.width <= 0 || mode.height <= 0 || !std::isfinite(mode.refresh)) {
        Warn("a " + std::string(ModeSourceText(mode.source)) + " timing of " + std::to_string(mode.width) + "x" +
             std::to_string(mode.height) + " names no mode and is left out");
        return;
    }
    for (EdidMode& known : edid_.modes) {
        if (SameMode(known, mode)) {
            known.native = known.native || mode.native;
            return;
        }
    }
    edid_.modes.push_back(mode);
}

void EdidCollector::Warn(std::string text) { edid_.warnings.push_back(std::move(text)); }

}  // namespace quorvane
