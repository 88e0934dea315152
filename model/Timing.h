#pragma once
// The timings a graphics driver builds for a resolution no monitor lists: the
// VESA formulas CVT (standard blanking), CVT reduced blanking v1 and v2, and
// GTF with its default parameters (C=40, M=600, K=128, J=20), progressive
// scan, no margins.
//
// The figures agree with edid-decode's --cvt and --gtf: the same steps in the
// same order, the pixel clock rounded down to 0.25 MHz (CVT, CVT-RB) or 1 kHz
// (CVT-RB2) or to the nearest kHz (GTF).
//
// Widths that are not a multiple of 8. CVT (standard and RB v1) works on the
// width rounded down to a multiple of 8 (the character cell) and GTF on the
// width rounded to the nearest multiple of 8; CVT-RB2 takes any width. Here,
// as in the formulas and in edid-decode, the blanking and the pixel clock come
// from that rounded width, and the horizontal total is the rounded width plus
// the blanking, so the refresh rate is the one the formula aimed at. The
// active width stays the asked one (a stored 1366x768 stays 1366 wide) and the
// difference comes out of (or goes into) the front porch; sync and back porch
// keep their sizes. edid-decode instead adds the whole blanking to the asked
// width, so for 1366x768 at 60 Hz (CVT) it reports the same 84.75 MHz clock
// with a total of 1782 instead of 1776 and so a lower horizontal rate
// (47.56 kHz) and refresh (59.60 Hz) than the formula meant (47.72 kHz,
// 59.80 Hz). xcvt and `cvt` widen the mode to 1368 instead.
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

enum class TimingFormula { Cvt, CvtRb, CvtRb2, Gtf };

// "CVT", "CVT-RB", "CVT-RB2", "GTF".
std::string_view TimingFormulaName(TimingFormula);

struct Timing {
    int hActive = 0, vActive = 0;
    int hFrontPorch = 0, hSync = 0, hBackPorch = 0, hTotal = 0;  // hTotal = active + blanking
    int vFrontPorch = 0, vSync = 0, vBackPorch = 0, vTotal = 0;
    std::uint32_t pixelClockKHz = 0;
    double hFreqKHz = 0;  // pixel clock / h total
    double vFreqHz = 0;   // actual field rate
    bool hSyncPositive = false, vSyncPositive = false;
    // Only timings read from an EDID can be interlaced; their vertical figures
    // are then those of one field (half the frame's lines) and vFreqHz is
    // the field rate.
    bool interlaced = false;
    friend bool operator==(const Timing&, const Timing&) = default;
};

// Width and height in pixels (1 and up), refresh in Hz (above 0). Throws
// quorvane::Error when the formula has no timing for the numbers: any of them
// zero or less, or a refresh so high that a frame is shorter than the
// formula's least vertical blanking (550 us, 460 us with reduced blanking),
// or a porch that comes out below zero (tiny sizes; GTF at horizontal rates
// of a few kHz, where edid-decode prints negative porches).
Timing ComputeTiming(TimingFormula, int width, int height, double refreshHz);

// Fills the horizontal and vertical rates from the clock and the totals.
void SetRates(Timing&);

// The mode as `xrandr --newmode` takes it and `cvt` prints it after
// "Modeline ": the name in double quotes, the pixel clock in MHz (three
// decimals), the horizontal display, sync start, sync end and total, the
// vertical ones, then the sync polarities ("+hsync"/"-hsync",
// "+vsync"/"-vsync") and "Interlace" for an interlaced timing (its vertical
// figures then counted per frame, as X counts them); single blanks between. E.g. "\"1920x1080_60\" 173.000 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync".
std::string XModeline(const Timing&, std::string_view name);

}  // namespace quorvane
