/*
 * Pins how a mode is judged against what a monitor's EDID states, and the exact wording of the
 * reasons. A listed mode settles the matter first; otherwise a CVT timing is held against the
 * range limits and the link, followed by reduced-blanking timings where the monitor takes them. If
 * nothing fits, the verdict is Beyond with its reasons, and without an EDID or limits it is
 * Unknown. Two made-up monitors supply most of the inputs, and tests change single fields on a
 * copy to isolate one rule.
 */
#include "model/MonitorVerdict.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Builds a progressive mode by default; a test that needs an interlaced one sets that field
// afterwards.
EdidMode Listed(int width, int height, double refresh, ModeSource source, bool native = false) {
    EdidMode mode;
    mode.width = width;
    mode.height = height;
    mode.refresh = refresh;
    mode.source = source;
    mode.native = native;
    return mode;
}

// An analog monitor: 56-75 Hz, 30-83 kHz, 300 MHz, at most 1920 pixels a line,
// no reduced blanking.
Edid AnalogMonitor() {
    Edid edid;
    edid.maker = "EXA";
    edid.name = "Example Vision 24";
    RangeLimits limits;
    limits.kind = RangeLimitsKind::Cvt;
    limits.cvtSupported = true;
    limits.vMinHz = 56;
    limits.vMaxHz = 75;
    limits.hMinKHz = 30;
    limits.hMaxKHz = 83;
    limits.maxPixelClockMHz = 300;
    limits.maxActivePixels = 1920;
    edid.limits = limits;
    // The list matters as much as the limits: a case near one of these modes is settled before any
    // limit is looked at, so tests of the limits have to stay clear of them.
    edid.modes = {Listed(1920, 1080, 59.94, ModeSource::Detailed, true), Listed(1280, 1024, 75, ModeSource::Standard),
                  Listed(1280, 720, 60, ModeSource::Cta)};
    edid.modes.push_back(Listed(720, 480, 59.94, ModeSource::Cta));
    // Makes 720x480 an interlaced entry, so that a request for 720x480 at 60 Hz has to be judged
    // by the limits.
    edid.modes.back().interlaced = true;
    return edid;
}

// A digital panel: bare limits 48-76 Hz, 30-84 kHz, 170 MHz.
Edid DigitalPanel() {
    // Starts from the analog monitor, so the mode list and the lower horizontal limit of 30 kHz
    // carry over.
    Edid edid = AnalogMonitor();
    edid.name = "Example Panel 27";
    edid.digital = true;
    edid.limits->kind = RangeLimitsKind::Bare;
    edid.limits->cvtSupported = false;
    edid.limits->vMinHz = 48;
    edid.limits->vMaxHz = 76;
    edid.limits->hMaxKHz = 84;
    edid.limits->maxPixelClockMHz = 170;
    // Without this cap, a 2560 pixel line is judged by clock and horizontal rate alone and draws
    // no reason about width.
    edid.limits->maxActivePixels.reset();
    return edid;
}

struct VerdictCase {
    int width, height, refresh;
    VerdictKind kind;
    std::vector<std::string> reasons;
};

void Check(const Edid& edid, const std::vector<VerdictCase>& cases) {
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.refresh) + "Hz");
        // The last parameter, which marks the EDID as bad, keeps its default here.
        const Verdict verdict = JudgeMode(c.width, c.height, c.refresh, &edid);
        // Comparing names instead of enum values puts readable words into a failure report.
        EXPECT_EQ(VerdictKindName(verdict.kind), VerdictKindName(c.kind));
        // Number, order and wording of the reasons must all match.
        EXPECT_THAT(verdict.reasons, ElementsAreArray(c.reasons));
    }
}

TEST(MonitorVerdict_JudgeMode, JudgesAnAnalogMonitorWithCvtOnly) {
    // A refresh rate within 1 Hz of a listed one counts as listed: 59 is 0.94 Hz away from 59.94,
    // while 61 is 1.06 Hz away and goes on to the limits. 76 Hz is exactly 1 Hz from 75 and is
    // accepted although the range ends at 75, because the list outranks the limits. Reasons come
    // in the order refresh rate, pixel clock, horizontal rate, width. At 5000 Hz no timing exists,
    // so the refresh reason is joined by that fact instead of a clock or rate.
    Check(AnalogMonitor(),
          {
              {1920, 1080, 60, VerdictKind::Listed, {"listed by the monitor (detailed timing, its native mode)"}},
              {1920, 1080, 59, VerdictKind::Listed, {"listed by the monitor (detailed timing, its native mode)"}},
              {1280, 1024, 76, VerdictKind::Listed, {"listed by the monitor (standard timing)"}},
              // Past 1 Hz from every listed refresh; an interlaced listing does not count.
              {1920,
               1080,
               61,
               VerdictKind::Within,
               {"within the monitor's limits with CVT: pixel clock 176 MHz, horizontal rate 68.32 kHz"}},
              {720, 480, 60, VerdictKind::Beyond, {"horizontal rate 29.85 kHz is below its 30 kHz"}},
              {1600,
               900,
               60,
               VerdictKind::Within,
               {"within the monitor's limits with CVT: pixel clock 118.25 MHz, horizontal rate 55.99 kHz"}},
              {1280, 1024, 77, VerdictKind::Beyond, {"77 Hz is above the monitor's 75 Hz"}},
              {1920,
               1080,
               144,
               VerdictKind::Beyond,
               {"144 Hz is above the monitor's 75 Hz", "pixel clock 452.5 MHz is above its 300 MHz",
                "horizontal rate 169.35 kHz is above its 83 kHz"}},
              {2560, 1080, 60, VerdictKind::Beyond, {"2560 pixels wide, the monitor takes at most 1920"}},
              {2560,
               1440,
               60,
               VerdictKind::Beyond,
               {"pixel clock 312.25 MHz is above its 300 MHz", "horizontal rate 89.52 kHz is above its 83 kHz",
                "2560 pixels wide, the monitor takes at most 1920"}},
              // Reduced blanking would fit, but an analog monitor is not assumed to take it.
              {1920, 1080, 75, VerdictKind::Beyond, {"horizontal rate 84.64 kHz is above its 83 kHz"}},
              {640,
               480,
               50,
               VerdictKind::Beyond,
               {"50 Hz is below the monitor's 56 Hz", "horizontal rate 24.69 kHz is below its 30 kHz"}},
              {1920,
               1080,
               5000,
               VerdictKind::Beyond,
               {"5000 Hz is above the monitor's 75 Hz", "CVT has no timing for 1920x1080 at 5000 Hz"}},
          });
}

TEST(MonitorVerdict_JudgeMode, TriesReducedBlankingWhereTheMonitorTakesIt) {
    // The timings are tried in the order CVT, CVT-RB, CVT-RB2, and the first that fits is
    // reported. For 1920x1080 at 75 Hz, CVT-RB needs 174.5 MHz, more than the 170 MHz allowed, so
    // the 167.85 MHz of CVT-RB2 decides.
    Check(
        DigitalPanel(),
        {
            {1920, 1080, 60, VerdictKind::Listed, {"listed by the monitor (detailed timing, its native mode)"}},
            {1680,
             1050,
             60,
             VerdictKind::Within,
             {"within the monitor's limits with CVT: pixel clock 146.25 MHz, horizontal rate 65.29 kHz"}},
            {1920,
             1200,
             60,
             VerdictKind::WithinReducedBlanking,
             {"within the monitor's limits only with reduced blanking (CVT-RB): pixel clock 154 MHz, horizontal rate 74.04 kHz"}},
            {1920,
             1080,
             75,
             VerdictKind::WithinReducedBlanking,
             {"within the monitor's limits only with reduced blanking (CVT-RB2): pixel clock 167.85 MHz, horizontal rate 83.92 kHz"}},
            // Beyond: the reasons of the least demanding timing, CVT-RB2.
            {1920,
             1080,
             144,
             VerdictKind::Beyond,
             {"144 Hz is above the monitor's 76 Hz", "pixel clock 333.216 MHz is above its 170 MHz",
              "horizontal rate 166.61 kHz is above its 84 kHz"}},
            {2560, 1080, 60, VerdictKind::Beyond, {"pixel clock 175.982 MHz is above its 170 MHz"}},
            {1024, 768, 40, VerdictKind::Beyond, {"40 Hz is below the monitor's 48 Hz"}},
        });

    // An analog monitor whose range limits say it takes reduced blanking.
    Edid analog = AnalogMonitor();
    // This flag opens reduced blanking to a monitor that is not digital.
    analog.limits->reducedBlanking = true;
    // Raised from 83 because CVT-RB runs at 83.89 kHz here. Plain CVT needs 84.64 kHz and still
    // fails, so the verdict has to come from reduced blanking.
    analog.limits->hMaxKHz = 84;
    Check(
        analog,
        {{1920,
          1080,
          75,
          VerdictKind::WithinReducedBlanking,
          {"within the monitor's limits only with reduced blanking (CVT-RB): pixel clock 174.5 MHz, horizontal rate 83.89 kHz"}}});
}

TEST(MonitorVerdict_JudgeMode, ShowsMoreDecimalsWhereTheUsualOnesEqualTheLimit) {
    Edid edid = DigitalPanel();
    // Keeps the judgement to plain CVT, so the reasons quote its figures and not those of a
    // reduced-blanking timing.
    edid.digital = false;
    edid.limits->hMaxKHz = 67;
    // Without a clock limit the horizontal rate is the single thing left to fail.
    edid.limits->maxPixelClockMHz.reset();
    // CVT 1920x1080 at 60 Hz: 67.158 kHz, shown as 67.16; a limit of 67.16 kHz cannot be stated, 67 can.
    Check(edid, {{1920, 1080, 61, VerdictKind::Beyond, {"horizontal rate 68.32 kHz is above its 67 kHz"}}});
    // The exact limit lies 0.001 MHz below the 176 MHz of the timing. With two decimals both would
    // read 176, so the limit is shown with three.
    edid.limits->exactMaxPixelClockMHz = 175.999;
    // An upper limit of 0 switches the horizontal check off: 68.32 kHz draws no reason in the next
    // check. The mode is asked for at 61 Hz because 60 would match the listed 59.94.
    edid.limits->hMaxKHz = 0;
    Check(edid, {{1920, 1080, 61, VerdictKind::Beyond, {"pixel clock 176 MHz is above its 175.999 MHz"}}});
    // Even three decimals round this limit to 176. The verdict is still Beyond, because the
    // comparison uses the unrounded values and rounding affects the text alone.
    edid.limits->exactMaxPixelClockMHz = 175.9999;
    Check(edid, {{1920, 1080, 61, VerdictKind::Beyond, {"pixel clock 176 MHz is above its 176 MHz"}}});
}

TEST(MonitorVerdict_JudgeMode, IsUnknownWithoutAnEdidOrLimits) {
    // A null EDID is a valid argument and gives a reason, not an error.
    EXPECT_EQ(JudgeMode(1920, 1080, 60, nullptr).reasons, std::vector<std::string>{"no EDID is known for the monitor"});
    const Edid panel = DigitalPanel();
    // The flag outweighs the content: this panel lists 1920x1080 at 59.94 Hz, which would
    // otherwise make the verdict Listed.
    const Verdict bad = JudgeMode(1920, 1080, 60, &panel, true);
    EXPECT_EQ(bad.kind, VerdictKind::Unknown);
    EXPECT_EQ(bad.Summary(), "Windows reports the monitor's EDID as bad");

    Edid noLimits = DigitalPanel();
    // The mode list works without range limits, so a listed mode is still recognised and just the
    // unlisted one becomes Unknown.
    noLimits.limits.reset();
    Check(noLimits,
          {{1920, 1080, 60, VerdictKind::Listed, {"listed by the monitor (detailed timing, its native mode)"}},
           {1920,
            1080,
            144,
            VerdictKind::Unknown,
            {"the monitor states no range limits and does not list 1920x1080 at 144 Hz"}}});
    Edid emptyLimits = DigitalPanel();
    // Limits that are present but hold no usable value must be treated like absent ones; taking
    // the 0-0 range literally would put any refresh rate above it.
    emptyLimits.limits = RangeLimits{};  // a 0-0 range both ways, no clock: nothing to judge by
    Check(emptyLimits, {{1920,
                         1080,
                         144,
                         VerdictKind::Unknown,
                         {"the monitor states no range limits and does not list 1920x1080 at 144 Hz"}}});
}

TEST(MonitorVerdict_Verdict, SummaryJoinsTheReasonsAndKindsHaveTheirJsonNames) {
    const Edid edid = AnalogMonitor();
    const Verdict verdict = JudgeMode(1920, 1080, 144, &edid);
    EXPECT_EQ(verdict.Summary(),
              "144 Hz is above the monitor's 75 Hz; pixel clock 452.5 MHz is above its 300 MHz; horizontal rate "
              "169.35 kHz is above its 83 kHz");
    // The timing is kept even for a Beyond verdict. The ASSERT stops the test before the next line
    // dereferences an empty value.
    ASSERT_TRUE(verdict.timing);
    // The timing stores its clock in kHz: 452500 kHz is the 452.5 MHz quoted in the summary.
    EXPECT_EQ(verdict.timing->pixelClockKHz, 452500u);
    EXPECT_EQ(verdict.formula, TimingFormula::Cvt);
    // A verdict without reasons gives an empty summary, with no stray separator.
    EXPECT_THAT(Verdict{}.Summary(), IsEmpty());

    // These names are compared literally, so renaming one changes the JSON output and must show up
    // here.
    const std::pair<VerdictKind, const char*> names[] = {
        {VerdictKind::Listed, "listed"},
        {VerdictKind::Within, "within"},
        {VerdictKind::WithinReducedBlanking, "within_reduced_blanking"},
        {VerdictKind::Beyond, "beyond"},
        {VerdictKind::Unknown, "unknown"},
    };
    for (const auto& [kind, name] : names) EXPECT_EQ(VerdictKindName(kind), name);
}

TEST(MonitorVerdict_JudgeMode, CountsTheLinkWhereOnlyItDecides) {
    // Range limits of 48-144 Hz, 30-255 kHz and 1000 MHz leave the pixel clock to the link.
    Edid edid = DigitalPanel();
    // Widened so that 120 Hz and its horizontal rate of 139.12 kHz pass; any failure below then
    // comes from the link.
    edid.limits->vMaxHz = 144;
    edid.limits->hMaxKHz = 255;
    edid.limits->maxPixelClockMHz = 1000;
    // Shared by the rows in which the link leaves plain CVT standing.
    const std::string cvt1080p120 =
        "within the monitor's limits with CVT: pixel clock 369.5 MHz, horizontal rate 139.12 kHz";
    struct LinkCase {
        LinkLimit link;
        VerdictCase verdict;
    };
    // A link without a stated maximum sets no limit, whatever its type. For 1920x1080 at 120 Hz
    // the three timings need 369.5, 285.5 and 274.56 MHz: 600 admits the first, 340 the second,
    // and 165 or 274 none of them. In the dual-link row CVT-RB at 268.5 MHz is chosen although
    // CVT-RB2 would need just 260.726, since the first timing that fits wins.
    const std::vector<LinkCase> cases = {
        {{}, {1920, 1080, 120, VerdictKind::Within, {cvt1080p120}}},
        {{VideoLink::DisplayPort, std::nullopt, ""}, {1920, 1080, 120, VerdictKind::Within, {cvt1080p120}}},
        {{VideoLink::Hdmi, std::nullopt, ""}, {1920, 1080, 120, VerdictKind::Within, {cvt1080p120}}},
        {{VideoLink::Hdmi, 600, "HDMI Forum block"}, {1920, 1080, 120, VerdictKind::Within, {cvt1080p120}}},
        {{VideoLink::Hdmi, 340, "HDMI block"},
         {1920,
          1080,
          120,
          VerdictKind::WithinReducedBlanking,
          {"within the monitor's limits only with reduced blanking (CVT-RB): pixel clock 285.5 MHz, horizontal rate 137.26 kHz"}}},
        {{VideoLink::Hdmi, 165, "HDMI block"},
         {1920,
          1080,
          120,
          VerdictKind::Beyond,
          {"pixel clock 274.56 MHz is above the 165 MHz its HDMI input takes (HDMI block)"}}},
        {{VideoLink::Hdmi, 274, "HDMI block"},  // 274.56 shown as such beside 274, not rounded to it
         {1920,
          1080,
          120,
          VerdictKind::Beyond,
          {"pixel clock 274.56 MHz is above the 274 MHz its HDMI input takes (HDMI block)"}}},
        {{VideoLink::Dvi, 165, "single link"},
         {1920,
          1200,
          60,
          VerdictKind::WithinReducedBlanking,
          {"within the monitor's limits only with reduced blanking (CVT-RB): pixel clock 154 MHz, horizontal rate 74.04 kHz"}}},
        {{VideoLink::Dvi, 165, "single link"},
         {2560,
          1600,
          60,
          VerdictKind::Beyond,
          {"pixel clock 260.726 MHz is above the 165 MHz its DVI input takes (single link)"}}},
        {{VideoLink::Dvi, 330, "dual link"},
         {2560,
          1600,
          60,
          VerdictKind::WithinReducedBlanking,
          {"within the monitor's limits only with reduced blanking (CVT-RB): pixel clock 268.5 MHz, horizontal rate 98.71 kHz"}}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.link.basis);
        // The same monitor is used for all rows with its link replaced, so nothing but the link
        // and the requested mode differs between them.
        edid.link = c.link;
        Check(edid, {c.verdict});
    }
}

TEST(MonitorVerdict_JudgeMode, JudgesAgainstARealMonitor) {
    // 56-76 Hz, 30-83 kHz, 170 MHz, digital; 1920x1200 native.
    std::ifstream in(std::string(QUORVANE_EDID_DATA_DIR) + "/dell-2408wfp-dp", std::ios::binary);
    // Stops here if the data file cannot be opened, before an empty byte list reaches the parser.
    ASSERT_TRUE(in);
    // Stream buffer iterators copy the bytes unformatted; formatted reading would skip bytes that
    // look like white space.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Edid edid = ParseEdid(bytes, "dell-2408wfp-dp");
    // Runs parser and judgement together, so the limits and the list come from real bytes.
    // 1920x1080 at 60 Hz is not listed, and its CVT timing needs 173 MHz, above the 170 MHz limit,
    // so CVT-RB with 138.5 MHz is the first to fit.
    Check(
        edid,
        {
            {1920, 1200, 60, VerdictKind::Listed, {"listed by the monitor (detailed timing, its native mode)"}},
            {1600, 1200, 60, VerdictKind::Listed, {"listed by the monitor (standard timing)"}},
            {1920,
             1080,
             60,
             VerdictKind::WithinReducedBlanking,
             {"within the monitor's limits only with reduced blanking (CVT-RB): pixel clock 138.5 MHz, horizontal rate 66.59 kHz"}},
            {1920,
             1080,
             144,
             VerdictKind::Beyond,
             {"144 Hz is above the monitor's 76 Hz", "pixel clock 333.216 MHz is above its 170 MHz",
              "horizontal rate 166.61 kHz is above its 83 kHz"}},
        });
}

}  // namespace
}  // namespace quorvane
