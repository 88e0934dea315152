/*
 * Cuts resolution texts into parts, joins parts again and checks the form of a text. SplitModeText
 * accepts anything and gives empty parts where a separator is missing, while ModeTextFault is the
 * strict check that returns the first problem as a sentence.
 */
#include "model/ModeText.h"

namespace quorvane {
namespace {

// The part of `text` before the first `separator`; empty when there is none.
std::string_view Before(std::string_view text, std::string_view separator) {
    const auto at = text.find(separator);
    return at == std::string_view::npos ? std::string_view{} : text.substr(0, at);
}

// The part of `text` after the first `separator`; the whole text when there is none.
std::string_view After(std::string_view text, std::string_view separator) {
    const auto at = text.find(separator);
    return at == std::string_view::npos ? text : text.substr(at + separator.size());
}

// True for an empty text as well, so NumberFault tests for emptiness before calling it.
bool IsDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string NumberFault(std::string_view what, std::string_view digits) {
    if (digits.empty()) return "The " + std::string(what) + " is missing.";
    if (!IsDigits(digits)) {
        return "The " + std::string(what) + " '" + std::string(digits) + "' is not a whole number of decimal digits.";
    }
    if (digits.size() > 4) {
        return "The " + std::string(what) + " '" + std::string(digits) + "' has more than four digits.";
    }
    return {};
}

}  // namespace

ModeTextParts SplitModeText(std::string_view text) {
    // Since After gives back the whole text when its separator is missing, "1920x1080Hz" yields an
    // empty height and the refresh text "1920x1080".
    return ModeTextParts{
        std::string(Before(text, "x")),
        std::string(Before(After(text, "x"), " ")),
        std::string(Before(After(text, " "), "Hz")),
    };
}

std::string JoinModeText(std::string_view width, std::string_view height, std::string_view refresh) {
    std::string text;
    // The extra four characters are the "x", the blank and "Hz".
    text.reserve(width.size() + height.size() + refresh.size() + 4);
    text.append(width).append("x").append(height).append(" ").append(refresh).append("Hz");
    return text;
}

std::string StripAspectTag(std::string_view tagged) {
    const auto close = tagged.find(']');
    if (close == std::string_view::npos) return std::string(tagged);
    // Steps over the bracket and one more character, whatever it is. In "[16:9] 1920x1080 60Hz"
    // the bracket is at 5 and the text starts at 7.
    const auto start = close + 2;
    // substr throws when it starts beyond the end, as it would for "[4:3]" with start 6 and size
    // 5.
    return start >= tagged.size() ? std::string{} : std::string(tagged.substr(start));
}

std::string ModeTextFault(std::string_view text) {
    const auto x = text.find('x');
    const auto blank = text.find(' ');
    // Requiring three characters from the blank onward keeps "Hz" wholly behind it, so the refresh
    // length below cannot wrap. "640x480 Hz" just passes and is then reported as a missing refresh
    // rate.
    if (x == std::string_view::npos || blank == std::string_view::npos || blank < x || text.size() < blank + 3 ||
        text.substr(text.size() - 2) != "Hz") {
        return std::string("'").append(text).append(
            "' is not a resolution of the form WIDTHxHEIGHT RATEHz, e.g. 1920x1080 60Hz.");
    }
    const std::string_view height = text.substr(x + 1, blank - x - 1);
    for (auto fault : {NumberFault("width", text.substr(0, x)), NumberFault("height", height),
                       NumberFault("refresh rate", text.substr(blank + 1, text.size() - blank - 3))}) {
        if (!fault.empty()) return fault;
    }
    // A record with a zero height cannot be read back: it would stop every
    // later load of the adapter at that record.
    if (height.find_first_not_of('0') == std::string_view::npos) {
        return std::string("The height of '").append(text).append("' must be above zero.");
    }
    return {};
}

}  // namespace quorvane
