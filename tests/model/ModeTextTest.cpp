/*
 * Pins how a mode text is cut into width, height and refresh rate, joined again, freed of a
 * leading aspect tag and checked for faults. Splitting and joining take text as it comes and judge
 * nothing; ModeTextFault does the judging, and IsWellFormedModeText must agree with it. Joining
 * and splitting undo each other for well-formed parts, which the tests rely on when they build
 * their inputs.
 */
#include "model/ModeText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct SplitCase {
    const char* text;
    ModeTextParts expected;
};

// The width ends at the first "x". The height runs from there to the next blank, or is empty when
// no blank follows. The refresh rate runs from the first blank of the whole text, or from its
// start if there is none, to the first "Hz". The searches are separate, so with a leading blank
// the refresh text can repeat the width and height.
const SplitCase kSplitCases[] = {
    {"1920x1080 60Hz", {"1920", "1080", "60"}},
    {"720x480 60Hz", {"720", "480", "60"}},
    {"0800x0600 60Hz", {"0800", "0600", "60"}},
    // A capital X is no separator; the refresh search runs on its own.
    {"1920X1080 60Hz", {"", "1920X1080", "60"}},
    // "Hz" is searched with case.
    {"1920x1080 60hz", {"1920", "1080", ""}},
    {"", {"", "", ""}},
    {"x Hz", {"", "", ""}},
    {"1920x1080", {"1920", "", ""}},
    {"60Hz", {"", "", "60"}},
    // The refresh text starts after the first blank of the whole text.
    {" 1920x1080 60Hz", {" 1920", "1080", "1920x1080 60"}},
    {"1920 1080x60Hz", {"1920 1080", "", "1080x60"}},
    {"1920x1080  60Hz", {"1920", "1080", " 60"}},
    {"1920ax1080 60Hz", {"1920a", "1080", "60"}},
    {"1x2 3Hz4Hz", {"1", "2", "3"}},
    {"1x2x3 4Hz", {"1", "2x3", "4"}},
    {"$780x1080 60Hz", {"$780", "1080", "60"}},
    {"12345x10800 60000Hz", {"12345", "10800", "60000"}},
};

TEST(ModeText_SplitModeText, CutsAnyTextIntoItsThreeParts) {
    for (const auto& c : kSplitCases) {
        EXPECT_EQ(SplitModeText(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ModeText_JoinModeText, JoinsPartsAsGiven) {
    EXPECT_EQ(JoinModeText("1920", "1080", "60"), "1920x1080 60Hz");
    // Nothing is trimmed or checked. This result would not split back into the same parts, because
    // its leading blank would become the start of the refresh text.
    EXPECT_EQ(JoinModeText(" 1920a", "0600", ""), " 1920ax0600 Hz");
    EXPECT_EQ(JoinModeText("", "", ""), "x Hz");
}

TEST(ModeText_JoinModeText, SplitGivesWellFormedPartsBack) {
    for (const char* width : {"0", "1", "64", "720", "1920", "0800", "9999"}) {
        for (const char* refresh : {"0", "5", "60", "120", "9999"}) {
            const ModeTextParts parts{width, "1080", refresh};
            // Comparing the parts as text shows that leading zeros survive: "0800" comes back as
            // "0800", not "800".
            EXPECT_EQ(SplitModeText(JoinModeText(parts.width, parts.height, parts.refresh)), parts);
        }
    }
}

struct StripCase {
    const char* tagged;
    const char* expected;
};

// The cut takes everything up to the first "]" and one more character, whatever it is: "[a]b] c"
// loses the "b" as well and leaves "] c". The tag is not compared with the numbers behind it, and
// a text ending at "]" gives an empty result.
const StripCase kStripCases[] = {
    {"[16:10] 1680x1050 60Hz", "1680x1050 60Hz"},
    {"[X:X] 720x480 60Hz", "720x480 60Hz"},
    {"[5:4] 1280x1024 75Hz", "1280x1024 75Hz"},
    {"[16:9] 0x768 60Hz", "0x768 60Hz"},
    {"[5:4] ", ""},
    {"[5:4]", ""},
    {"[a]b] c", "] c"},                    // the first "]" counts
    {"1920x1080 60Hz", "1920x1080 60Hz"},  // no tag: nothing to strip
};

TEST(ModeText_StripAspectTag, DropsTagAndBlank) {
    for (const auto& c : kStripCases) {
        EXPECT_EQ(StripAspectTag(c.tagged), c.expected) << '"' << c.tagged << '"';
    }
}

struct FaultCase {
    const char* text;
    const char* faultMentions;  // nullptr: well-formed
};

// A text of the wrong shape is reported as "not a resolution" as a whole; once the shape fits, the
// message names the part at fault. Signs are refused even within four characters, as in "+920".
// Zero is allowed for width and refresh rate but not for height.
const FaultCase kFaultCases[] = {
    {"1920x1080 60Hz", nullptr},
    {"0x1 0Hz", nullptr},
    {"0x0 0Hz", "height of '0x0 0Hz' must be above zero"},
    {"1920x0 60Hz", "must be above zero"},
    {"1920x0000 60Hz", "must be above zero"},
    {"1x1 1Hz", nullptr},
    {"9999x9999 9999Hz", nullptr},
    {"0800x0600 60Hz", nullptr},  // leading zeros are decimal digits
    {"12345x1080 60Hz", "width '12345' has more than four digits"},
    {"1920x10800 60Hz", "height '10800' has more than four digits"},
    {"1920x1080 60000Hz", "refresh rate '60000' has more than four digits"},
    {"x1080 60Hz", "width is missing"},
    {"1920x 60Hz", "height is missing"},
    {"1920x1080 Hz", "refresh rate is missing"},
    {"1920ax1080 60Hz", "width '1920a'"},
    {"+920x1080 60Hz", "width '+920'"},
    {"-1x1 1Hz", "width '-1'"},
    {"1920x1080  60Hz", "refresh rate ' 60'"},  // two blanks
    {"1920x1080 6 0Hz", "refresh rate '6 0'"},
    {"1920x10x80 60Hz", "height '10x80'"},
    {" 1920x1080 60Hz", "not a resolution"},  // the first blank stands before the "x"
    {"1920 x1080 60Hz", "not a resolution"},
    {"1920X1080 60Hz", "not a resolution"},  // capital X
    {"1920x1080 60hz", "not a resolution"},  // lower-case hz
    {"1920x1080 60HZ", "not a resolution"},
    {"1920x1080 60Hz ", "not a resolution"},  // trailing blank
    {"1920x1080 60", "not a resolution"},
    {"1920x1080", "not a resolution"},
    {"", "not a resolution"},
};

TEST(ModeText_ModeTextFault, WellFormedIsOneToFourDigitsLowerXOneBlankHz) {
    for (const auto& c : kFaultCases) {
        // The quotes make leading and trailing blanks visible in a failure report.
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        if (c.faultMentions == nullptr) {
            // An empty fault text is the sign of a well-formed mode, so both functions are checked
            // on the same row.
            EXPECT_THAT(ModeTextFault(c.text), IsEmpty());
            EXPECT_TRUE(IsWellFormedModeText(c.text));
        } else {
            EXPECT_THAT(ModeTextFault(c.text), HasSubstr(c.faultMentions));
            EXPECT_FALSE(IsWellFormedModeText(c.text));
        }
    }
}

TEST(ModeText_ModeTextFault, EveryNumberOfOneToFourDigitsIsWellFormed) {
    for (int n = 0; n <= 9999; ++n) {
        const std::string digits = std::to_string(n);
        const std::string padded = std::string(4 - digits.size(), '0') + digits;
        ASSERT_TRUE(IsWellFormedModeText(JoinModeText(digits, "1080", "60"))) << digits;
        // Zero is left out for the height alone, since "0000" is a fault there.
        if (n > 0) {
            ASSERT_TRUE(IsWellFormedModeText(JoinModeText("1920", padded, "60"))) << padded;
        }
        ASSERT_TRUE(IsWellFormedModeText(JoinModeText("1920", "1080", digits))) << digits;
    }
}

}  // namespace
}  // namespace quorvane
