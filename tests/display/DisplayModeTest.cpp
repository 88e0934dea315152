// Stored resolutions against the modes a driver offers: the text, the
// duplicates dropped and the refresh tolerance.
#include "display/DisplayMode.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(DisplayMode_Text, RoundTripsWellFormedTextsOnly) {
    EXPECT_EQ(ModeTextOf({1000, 600, 60}), "1000x600 60Hz");
    EXPECT_EQ(DisplayModeOf("1000x600 60Hz"), (DisplayMode{1000, 600, 60}));
    for (const char* text : {"1920ax1080 60Hz", "1920x1080 60hz", "1920x1080", "", "1920x0 60Hz", " 1920x1080 60Hz"}) {
        EXPECT_FALSE(DisplayModeOf(text)) << text;
    }
}

TEST(DisplayMode_Distinct, SortsAndDropsDuplicates) {
    const std::vector<DisplayMode> modes{
        {1920, 1080, 60}, {800, 600, 60}, {1920, 1080, 60}, {1920, 1080, 59}, {800, 600, 60}};
    EXPECT_EQ(DistinctModes(modes), (std::vector<DisplayMode>{{800, 600, 60}, {1920, 1080, 59}, {1920, 1080, 60}}));
}

struct FindCase {
    DisplayMode wanted;
    std::optional<DisplayMode> found;
};

TEST(DisplayMode_FindOffered, SameSizeWithinOneHertz) {
    const std::vector<DisplayMode> offered{
        {1920, 1080, 59}, {1920, 1080, 75}, {1280, 720, 61}, {1000, 600, 60}, {1000, 600, 59}};
    const FindCase cases[] = {
        {{1920, 1080, 60}, DisplayMode{1920, 1080, 59}},  // 59.94 Hz reported as 59
        {{1920, 1080, 59}, DisplayMode{1920, 1080, 59}},
        {{1920, 1080, 58}, DisplayMode{1920, 1080, 59}},
        {{1920, 1080, 57}, std::nullopt},  // two hertz off
        {{1920, 1080, 74}, DisplayMode{1920, 1080, 75}},
        {{1920, 1080, 77}, std::nullopt},
        {{1280, 720, 60}, DisplayMode{1280, 720, 61}},
        {{1280, 721, 61}, std::nullopt},                // other height
        {{1080, 1920, 59}, std::nullopt},               // width and height swapped
        {{1000, 600, 60}, DisplayMode{1000, 600, 60}},  // the exact rate before a neighbour
        {{1000, 600, 61}, DisplayMode{1000, 600, 60}},
    };
    for (const FindCase& c : cases) {
        EXPECT_EQ(FindOffered(offered, c.wanted), c.found) << ModeTextOf(c.wanted);
    }
    EXPECT_FALSE(FindOffered({}, {1920, 1080, 60}));
}

}  // namespace
}  // namespace quorvane
