/*
 * Pins down the aspect class table, the lookups from caption and label, the sorting of a size into
 * a class, and the even height derived from a width. Hand-worked tables fix the expected values,
 * the edges and the extremes. ClassifyAspect and EvenHeight are then compared with floating-point
 * models of the same rules, over every size up to 9999 for the first and a large sample of 32-bit
 * widths for the second. The models share no arithmetic with the functions under test, though
 * EvenHeightByDouble takes its ratio from InfoOf, which the table test checks separately.
 */
#include "model/Ratios.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/Error.h"

namespace quorvane {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// ---- the class table ------------------------------------------------------

struct InfoCase {
    AspectClass aspect;
    const char* columnLabel;
    const char* tag;
    const char* dialogCaption;
    const char* listControl;
    // The ratio in lowest terms, so 16:10 is held as 8 and 5. Other has 1 and 1, which makes its
    // height follow the width.
    int ratioWidth;
    int ratioHeight;
};

// Rows stand in the order of kAspectClasses, because the table test reads both with one index; a
// new class needs its row at the same position.
const InfoCase kInfoCases[] = {
    {AspectClass::Ratio5x4, "5:4", "[5:4]", "Aspect Ratio 5:4", "ListBox54", 5, 4},
    {AspectClass::Ratio4x3, "4:3", "[4:3]", "Aspect Ratio 4:3", "ListBox43", 4, 3},
    {AspectClass::Ratio16x10, "16:10", "[16:10]", "Aspect Ratio 16:10", "ListBox1610", 8, 5},
    {AspectClass::Ratio16x9, "16:9", "[16:9]", "Aspect Ratio 16:9", "ListBox169", 16, 9},
    {AspectClass::Other, "Other", "[X:X]", "Aspect Ratio X:X", "ListBoxXX", 1, 1},
};

TEST(AspectClass_InfoOf, TextsAndRatiosOfEveryClassInClassOrder) {
    // Stops the test on a length mismatch, since the loop below would otherwise read past the end
    // of the shorter table.
    ASSERT_EQ(std::size(kInfoCases), kAspectClasses.size());
    for (std::size_t i = 0; i < kAspectClasses.size(); ++i) {
        const InfoCase& c = kInfoCases[i];
        SCOPED_TRACE(c.columnLabel);
        EXPECT_EQ(kAspectClasses[i], c.aspect);
        EXPECT_EQ(IndexOf(c.aspect), i);
        const AspectInfo& info = InfoOf(c.aspect);
        EXPECT_EQ(info.columnLabel, c.columnLabel);
        EXPECT_EQ(info.tag, c.tag);
        EXPECT_EQ(info.dialogCaption, c.dialogCaption);
        EXPECT_EQ(info.listControl, c.listControl);
        EXPECT_EQ(info.ratioWidth, c.ratioWidth);
        EXPECT_EQ(info.ratioHeight, c.ratioHeight);
    }
}

TEST(AspectClass_AspectClassFromCaption, MatchesWholeCaptionWithCase) {
    for (const InfoCase& c : kInfoCases) {
        EXPECT_EQ(AspectClassFromCaption(c.dialogCaption), c.aspect) << c.dialogCaption;
    }
    // Near misses: wrong case, a trailing space, a bare prefix, and the column label "Other" where
    // the caption has "X:X".
    for (const char* caption : {"aspect ratio 16:9", "Aspect Ratio 16:9 ", "Aspect Ratio", "", "Add Resolution",
                                "Aspect Ratio x:x", "Aspect Ratio Other"}) {
        EXPECT_EQ(AspectClassFromCaption(caption), std::nullopt) << caption;
    }
}

TEST(AspectClass_AspectClassFromLabel, IgnoresLetterCaseOnly) {
    for (const InfoCase& c : kInfoCases) {
        EXPECT_EQ(AspectClassFromLabel(c.columnLabel), c.aspect) << c.columnLabel;
    }
    // Other is the one label with letters in it, so only here can letter case matter.
    EXPECT_EQ(AspectClassFromLabel("OTHER"), AspectClass::Other);
    EXPECT_EQ(AspectClassFromLabel("other"), AspectClass::Other);
    // The tag and the caption's "X:X" are different texts for the same classes and must not pass
    // as labels.
    for (const char* label : {"X:X", "[16:9]", "16:9 ", "5/4", ""}) {
        EXPECT_EQ(AspectClassFromLabel(label), std::nullopt) << label;
    }
}

// ---- ClassifyAspect -------------------------------------------------------

struct ClassifyCase {
    std::int64_t width;
    std::int64_t height;
    AspectClass expected;
};

const ClassifyCase kClassifyCases[] = {
    // Every band is open: a quotient on a bound lies outside.
    {1240, 1000, AspectClass::Other},
    {1241, 1000, AspectClass::Ratio5x4},
    {1259, 1000, AspectClass::Ratio5x4},
    {1260, 1000, AspectClass::Other},
    {1320, 1000, AspectClass::Other},
    {1321, 1000, AspectClass::Ratio4x3},
    {1339, 1000, AspectClass::Ratio4x3},
    {1340, 1000, AspectClass::Other},
    {1590, 1000, AspectClass::Other},
    {1591, 1000, AspectClass::Ratio16x10},
    {1609, 1000, AspectClass::Ratio16x10},
    {1610, 1000, AspectClass::Other},
    {1760, 1000, AspectClass::Other},
    {1761, 1000, AspectClass::Ratio16x9},
    {1779, 1000, AspectClass::Ratio16x9},
    {1780, 1000, AspectClass::Other},
    // Common resolutions.
    {1366, 768, AspectClass::Ratio16x9},
    {1024, 820, AspectClass::Ratio5x4},
    {720, 576, AspectClass::Ratio5x4},
    {1280, 1024, AspectClass::Ratio5x4},
    {1024, 768, AspectClass::Ratio4x3},
    {640, 480, AspectClass::Ratio4x3},
    {1680, 1050, AspectClass::Ratio16x10},
    {1920, 1200, AspectClass::Ratio16x10},
    {1920, 1080, AspectClass::Ratio16x9},
    {64, 48, AspectClass::Ratio4x3},
    {720, 480, AspectClass::Other},
    {1280, 768, AspectClass::Other},
    {0, 768, AspectClass::Other},
    {1175, 660, AspectClass::Other},
    {9999, 1, AspectClass::Other},
    {1, 9999, AspectClass::Other},
    {9999, 9999, AspectClass::Other},
    {5, 4, AspectClass::Ratio5x4},
    {16, 9, AspectClass::Ratio16x9},
};

TEST(AspectClass_ClassifyAspect, BandsAndTheirEdges) {
    for (const auto& c : kClassifyCases) {
        EXPECT_EQ(ClassifyAspect(c.width, c.height), c.expected) << c.width << "x" << c.height;
    }
}

TEST(AspectClass_ClassifyAspect, ZeroHeightRaisesTheDivisionErrors) {
    // A nonzero width over zero and zero over zero are told apart by message, as floating-point
    // division tells infinity from NaN.
    EXPECT_THAT([] { ClassifyAspect(1920, 0); }, ThrowsMessage<Error>(StrEq("Floating point division by zero")));
    EXPECT_THAT([] { ClassifyAspect(1, 0); }, ThrowsMessage<Error>(StrEq("Floating point division by zero")));
    EXPECT_THAT([] { ClassifyAspect(0, 0); }, ThrowsMessage<Error>(StrEq("Invalid floating point operation")));
}

// The rule as a quotient in double precision against bounds held as doubles.
AspectClass ClassifyByDouble(std::int64_t width, std::int64_t height) {
    const double q = static_cast<double>(width) / static_cast<double>(height);
    // The bands do not overlap, so the order of the tests is free. Strict comparison keeps the
    // bounds out: 1240/1000 rounds to the same double as the literal 1.24, so it is not greater.
    if (1.24 < q && q < 1.26) return AspectClass::Ratio5x4;
    if (1.32 < q && q < 1.34) return AspectClass::Ratio4x3;
    if (1.59 < q && q < 1.61) return AspectClass::Ratio16x10;
    if (1.76 < q && q < 1.78) return AspectClass::Ratio16x9;
    return AspectClass::Other;
}

TEST(AspectClass_ClassifyAspect, IntegerRuleMatchesDoubleRuleForEveryStoredSize) {
    // All 10^8 pairs: well under a second, natively and under Wine alike.
    int mismatches = 0;
    // Height starts at 1 because ClassifyAspect throws on zero; width 0 is allowed and gives
    // Other.
    for (std::int64_t height = 1; height <= 9999; ++height) {
        for (std::int64_t width = 0; width <= 9999; ++width) {
            // The count rises only when the rules differ, and only the first ten are printed, so a
            // broken rule cannot flood the log while the total stays exact.
            if (ClassifyAspect(width, height) != ClassifyByDouble(width, height) && ++mismatches <= 10) {
                ADD_FAILURE() << width << "x" << height << ": integer rule gives class "
                              << IndexOf(ClassifyAspect(width, height)) << ", double rule "
                              << IndexOf(ClassifyByDouble(width, height));
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// ---- EvenHeight -----------------------------------------------------------

struct EvenHeightCase {
    std::int32_t width;
    AspectClass aspect;
    // Wider than the width, because evening 2147483647 in class Other gives 2147483648.
    std::int64_t expected;
};

const EvenHeightCase kEvenHeightCases[] = {
    {1024, AspectClass::Ratio5x4, 820},
    {1280, AspectClass::Ratio5x4, 1024},
    {1023, AspectClass::Ratio5x4, 818},
    {1024, AspectClass::Ratio4x3, 768},
    {1350, AspectClass::Ratio4x3, 1012},
    {1680, AspectClass::Ratio16x10, 1050},
    {1366, AspectClass::Ratio16x9, 768},
    {1365, AspectClass::Ratio16x9, 768},
    {852, AspectClass::Ratio16x9, 480},
    {1001, AspectClass::Other, 1002},
    {11, AspectClass::Ratio5x4, 8},
    {-1024, AspectClass::Ratio5x4, -820},
    {1366, AspectClass::Ratio16x10, 854},
    {1920, AspectClass::Ratio16x9, 1080},
    {1175, AspectClass::Ratio16x9, 660},
    {780, AspectClass::Ratio16x9, 438},
    {1, AspectClass::Other, 2},
    {-1, AspectClass::Other, -2},
    {-1, AspectClass::Ratio16x9, 0},
    {1021, AspectClass::Ratio5x4, 816},  // 816.8: truncated
    // The typed width 1920 key by key in the 16:9 dialog.
    {1, AspectClass::Ratio16x9, 0},
    {19, AspectClass::Ratio16x9, 10},
    {192, AspectClass::Ratio16x9, 108},
    // Extremes: products beyond 32 bits, and a result beyond them.
    {2147483647, AspectClass::Ratio16x9, 1207959552},
    {2147483647, AspectClass::Ratio5x4, 1717986918},
    {-2147483647 - 1, AspectClass::Ratio5x4, -1717986918},
    {-2147483647 - 1, AspectClass::Other, -2147483648LL},
    {2147483647, AspectClass::Other, 2147483648LL},
};

TEST(AspectClass_EvenHeight, WorkedValues) {
    for (const auto& c : kEvenHeightCases) {
        EXPECT_EQ(EvenHeight(c.width, c.aspect), c.expected) << c.width << " in class " << InfoOf(c.aspect).columnLabel;
    }
}

TEST(AspectClass_EvenHeight, ZeroWidthGivesZeroInEveryClass) {
    for (AspectClass aspect : kAspectClasses) EXPECT_EQ(EvenHeight(0, aspect), 0);
}

// The rule with the ratio held as a double: quotient truncated, odd moved away from zero.
std::int64_t EvenHeightByDouble(std::int32_t width, AspectClass aspect) {
    const AspectInfo& info = InfoOf(aspect);
    const double ratio = static_cast<double>(info.ratioWidth) / static_cast<double>(info.ratioHeight);
    // Truncation goes toward zero for negative widths too: -1 in 16:9 is -0.5625 and becomes 0,
    // not -1.
    auto height = static_cast<std::int64_t>(std::trunc(static_cast<double>(width) / ratio));
    // The remainder of a negative odd number is -1, so the test is against 0 rather than for 1. A
    // height of zero is even and stays.
    if (height % 2 != 0) height += height > 0 ? 1 : -1;
    return height;
}

std::vector<std::int32_t> SampleWidths() {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    std::vector<std::int32_t> widths;
    // Every small width of either sign, then 100000 widths inward from each end of the type, where
    // 32-bit products would overflow.
    for (std::int32_t w = -100000; w <= 100000; ++w) widths.push_back(w);
    for (std::int32_t k = 0; k < 100000; ++k) {
        widths.push_back(kMin + k);
        widths.push_back(kMax - k);
    }
    // Multiples of every ratio's numerator and their neighbours across the range.
    for (std::int64_t w = kMin; w <= kMax; w += 144 * 9973) {
        for (std::int64_t d = -1; d <= 1; ++d) {
            const std::int64_t v = w + d;
            // Drops neighbours outside the type, such as kMin - 1, before the narrowing cast.
            if (v >= kMin && v <= kMax) widths.push_back(static_cast<std::int32_t>(v));
        }
    }
    // A fixed seed makes the engine repeat its sequence from run to run, so a failing width comes
    // up again with the same library.
    std::mt19937 random(20240521);
    std::uniform_int_distribution<std::int32_t> any(kMin, kMax);
    for (int i = 0; i < 1000000; ++i) widths.push_back(any(random));
    return widths;
}

TEST(AspectClass_EvenHeight, IntegerRuleMatchesDoubleRuleOver32BitWidths) {
    // Built once and shared by the five classes; repeated widths in the sample do no harm.
    const std::vector<std::int32_t> widths = SampleWidths();
    for (AspectClass aspect : kAspectClasses) {
        // Counted afresh for each class, so each one gets its own ten reports and its own total.
        int mismatches = 0;
        for (std::int32_t width : widths) {
            if (EvenHeight(width, aspect) != EvenHeightByDouble(width, aspect) && ++mismatches <= 10) {
                ADD_FAILURE() << width << " in class " << InfoOf(aspect).columnLabel << ": "
                              << EvenHeight(width, aspect) << " vs " << EvenHeightByDouble(width, aspect);
            }
        }
        EXPECT_EQ(mismatches, 0) << InfoOf(aspect).columnLabel;
    }
}

}  // namespace
}  // namespace quorvane
