#include "model/NumberText.h"

#include <charconv>

namespace quorvane {

std::string DecimalText(double value, int decimals) {
    char text[400];  // the longest double in fixed notation with 15 decimals fits
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string out(text, result.ptr);
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.') out.pop_back();
    }
    if (out == "-0") out = "0";
    return out;
}

}  // namespace quorvane
