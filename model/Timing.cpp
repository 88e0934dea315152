/*
 * Builds a display timing from a size and a refresh rate, and formats timings as X modelines.
 * ComputeTiming checks the input and hands it to Gtf or, for the three CVT variants, to Cvt. Both
 * estimate the line period from the frame time left after the least vertical blanking, derive the
 * blanking and the pixel clock from it, and then share LayOutHorizontal for the porches and
 * SetRates for the resulting rates. Where the arithmetic yields no usable timing they throw the
 * Error worded by Describe, so no half-filled Timing is returned.
 */
#include "model/Timing.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "model/Error.h"

namespace quorvane {
namespace {

constexpr double kCellGranularity = 8.0;
constexpr double kMinVSyncAndBackPorchUs = 550.0;  // CVT and GTF
constexpr double kMinReducedVBlankUs = 460.0;      // CVT-RB, CVT-RB2
constexpr int kCvtMinVFrontPorch = 3;
constexpr int kCvtMinVBackPorch = 7;
constexpr int kCvtRb2VBackPorch = 6;
constexpr double kCvtCPrime = 30.0;
constexpr double kCvtMPrime = 300.0;
// GTF's default parameters folded into C' = (C - J) * K / 256 + J and
// M' = K / 256 * M, with C = 40, M = 600, K = 128, J = 20.
constexpr double kGtfCPrime = 30.0;
constexpr double kGtfMPrime = 300.0;
constexpr int kGtfMinPorch = 1;
constexpr int kGtfVSync = 3;
constexpr double kGtfHSyncPercent = 8.0;

std::string Describe(TimingFormula formula, int width, int height, double refreshHz) {
    char text[96];
    std::snprintf(text, sizeof text, "%dx%d at %g Hz", width, height, refreshHz);
    return std::string(TimingFormulaName(formula)) + " has no timing for " + text;
}

// A whole number of pixels, lines or kHz from the formula's arithmetic; the
// formula breaks down (and this throws) far before the int range ends.
int Whole(double value, TimingFormula formula, int width, int height, double refreshHz) {
    // The finite check and the limit come before the conversion, because lround and the cast to
    // int give no dependable value for NaN, infinity or numbers out of range.
    if (!std::isfinite(value) || std::fabs(value) > 1e9) throw Error(Describe(formula, width, height, refreshHz));
    return static_cast<int>(std::lround(value));
}

// The vertical sync width CVT gives each aspect ratio (10 lines for others),
// judged on the asked size as the formula's table does.
int CvtVSyncForAspect(int width, int height) {
    // Multiplying before dividing keeps the match close to exact, but the division still
    // truncates: 768 * 16 / 9 is 1365, so 1366x768 is not taken as 16:9 and gets 10 lines. The
    // 64-bit type keeps the products from overflowing.
    const long long w = width, h = height;
    if (h * 4 / 3 == w) return 4;
    if (h * 16 / 9 == w) return 5;
    if (h * 16 / 10 == w) return 6;
    if (h % 4 == 0 && h * 5 / 4 == w) return 7;
    if (h * 15 / 9 == w) return 7;
    return 10;
}

// Lays the horizontal blanking out around the asked width: the formula's
// total (rounded width + blanking), the sync and back porch as it gives them,
// the front porch taking the difference between the asked and the rounded
// width. False when a porch comes out below zero (tiny sizes, GTF at a few
// kHz): the formula has no timing then.
bool LayOutHorizontal(Timing& t, int roundedWidth, int blank, int frontPorch, int sync) {
    t.hSync = sync;
    t.hBackPorch = blank - frontPorch - sync;
    // For a width of 1366, CVT rounds to 1360 and the front porch loses 6 pixels; GTF rounds to
    // 1368 and it gains 2.
    t.hFrontPorch = frontPorch - (t.hActive - roundedWidth);
    t.hTotal = roundedWidth + blank;
    return t.hFrontPorch >= 0 && t.hBackPorch >= 0;
}

Timing Cvt(TimingFormula formula, int width, int height, double refreshHz) {
    const auto whole = [&](double value) { return Whole(value, formula, width, height, refreshHz); };
    const bool rb1 = formula == TimingFormula::CvtRb;
    const bool rb2 = formula == TimingFormula::CvtRb2;
    // A cell of one pixel leaves the width unrounded for CVT-RB2.
    const double cell = rb2 ? 1.0 : kCellGranularity;
    const double hRounded = std::floor(width / cell) * cell;
    const double lines = height;

    Timing t;
    t.hActive = width;
    t.vActive = height;
    t.vSync = rb2 ? 8 : CvtVSyncForAspect(width, height);

    double hBlank = 0;
    double hSync = 32;
    double pixelClockMHz = 0;
    int vBlank = 0;
    int vSyncAndBackPorch = 0;
    if (formula == TimingFormula::Cvt) {
        // The time one line may take, in microseconds: the frame time less 550 us, spread over the
        // active lines and the front porch. 1920x1080 at 60 Hz gives 16116.67 / 1083 = 14.88 us.
        // From about 1818 Hz up nothing is left, and the check below throws.
        const double hPeriodEst =
            ((1.0 / refreshHz) - kMinVSyncAndBackPorchUs / 1000000.0) / (lines + kCvtMinVFrontPorch) * 1000000.0;
        if (!(hPeriodEst > 0)) throw Error(Describe(formula, width, height, refreshHz));
        // Enough whole lines to last longer than 550 us: 550 / 14.88 = 36.96 gives 37. Long lines
        // need fewer, so the sync plus 7 lines is the floor: 640x480 at 30 Hz gives 9, raised to 4
        // + 7 = 11.
        vSyncAndBackPorch = whole(std::floor(kMinVSyncAndBackPorchUs / hPeriodEst) + 1);
        if (vSyncAndBackPorch < t.vSync + kCvtMinVBackPorch) vSyncAndBackPorch = t.vSync + kCvtMinVBackPorch;
        vBlank = vSyncAndBackPorch + kCvtMinVFrontPorch;
        double dutyCycle = kCvtCPrime - (kCvtMPrime * hPeriodEst / 1000.0);
        // Lines longer than about 33.3 us would get less than 20% blanking. At 640x480 and 60 Hz
        // the floor applies, and the blanking is 640 * 20 / 80 = 160 pixels.
        if (dutyCycle < 20) dutyCycle = 20;
        // Rounded down to two cells, so that half of the blanking, which becomes the back porch,
        // is still whole cells. 1920x1080 at 60 Hz gives 658.4, cut to 656.
        hBlank = std::floor(hRounded * dutyCycle / (100.0 - dutyCycle) / (2 * kCellGranularity)) * 2 * kCellGranularity;
        const double totalPixels = hRounded + hBlank;
        hSync = std::floor(totalPixels * 0.08 / kCellGranularity) * kCellGranularity;
        pixelClockMHz = std::floor((totalPixels / hPeriodEst) / 0.25) * 0.25;
    } else {
        hBlank = rb1 ? 160 : 80;
        const int vFrontPorch = rb1 ? 3 : 1;
        const int vBackPorch = rb1 ? kCvtMinVBackPorch : kCvtRb2VBackPorch;
        // Reduced blanking fixes the horizontal blanking, so only the vertical part depends on the
        // line period. Unlike standard CVT, the front porch is not counted among the lines here.
        const double hPeriodEst = ((1000000.0 / refreshHz) - kMinReducedVBlankUs) / lines;
        if (!(hPeriodEst > 0)) throw Error(Describe(formula, width, height, refreshHz));
        const int vbiLines = whole(std::floor(kMinReducedVBlankUs / hPeriodEst) + 1);
        const int minVbi = vFrontPorch + t.vSync + vBackPorch;
        vBlank = vbiLines < minVbi ? minVbi : vbiLines;
        const double totalLines = vBlank + lines;
        // The two versions put spare blanking lines in different places: v1 holds the front porch
        // at 3 and lets the back porch grow, v2 holds the back porch at 6 and lets the front porch
        // grow. With 31 blanking lines at 1920x1080 and 60 Hz, front porch, sync and back porch
        // are 3, 5, 23 in v1 and 17, 8, 6 in v2.
        vSyncAndBackPorch = rb1 ? vBlank - vFrontPorch : t.vSync + vBackPorch;
        const double totalPixels = hBlank + hRounded;
        const double step = rb2 ? 0.001 : 0.25;
        pixelClockMHz = std::floor((refreshHz * totalLines * totalPixels / 1000000.0) / step) * step;
    }

    t.vBackPorch = vSyncAndBackPorch - t.vSync;
    t.vFrontPorch = vBlank - t.vBackPorch - t.vSync;
    t.vTotal = height + vBlank;
    const int sync = whole(hSync);
    const int blank = whole(hBlank);
    if (!LayOutHorizontal(t, whole(hRounded), blank, whole(hBlank / 2.0 - hSync), sync)) {
        throw Error(Describe(formula, width, height, refreshHz));
    }
    t.pixelClockKHz = static_cast<std::uint32_t>(whole(1000.0 * pixelClockMHz));
    t.hSyncPositive = formula != TimingFormula::Cvt;
    t.vSyncPositive = formula == TimingFormula::Cvt;
    // A very small mode can have its clock rounded down to zero, which would leave it without any
    // rate.
    if (t.pixelClockKHz == 0) throw Error(Describe(formula, width, height, refreshHz));
    // Runs last, as it needs the final clock and totals. The rounded clock shifts the refresh a
    // little: 173000 kHz over 2576 x 1120 is 59.96 Hz, not 60.
    SetRates(t);
    return t;
}

Timing Gtf(int width, int height, double refreshHz) {
    constexpr TimingFormula formula = TimingFormula::Gtf;
    const auto whole = [&](double value) { return Whole(value, formula, width, height, refreshHz); };
    const double hRounded = std::round(width / kCellGranularity) * kCellGranularity;
    const double lines = height;

    const double hPeriodEst =
        ((1.0 / refreshHz) - kMinVSyncAndBackPorchUs / 1000000.0) / (lines + kGtfMinPorch) * 1000000.0;
    if (!(hPeriodEst > 0)) throw Error(Describe(formula, width, height, refreshHz));
    const double vSyncAndBackPorch = std::round(kMinVSyncAndBackPorchUs / hPeriodEst);
    const double totalLines = lines + vSyncAndBackPorch + kGtfMinPorch;
    const double vFieldRateEst = 1.0 / hPeriodEst / totalLines * 1000000.0;
    // Rounding the sync and back porch to whole lines moved the field rate, so the line period is
    // corrected until all lines together last exactly one frame. For 1118 lines at 60 Hz it
    // becomes 1000000 / (60 * 1118) = 14.908 us.
    const double hPeriod = hPeriodEst / (refreshHz / vFieldRateEst);
    const double dutyCycle = kGtfCPrime - (kGtfMPrime * hPeriod / 1000.0);
    const double hBlank =
        std::round(hRounded * dutyCycle / (100.0 - dutyCycle) / (2 * kCellGranularity)) * 2 * kCellGranularity;
    const double totalPixels = hRounded + hBlank;
    const double pixelClockMHz = totalPixels / hPeriod;
    const double hSync = std::round(kGtfHSyncPercent / 100.0 * totalPixels / kCellGranularity) * kCellGranularity;

    Timing t;
    t.hActive = width;
    t.vActive = height;
    t.vSync = kGtfVSync;
    t.vFrontPorch = kGtfMinPorch;
    t.vBackPorch = whole(vSyncAndBackPorch) - kGtfVSync;
    t.vTotal = whole(totalLines);
    const int blank = whole(hBlank);
    // With line periods above 100 us the duty cycle turns negative and so does the blanking, which
    // the porch check rejects. Very long lines can also leave fewer than the 3 lines the vertical
    // sync needs.
    if (t.vBackPorch < 0 || !LayOutHorizontal(t, whole(hRounded), blank, whole(hBlank / 2.0 - hSync), whole(hSync))) {
        throw Error(Describe(formula, width, height, refreshHz));
    }
    t.pixelClockKHz = static_cast<std::uint32_t>(whole(1000.0 * pixelClockMHz));
    t.hSyncPositive = false;
    t.vSyncPositive = true;
    if (t.pixelClockKHz == 0) throw Error(Describe(formula, width, height, refreshHz));
    SetRates(t);
    return t;
}

}  // namespace

std::string_view TimingFormulaName(TimingFormula formula) {
    switch (formula) {
    case TimingFormula::Cvt: return "CVT";
    case TimingFormula::CvtRb: return "CVT-RB";
    case TimingFormula::CvtRb2: return "CVT-RB2";
    case TimingFormula::Gtf: return "GTF";
    }
    return "CVT";
}

void SetRates(Timing& t) {
    t.hFreqKHz = t.hTotal > 0 ? static_cast<double>(t.pixelClockKHz) / t.hTotal : 0;
    // A field holds half a line more than its whole-line total: 74250 kHz over 2200 pixels is
    // 33.75 kHz, and over 562.5 lines that is 60 Hz.
    const double lines = t.interlaced ? t.vTotal + 0.5 : t.vTotal;
    t.vFreqHz = lines > 0 ? t.hFreqKHz * 1000.0 / lines : 0;
}

Timing ComputeTiming(TimingFormula formula, int width, int height, double refreshHz) {
    // The negated comparison also rejects NaN, which would pass a plain refreshHz <= 0 test.
    if (width <= 0 || height <= 0 || !(refreshHz > 0) || !std::isfinite(refreshHz)) {
        throw Error(Describe(formula, width, height, refreshHz));
    }
    return formula == TimingFormula::Gtf ? Gtf(width, height, refreshHz) : Cvt(formula, width, height, refreshHz);
}

std::string XModeline(const Timing& t, std::string_view name) {
    // X counts an interlaced mode's lines per frame: two fields and the half
    // line between them.
    const int lines = t.interlaced ? 2 : 1;
    // Only the numbers go through this fixed buffer; the name is appended to the string, so its
    // length is not limited by it. The clock is split with integer arithmetic and the remainder
    // padded to three digits, so 148050 kHz prints as 148.050.
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, " %u.%03u %d %d %d %d %d %d %d %d %chsync %cvsync%s", t.pixelClockKHz / 1000,
                  t.pixelClockKHz % 1000, t.hActive, t.hActive + t.hFrontPorch, t.hActive + t.hFrontPorch + t.hSync,
                  t.hTotal, lines * t.vActive, lines * (t.vActive + t.vFrontPorch),
                  lines * (t.vActive + t.vFrontPorch + t.vSync), lines * t.vTotal + (t.interlaced ? 1 : 0),
                  t.hSyncPositive ? '+' : '-', t.vSyncPositive ? '+' : '-', t.interlaced ? " Interlace" : "");
    std::string line(1, '"');
    line.append(name).append(1, '"').append(numbers);
    return line;
}

}  // namespace quorvane
