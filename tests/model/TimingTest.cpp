/*
 * Holds ComputeTiming to fixed figures for the CVT, reduced-blanking and GTF formulas, and
 * XModeline and SetRates to worked results. Two tables drive the first part: one pairs a mode with
 * the whole timing expected of it, the other lists modes that must be refused with an Error. The
 * modeline test feeds computed timings straight into XModeline, so a wrong porch shows there as a
 * wrong running sum. Interlaced timings are filled in by hand, their vertical figures counted per
 * field.
 */
#include "model/Timing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/Error.h"

namespace quorvane {
namespace {

using ::testing::HasSubstr;

// Rows fill this by position, so a field added or moved here shifts the later figures in kCases,
// often without a compile error because the neighbours are ints too.
struct TimingCase {
    TimingFormula formula;
    int width, height;
    double refresh;
    // Expected: clock, horizontal active/front porch/sync/back porch/total, vertical porch/sync/back porch/total.
    std::uint32_t clockKHz;
    int hActive, hFront, hSync, hBack, hTotal;
    // No vertical active figure is listed because the asked height must come back unchanged: in
    // the first row 1080 + 3 + 5 + 32 = 1120.
    int vFront, vSync, vBack, vTotal;
    bool hPositive, vPositive;
};

// Published VESA figures (CVT 1.2, the GTF spreadsheet) and, for widths that
// are not a multiple of 8, this system's own rule: the rounded width's blanking
// and total, the asked width active, the difference out of the front porch.
const TimingCase kCases[] = {
    {TimingFormula::Cvt, 1920, 1080, 60, 173000, 1920, 128, 200, 328, 2576, 3, 5, 32, 1120, false, true},
    {TimingFormula::CvtRb, 1920, 1080, 60, 138500, 1920, 48, 32, 80, 2080, 3, 5, 23, 1111, true, false},
    {TimingFormula::CvtRb2, 1920, 1080, 60, 133320, 1920, 8, 32, 40, 2000, 17, 8, 6, 1111, true, false},
    {TimingFormula::Gtf, 1920, 1080, 60, 172798, 1920, 120, 208, 328, 2576, 1, 3, 34, 1118, false, true},
    {TimingFormula::Cvt, 640, 480, 60, 23750, 640, 16, 64, 80, 800, 3, 4, 13, 500, false, true},
    {TimingFormula::Cvt, 2560, 1080, 75, 294000, 2560, 184, 272, 456, 3472, 3, 10, 37, 1130, false, true},
    // 1366 wide: CVT computes on 1360, GTF on 1368, CVT-RB2 on 1366 itself.
    {TimingFormula::Cvt, 1366, 768, 60, 84750, 1366, 66, 136, 208, 1776, 3, 10, 17, 798, false, true},
    {TimingFormula::CvtRb, 1366, 768, 60, 72000, 1366, 42, 32, 80, 1520, 3, 10, 9, 790, true, false},
    {TimingFormula::CvtRb2, 1366, 768, 60, 68540, 1366, 8, 32, 40, 1446, 8, 8, 6, 790, true, false},
    {TimingFormula::Gtf, 1366, 768, 60, 85860, 1366, 74, 144, 216, 1800, 1, 3, 23, 795, false, true},
};

TEST(Timing_ComputeTiming, GivesTheFormulasFigures) {
    for (const TimingCase& c : kCases) {
        SCOPED_TRACE(std::string(TimingFormulaName(c.formula)) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        const Timing t = ComputeTiming(c.formula, c.width, c.height, c.refresh);
        EXPECT_EQ(t.pixelClockKHz, c.clockKHz);
        EXPECT_EQ(t.hActive, c.hActive);
        EXPECT_EQ(t.hFrontPorch, c.hFront);
        EXPECT_EQ(t.hSync, c.hSync);
        EXPECT_EQ(t.hBackPorch, c.hBack);
        EXPECT_EQ(t.hTotal, c.hTotal);
        // Guards the width rule. For 1366, CVT lays out 1360 + 72 + 136 + 208 = 1776, then takes
        // the 6 extra active pixels from the front porch, leaving 66. GTF rounds up to 1368, so
        // its porch grows by 2 instead, from 72 to 74.
        EXPECT_EQ(t.hActive + t.hFrontPorch + t.hSync + t.hBackPorch, t.hTotal);
        EXPECT_EQ(t.vActive, c.height);
        EXPECT_EQ(t.vFrontPorch, c.vFront);
        EXPECT_EQ(t.vSync, c.vSync);
        EXPECT_EQ(t.vBackPorch, c.vBack);
        EXPECT_EQ(t.vTotal, c.vTotal);
        EXPECT_EQ(t.hSyncPositive, c.hPositive);
        EXPECT_EQ(t.vSyncPositive, c.vPositive);
        // The rates follow from the rounded clock, not the asked refresh: 173000 / 2576 is about
        // 67.16 kHz, and over 1120 lines about 59.96 Hz.
        EXPECT_DOUBLE_EQ(t.hFreqKHz, static_cast<double>(c.clockKHz) / c.hTotal);
        EXPECT_DOUBLE_EQ(t.vFreqHz, t.hFreqKHz * 1000 / c.vTotal);
        EXPECT_FALSE(t.interlaced);
    }
}

struct NoTimingCase {
    TimingFormula formula;
    int width, height;
    double refresh;
};

// At 1900 Hz a frame lasts about 526 µs, under the 550 µs CVT needs for vertical sync and back
// porch; at 2200 Hz about 455 µs, under reduced blanking's 460. In the last row 15 rounds down to
// 8, so the front porch would have to give up 7 pixels.
const NoTimingCase kNoTiming[] = {
    {TimingFormula::Cvt, 0, 1080, 60},
    {TimingFormula::Cvt, 1920, 0, 60},
    {TimingFormula::CvtRb, 1920, 1080, 0},
    {TimingFormula::Gtf, -8, 1080, 60},
    {TimingFormula::CvtRb2, 1920, 1080, -60},
    // A frame shorter than the least vertical blanking.
    {TimingFormula::Cvt, 1920, 1080, 1900},
    {TimingFormula::Gtf, 1920, 1080, 9999},
    {TimingFormula::CvtRb, 1920, 1080, 2200},
    {TimingFormula::CvtRb2, 9999, 9999, 9999},
    // GTF's blanking or front porch below zero at a few kHz.
    {TimingFormula::Gtf, 320, 240, 30},
    {TimingFormula::Gtf, 320, 240, 60},
    // Too small for the front porch to take the rounding.
    {TimingFormula::Cvt, 15, 2, 60},
};

TEST(Timing_ComputeTiming, ThrowsWhereTheFormulaHasNoTiming) {
    for (const NoTimingCase& c : kNoTiming) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.refresh));
        // Only Error is caught; another exception type would end the test with the later rows
        // unchecked. The message must name the size as asked, not the rounded width.
        try {
            ComputeTiming(c.formula, c.width, c.height, c.refresh);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_THAT(error.what(), HasSubstr(std::string(TimingFormulaName(c.formula)) + " has no timing for " +
                                                std::to_string(c.width) + "x" + std::to_string(c.height)));
        }
    }
}

TEST(Timing_ComputeTiming, HoldsTheLargestModesTheListsTake) {
    for (TimingFormula formula : {TimingFormula::Cvt, TimingFormula::CvtRb, TimingFormula::CvtRb2}) {
        const Timing t = ComputeTiming(formula, 9999, 9999, 60);
        EXPECT_EQ(t.hActive, 9999);
        // Active pixels alone need 9999 * 9999 * 60, about 5,998,800 kHz, and blanking comes on
        // top. The result fits 32 bits in kHz but would not in Hz.
        EXPECT_GT(t.pixelClockKHz, 6000000u);
        EXPECT_NEAR(t.vFreqHz, 60, 0.2);
    }
}

TEST(Timing_XModeline, GivesXrandrsNewmodeArguments) {
    // Positions are running sums: 1920, + 128 = 2048, + 200 = 2248, then the total 2576.
    EXPECT_EQ(XModeline(ComputeTiming(TimingFormula::Cvt, 1920, 1080, 60), "1920x1080_60"),
              "\"1920x1080_60\" 173.000 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync");
    EXPECT_EQ(XModeline(ComputeTiming(TimingFormula::Cvt, 1366, 768, 60), "1366x768"),
              "\"1366x768\" 84.750 1366 1432 1568 1776 768 771 781 798 -hsync +vsync");
    EXPECT_EQ(XModeline(ComputeTiming(TimingFormula::CvtRb2, 2560, 1080, 75), "wide"),
              "\"wide\" 221.562 2560 2568 2600 2640 1080 1105 1113 1119 +hsync -vsync");
    // The back porches stay unset because the sums end at the totals. Vertical figures double for
    // two fields: 540 gives 1080, + 2 * 2 = 1084, + 2 * 5 = 1094, and the total is 2 * 562 + 1 =
    // 1125.
    Timing interlaced;
    interlaced.hActive = 1920;
    interlaced.hFrontPorch = 88;
    interlaced.hSync = 44;
    interlaced.hTotal = 2200;
    interlaced.vActive = 540;
    interlaced.vFrontPorch = 2;
    interlaced.vSync = 5;
    interlaced.vTotal = 562;
    interlaced.pixelClockKHz = 74250;
    interlaced.hSyncPositive = interlaced.vSyncPositive = true;
    interlaced.interlaced = true;
    EXPECT_EQ(XModeline(interlaced, "1080i"),
              "\"1080i\" 74.250 1920 2008 2052 2200 1080 1084 1094 1125 +hsync +vsync Interlace");
}

TEST(Timing_SetRates, CountsHalfALineMoreInAnInterlacedField) {
    Timing t;
    t.pixelClockKHz = 74250;
    t.hTotal = 2200;
    t.vTotal = 562;
    t.interlaced = true;
    // 74250 / 2200 = 33.75 kHz, and 33750 / 562.5 lines = 60 Hz; with 562 lines it would be about
    // 60.05.
    SetRates(t);
    EXPECT_DOUBLE_EQ(t.hFreqKHz, 33.75);
    EXPECT_DOUBLE_EQ(t.vFreqHz, 60.0);
    // A timing without totals must give zero rates, not a division by zero.
    Timing empty;
    SetRates(empty);
    EXPECT_EQ(empty.hFreqKHz, 0);
    EXPECT_EQ(empty.vFreqHz, 0);
}

}  // namespace
}  // namespace quorvane
