#pragma once
// The text form of one resolution ("1920x1080 60Hz") and of a decoded one
// with its class tag ("[16:9] 1920x1080 60Hz").
#include <string>
#include <string_view>

namespace quorvane {

struct ModeTextParts {
    std::string width;
    std::string height;
    std::string refresh;
    friend bool operator==(const ModeTextParts&, const ModeTextParts&) = default;
};

// Cuts any text into its width, height and refresh texts. Never fails:
//  width   = before the first "x" (empty when there is none);
//  height  = after the first "x", up to the next blank (empty when no blank follows);
//  refresh = after the first blank of the whole text, up to the next "Hz".
// Searches are case-sensitive.
ModeTextParts SplitModeText(std::string_view text);

// The width, "x", the height, " ", the refresh rate and "Hz", exactly as given.
std::string JoinModeText(std::string_view width, std::string_view height, std::string_view refresh);

// The ModeText part of a tagged text: everything from the second character
// after the first "]". A text without "]" is returned unchanged.
std::string StripAspectTag(std::string_view tagged);

// Empty when `text` is a well-formed ModeText: one to four decimal digits in
// each number, a lower-case "x", one blank, "Hz", and a height above zero
// (a zero height cannot be read back). Otherwise a sentence saying
// what is wrong with it, for the user.
std::string ModeTextFault(std::string_view text);

inline bool IsWellFormedModeText(std::string_view text) { return ModeTextFault(text).empty(); }

}  // namespace quorvane
