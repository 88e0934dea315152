// The monitors as the window and the tool show them, from real EDIDs
// (tests/data/edid, with its licence): the one-line description, the
// verdict column of stored entries, the warning rule of `add`, and the
// message after a driver restart.
#include "display/KnownMonitors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace quorvane {
namespace {

// Turns EDID bytes into known monitors and checks the texts and verdicts the user gets from them.
// EdidFile or a made-up byte vector supplies the bytes, Device wraps them as one attached monitor,
// and ReadKnownMonitor parses them into the KnownMonitor that the text functions take. The tests
// share no state, so each builds its own monitors. Expected texts are compared in full in most
// tables, so a change of wording or rounding shows up here.
std::vector<std::uint8_t> EdidFile(const std::string& name) {
    std::ifstream in(std::string(QUORVANE_EDID_DATA_DIR) + "/" + name, std::ios::binary);
    // This check does not stop the test, as the fatal ASSERT form cannot be used in a function
    // that returns a value. With a missing file the caller goes on with an empty vector, so look
    // at this failure before later ones.
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An absent edid stands for a monitor without one, which differs from bytes that do not parse.
// Tests with two monitors must pass another output, as it tells them apart in the column text.
MonitorDevice Device(std::optional<std::vector<std::uint8_t>> edid, std::string output = "\\\\.\\DISPLAY1") {
    MonitorDevice device;
    device.output = output;
    device.name = output + "\\Monitor0";
    device.description = "Generic PnP Monitor";
    device.edid = std::move(edid);
    return device;
}

// A 56-76 Hz, 30-83 kHz, 170 MHz digital panel, native 1920x1200.
KnownMonitor Panel24() { return ReadKnownMonitor(Device(EdidFile("dell-2408wfp-dp"))); }

TEST(KnownMonitors_LinkText, NamesTheLinkAndTheMostItTakes) {
    struct Case {
        const char* file;
        const char* text;
    };
    const Case cases[] = {
        {"dell-2408wfp-dp", "DisplayPort, no limit stated"},
        {"lg-oled-c9-hdmi", "HDMI, up to 600 MHz (HDMI Forum block)"},
        {"dell-p2415q-hdmi1.4", "HDMI, up to 300 MHz (HDMI block)"},
        {"sony-snyd301-override", "HDMI, no limit stated"},  // its HDMI block states 0
        {"sony-gdmf520-vga", "not stated"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinkText(ReadKnownMonitor(Device(EdidFile(c.file))).edid->link), c.text) << c.file;
    }
    // A link built by hand covers the DVI wording, which no file above gives: the kind, the limit
    // in MHz and the source shown in brackets.
    EXPECT_EQ(LinkText({VideoLink::Dvi, 330, "dual link"}), "DVI, up to 330 MHz (dual link)");
}

TEST(KnownMonitors_MonitorLine, NamesTheMonitorItsNativeModeAndLimits) {
    MonitorDevice bad = Device(std::nullopt);
    bad.badEdid = true;
    // One EDID block is 128 bytes long, so the length is right, but all zeros lack the fixed
    // header pattern. The bytes are then treated like no EDID at all, while badEdid gets a text of
    // its own.
    std::vector<std::uint8_t> header(128, 0);
    struct Case {
        const char* name;
        MonitorDevice device;
        std::string line;
    };
    const Case cases[] = {
        {"range limits", Device(EdidFile("dell-2408wfp-dp")),
         "DELL 2408WFP (DELA02B), native 1920x1200 59.95Hz, 56-76 Hz, 30-83 kHz, up to 170 MHz"},
        {"no range limits", Device(EdidFile("apple-cinemahd-23-2006-dvi")),
         "Cinema HD (APP9223), native 1920x1200 59.95Hz, no range limits"},
        {"no EDID", Device(std::nullopt), "Generic PnP Monitor, no EDID"},
        {"bad EDID", bad, "Generic PnP Monitor, EDID marked as bad by Windows"},
        {"bytes that are no EDID", Device(header), "Generic PnP Monitor, no EDID"},
    };
    for (const Case& c : cases) EXPECT_EQ(MonitorLine(ReadKnownMonitor(c.device)), c.line) << c.name;
}

TEST(KnownMonitors_ReadKnownMonitor, KeepsEveryWarningAndNeverThrowsOnTheBytes) {
    // 100 bytes are less than one EDID block. The device's own notes come first in the warnings,
    // then the parse fault, which names the device.
    MonitorDevice device = Device(std::vector<std::uint8_t>(100, 0xFF));
    device.notes = {"EDID_OVERRIDE block 3 follows no block 2; skipped"};
    const KnownMonitor notEdid = ReadKnownMonitor(device);
    EXPECT_FALSE(notEdid.edid);
    ASSERT_EQ(notEdid.warnings.size(), 2u);
    EXPECT_EQ(notEdid.warnings[0], device.notes[0]);
    EXPECT_NE(notEdid.warnings[1].find("\\\\.\\DISPLAY1\\Monitor0"), std::string::npos) << notEdid.warnings[1];

    // A wrong checksum is only a warning: the EDID is kept and used. This device has no notes, so
    // the warnings are the EDID's alone.
    const KnownMonitor badChecksum = ReadKnownMonitor(Device(EdidFile("dell-2408wfp-dp-bad-checksum")));
    ASSERT_TRUE(badChecksum.edid);
    EXPECT_EQ(badChecksum.warnings, badChecksum.edid->warnings);
    EXPECT_FALSE(badChecksum.warnings.empty());
}

TEST(KnownMonitors_MonitorColumn, GivesEachEntrysVerdictOnEveryMonitor) {
    const KnownMonitor panel = Panel24();
    const KnownMonitor none = ReadKnownMonitor(Device(std::nullopt, "\\\\.\\DISPLAY2"));
    struct Case {
        const char* entry;
        std::vector<KnownMonitor> monitors;
        std::string column;
        bool beyondEvery;
    };
    // The figures follow from the totals with blanking: 1920x1080 at 144 Hz is counted as 2000
    // pixels by 1157 lines, and 2000 x 1157 x 144 gives 333.216 MHz, 1157 x 144 gives 166.61 kHz.
    // At 60 Hz, standard CVT blanking needs 173 MHz, above the panel's 170, but reduced blanking
    // needs 138.5. A monitor without an EDID is left out of the beyond-every verdict, yet at least
    // one known monitor must be exceeded for it to be true. Outputs are named only when there are
    // several monitors.
    const Case cases[] = {
        {"1920x1200 60Hz", {panel}, "listed by the monitor (detailed timing, its native mode)", false},
        {"1920x1080 144Hz",
         {panel},
         "144 Hz is above the monitor's 76 Hz; pixel clock 333.216 MHz is above its 170 MHz; horizontal rate "
         "166.61 kHz is above its 83 kHz",
         true},
        {"1920x1080 60Hz",
         {panel},
         "within the monitor's limits only with reduced blanking (CVT-RB): pixel clock 138.5 MHz, horizontal rate "
         "66.59 kHz",
         false},
        {"1920x1080 144Hz",
         {panel, none},
         "\\\\.\\DISPLAY1: 144 Hz is above the monitor's 76 Hz; pixel clock 333.216 MHz is above its 170 MHz; "
         "horizontal rate 166.61 kHz is above its 83 kHz; \\\\.\\DISPLAY2: no EDID is known for the monitor",
         true},
        {"1920x1080 144Hz", {none}, "no EDID is known for the monitor", false},
        {"1920x1080 144Hz", {}, "no monitor known", false},
        {"1920ax1080 60Hz", {panel}, "'1920ax1080 60Hz' is no resolution", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MonitorColumn(c.entry, c.monitors), c.column) << c.entry << " on " << c.monitors.size();
        EXPECT_EQ(BeyondEveryKnownMonitor(c.entry, c.monitors), c.beyondEvery)
            << c.entry << " on " << c.monitors.size();
    }
    // Beyond one monitor but listed by another (a 144 Hz panel): not beyond every one.
    const KnownMonitor fast = ReadKnownMonitor(Device(EdidFile("kogan-kaled24144f-dp"), "\\\\.\\DISPLAY2"));
    EXPECT_FALSE(BeyondEveryKnownMonitor("1920x1080 144Hz", {panel, fast}));
    // 165 Hz is beyond the faster panel too, so now no known monitor is left that could show it.
    EXPECT_TRUE(BeyondEveryKnownMonitor("1920x1080 165Hz", {panel, fast}));
}

TEST(KnownMonitors_OfferedSummary, CountsWhatIsOfferedAndSaysWhyNot) {
    // The 59 Hz entry counts as the stored "1920x1200 60Hz", as sizes match within one hertz.
    // 1280x1024 is stored in no case and must not raise a count.
    const std::vector<DisplayMode> offered{{1280, 1024, 60}, {1920, 1200, 59}, {1366, 768, 60}};
    const std::vector<KnownMonitor> panel{Panel24()};
    struct Case {
        std::vector<std::string> stored;
        std::vector<KnownMonitor> monitors;
        std::string text;
    };
    // A reason follows an entry only when it is beyond the known monitors' limits. The unreadable
    // "1920ax1080 60Hz" still counts as stored and is listed as not offered, without a reason.
    const Case cases[] = {
        {{}, panel, "No custom resolutions are stored for it."},
        {{"1920x1200 60Hz"}, panel, "It offers the stored resolution now."},
        {{"1920x1200 60Hz", "1366x768 60Hz"}, panel, "It offers all 2 stored resolutions now."},
        {{"1920x1080 144Hz"},
         panel,
         "It does not offer the stored resolution now:\n1920x1080 144Hz: 144 Hz is above the monitor's 76 Hz; pixel "
         "clock 333.216 MHz is above its 170 MHz; horizontal rate 166.61 kHz is above its 83 kHz"},
        // within the monitor's limits, or no monitor known: no reason to give
        {{"1920x1200 60Hz", "1000x600 60Hz", "1920x1080 144Hz"},
         {},
         "It offers 1 of the 3 stored resolutions now. Not offered:\n1000x600 60Hz\n1920x1080 144Hz"},
        {{"1000x600 60Hz", "1920ax1080 60Hz"},
         panel,
         "It offers none of the 2 stored resolutions now. Not offered:\n1000x600 60Hz\n1920ax1080 60Hz"},
    };
    for (const Case& c : cases) EXPECT_EQ(OfferedSummary(c.stored, offered, c.monitors), c.text) << c.stored.size();

    // Widths 1001 to 1012 make 12 entries, none of them offered. The list stops after ten, at
    // 1010, and the other two are only counted.
    std::vector<std::string> many;
    for (int width = 1001; width <= 1012; ++width) many.push_back(std::to_string(width) + "x600 60Hz");
    const std::string text = OfferedSummary(many, offered, {});
    EXPECT_TRUE(text.starts_with("It offers none of the 12 stored resolutions now. Not offered:\n1001x600 60Hz\n"))
        << text;
    EXPECT_TRUE(text.ends_with("\n1010x600 60Hz\nand 2 more")) << text;
}

}  // namespace
}  // namespace quorvane
