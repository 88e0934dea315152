#pragma once
// The display system the window works with: the live one, made at its first
// use (so SetupAPI is not loaded at start-up), unless another was put in its
// place, as the tests do with stand-ins.
#include <memory>

#include "display/DisplaySystem.h"

namespace quorvane {

DisplaySystem& CurrentDisplay();

// Puts `display` in place and gives the previous one (null when the live
// one was not made yet); null puts the live one back.
std::unique_ptr<DisplaySystem> SetDisplaySystem(std::unique_ptr<DisplaySystem> display);

}  // namespace quorvane
