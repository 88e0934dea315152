#pragma once
// Numbers as the program writes them for people: plain decimal, the same in
// every locale.
#include <string>

namespace quorvane {

// At most `decimals` decimals (0 to 15), rounded, trailing zeros and a
// trailing point dropped: 348.5, 173, 67.16, 59.94.
std::string DecimalText(double value, int decimals);

}  // namespace quorvane
