/*
 * Holds one display system for the whole process, opened at first request and replaceable by a
 * swap.
 */
#include "ui/DisplayAccess.h"

#include <utility>

namespace quorvane {
namespace {

std::unique_ptr<DisplaySystem>& Held() {
    static std::unique_ptr<DisplaySystem> display;
    return display;
}

}  // namespace

DisplaySystem& CurrentDisplay() {
    if (!Held()) Held() = OpenLiveDisplay();
    return *Held();
}

// References taken from CurrentDisplay earlier stay valid only while the returned pointer is kept.
std::unique_ptr<DisplaySystem> SetDisplaySystem(std::unique_ptr<DisplaySystem> display) {
    return std::exchange(Held(), std::move(display));
}

}  // namespace quorvane
