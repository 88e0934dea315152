// monitors, check, timing and the monitor check of add: EDID files in each
// form the tool takes, the JSON fields scripts rely on, the verdicts of the
// stored resolutions on .reg files and hives, the warning of add and its
// refusal with --strict, and the live monitors of a stand-in display.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "cli/Commands.h"
#include "cli/MonitorCommands.h"
#include "model/Timing.h"
#include "store/DeviceList.h"
#include "tests/cli/CliFixture.h"
#include "tests/display/StandInDisplay.h"

namespace quorvane::test {
namespace {

using nlohmann::json;

// A real monitor (tests/data/edid, with its licence): 56-76 Hz, 30-83 kHz,
// 170 MHz, native 1920x1200.
const std::string kPanel = std::string(QUORVANE_EDID_DATA_DIR) + "/dell-2408wfp-dp";
// One with a 144 Hz mode of its own.
const std::string kFastPanel = std::string(QUORVANE_EDID_DATA_DIR) + "/kogan-kaled24144f-dp";

// The hex text of bytes, `perLine` bytes to a line, `separator` between them.
std::string HexText(const std::string& bytes, std::size_t perLine, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Room for two digits and the closing zero. Without the cast a byte such as 0xFF could be
        // a negative char, widen to ffffffff and be cut to "fff".
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[i]));
        text += pair;
        // The line break takes the place of the separator after every perLine-th byte. With 30 to
        // a line and no separator that makes lines of 60 digits; a last line that is not full gets
        // no line break.
        text += (i + 1) % perLine == 0 ? "\n" : separator;
    }
    return text;
}

// EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. After a
// failed command the parse still runs, and throws if the output is no JSON, which also fails the
// test.
json JsonOf(const CliRun& run) {
    EXPECT_EQ(run.code, 0) << run.err;
    return json::parse(run.out);
}

TEST(CliMonitors_Monitors, ReadsEdidFilesRawOrAsHexTextWithoutARegistry) {
    TempDir dir;
    const std::string raw = ReadBytes(kPanel);
    struct Form {
        const char* name;
        std::string contents;
    };
    // The same EDID in different clothes: the loop below asks the same answer of each form, so a
    // difference points at the reading of the form and not at the decoding.
    std::vector<Form> forms{
        {"raw", raw},
        {"xxd -p", HexText(raw, 30, "")},
        {"spaced, CRLF", "\r\n" + HexText(raw, 16, " ") + "\r\n"},
    };
#ifndef _WIN32
    // edid-decode's own hex dump, followed by its decoding.
    const std::filesystem::path decoded = dir / "decoded.txt";
    // Needs edid-decode on the path; without it the shell's exit code is not 0 and the test ends
    // here. The quotes keep paths with spaces whole.
    ASSERT_EQ(std::system(("edid-decode '" + kPanel + "' >'" + decoded.string() + "'").c_str()), 0);
    forms.push_back({"edid-decode", ReadBytes(decoded)});
#endif
    for (const Form& form : forms) {
        const std::filesystem::path file = dir / "monitor.edid";
        // One file name serves all forms. WriteBytes truncates, so nothing of a longer form stays
        // behind a shorter one.
        WriteBytes(file, form.contents);
        const json answer = JsonOf(RunTool({"monitors", "--edid", file.string(), "--json"}));
        ASSERT_EQ(answer["monitors"].size(), 1u) << form.name;
        const json& monitor = answer["monitors"][0];
        EXPECT_EQ(monitor["output"], file.string()) << form.name;
        EXPECT_EQ(monitor["adapter"], nullptr) << form.name;
        EXPECT_EQ(monitor["maker"], "DEL") << form.name;
        // The number is 0xA02B, which the text output shows as the end of DELA02B.
        EXPECT_EQ(monitor["product"], 41003) << form.name;
        EXPECT_EQ(monitor["serial"], 842091859) << form.name;
        EXPECT_EQ(monitor["name"], "DELL 2408WFP") << form.name;
        EXPECT_EQ(monitor["edid_version"], "1.4") << form.name;
        EXPECT_EQ(monitor["native"],
                  (json{{"width", 1920}, {"height", 1200}, {"refresh", 59.95}, {"pixel_clock_khz", 154000}}))
            << form.name;
        // null marks a figure that does not apply or is not stated, so a script can tell it from a
        // limit of 0.
        EXPECT_EQ(monitor["limits"], (json{{"v_min_hz", 56},
                                           {"v_max_hz", 76},
                                           {"h_min_khz", 30},
                                           {"h_max_khz", 83},
                                           {"max_pixel_clock_mhz", 170},
                                           {"max_width", nullptr},
                                           {"link", "displayport"},
                                           {"max_tmds_clock_mhz", nullptr}}))
            << form.name;
        ASSERT_EQ(monitor["modes"].size(), 12u) << form.name;
        // Detailed timings come before standard ones: the first mode is a detailed one and the
        // twelfth and last a standard one.
        EXPECT_EQ(monitor["modes"][0]["from"], "detailed") << form.name;
        EXPECT_EQ(monitor["modes"][11], (json{{"width", 1152},
                                              {"height", 864},
                                              {"refresh", 75.0},
                                              {"interlaced", false},
                                              {"native", false},
                                              {"from", "standard"}}))
            << form.name;
        EXPECT_EQ(monitor["warnings"], json::array()) << form.name;
    }
}

TEST(CliMonitors_Monitors, TextNamesEachFileAndSaysItsWarnings) {
    TempDir dir;
    std::string bytes = ReadBytes(kPanel);
    // Byte 127 closes the first block of 128 bytes and is chosen so that the block sums to 0
    // modulo 256. One more makes the sum 1, while the fields before it stay as they were.
    bytes[127] = static_cast<char>(bytes[127] + 1);  // a wrong checksum: read all the same, with a warning
    const std::filesystem::path file = dir / "bad-checksum.bin";
    WriteBytes(file, bytes);
    const CliRun run = RunTool({"monitors", "--edid", kPanel, "--edid", file.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    // Position 0 means the output begins with this text, so the monitors come in the order of the
    // --edid options and a good EDID has no warning before its modes.
    EXPECT_EQ(
        run.out.find(
            kPanel +
            ": DELL 2408WFP (DELA02B), native 1920x1200 59.95Hz, 56-76 Hz, 30-83 kHz, up to "
            "170 MHz\n  link: DisplayPort, no limit stated\n  listed modes:\n    1920x1200 59.95Hz (detailed, native)\n"),
        0u)
        << run.out;
    EXPECT_NE(run.out.find(file.string() + ": DELL 2408WFP"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  warning: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("checksum"), std::string::npos) << run.out;

    // A file name's control characters never reach the terminal, in what is
    // shown or in an error. Windows file names hold no control characters:
    // there only the error is seen.
#ifndef _WIN32
    const std::filesystem::path steering = dir / "a\x1b[2Jb.bin";
    WriteBytes(steering, bytes);
    const CliRun named = RunTool({"monitors", "--edid", steering.string()});
    ASSERT_EQ(named.code, 0) << named.err;
    EXPECT_EQ(named.out.find('\x1b'), std::string::npos) << named.out;
    // The escape character comes out as the four characters \x1b, and the printable rest of the
    // name is left as it is.
    EXPECT_NE(named.out.find("a\\x1b[2Jb.bin: DELL 2408WFP"), std::string::npos) << named.out;
#endif
    const CliRun missing = RunTool({"monitors", "--edid", (dir / "no\x07such.bin").string()});
    // A file that cannot be opened gives exit 1; one that is read but holds no EDID gives 2, as
    // the next test shows.
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err.find('\x07'), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("no\\x07such.bin"), std::string::npos) << missing.err;
}

TEST(CliMonitors_Monitors, FilesThatHoldNoEdidAreRefusedByName) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string contents;
        int code;
        std::string cause;
    };
    // More than 256 blocks of 128 bytes is no EDID, raw or as hex text.
    std::string hexText;
    // Sixteen bytes to a line. The text is 3 * 32896 = 98688 characters, below the 256 KiB limit
    // on file size, so it is read and then refused for its 257 blocks.
    for (int i = 0; i < 257 * 128; ++i) hexText += (i % 16 == 15) ? "00\n" : "00 ";
    // Exit 2 goes with contents that are no EDID: too few bytes, a block without the EDID header,
    // words, an odd number of hex digits (15) or more than 256 * 128 = 32768 bytes. Exit 1 goes
    // with files that are not read at all, because they are missing or too large.
    const Case cases[] = {
        {"short.bin", std::string(100, '\xFF'), 2, ""},
        {"header.bin", std::string(128, '\0'), 2, ""},
        {"words.txt", "not an EDID\n", 2, ""},
        {"odd.txt", "00ffffffffffff0", 2, ""},
        {"missing.bin", "", 1, ""},
        {"long.bin", std::string(257 * 128, '\xFF'), 2, "holds no EDID: 32896 bytes, more than the 32768"},
        {"long.txt", hexText, 2, "holds no EDID: 32896 bytes, more than the 32768"},
        {"huge.bin", "", 1, "it is 1048576000 bytes, more than the 256 KiB this tool reads"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = dir / c.name;
        // The rows with exit 1 are not written here: missing.bin has to stay absent, and huge.bin
        // is made below.
        if (c.code != 1) WriteBytes(file, c.contents);
        // A file of 1000 MiB (sparse): refused by its size, before it is read.
        if (std::string_view(c.name) == "huge.bin") {
            // resize_file needs a file that exists, so an empty one is made first. 1000 << 20 is
            // the 1048576000 bytes the message names.
            WriteBytes(file, "");
            std::filesystem::resize_file(file, std::uintmax_t{1000} << 20);
        }
        const CliRun run = RunTool({"monitors", "--edid", file.string()});
        EXPECT_EQ(run.code, c.code) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.name), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
        // One line for one refusal, so a failure is not told twice.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty()) << c.name;
    }
}

TEST(CliMonitors_Timing, GivesTheFourFormulasFiguresWithoutARegistry) {
    struct Case {
        const char* mode;
        std::uint32_t cvt, cvtRb, cvtRb2, gtf;  // pixel clocks in kHz, as edid-decode gives them
    };
    // The four clocks differ for the same mode, which shows that each field holds its own
    // formula's result: at 1920x1080 60Hz they run from 133320 kHz for cvt_rb2 to 173000 kHz for
    // cvt.
    const Case cases[] = {
        {"1920x1080 60Hz", 173000, 138500, 133320, 172798},
        {"1920x1080 144Hz", 452500, 346500, 333216, 451718},
        {"1366x768 60Hz", 84750, 72000, 68540, 85860},
    };
    for (const Case& c : cases) {
        const json answer = JsonOf(RunTool({"timing", c.mode, "--json"}));
        EXPECT_EQ(answer["mode"], c.mode);
        const std::pair<const char*, std::uint32_t> clocks[] = {
            {"cvt", c.cvt}, {"cvt_rb", c.cvtRb}, {"cvt_rb2", c.cvtRb2}, {"gtf", c.gtf}};
        for (const auto& [field, clock] : clocks) {
            ASSERT_TRUE(answer[field].is_object()) << c.mode << " " << field;
            EXPECT_EQ(answer[field]["pixel_clock_khz"], clock) << c.mode << " " << field;
            // The rates are worked out again from the answer's own clock and totals. For 1920x1080
            // 144Hz with CVT-RB2, 333216 kHz / 2000 pixels is 166.608 kHz, and 166608 / 1157 lines
            // is 144 Hz.
            const double hRate =
                answer[field]["pixel_clock_khz"].get<double>() / answer[field]["h_total"].get<double>();
            EXPECT_NEAR(answer[field]["h_freq_khz"].get<double>(), hRate, 0.001) << c.mode << " " << field;
            const double vRate = hRate * 1000.0 / answer[field]["v_total"].get<double>();
            EXPECT_NEAR(answer[field]["v_freq_hz"].get<double>(), vRate, 0.001) << c.mode << " " << field;
        }
    }
    // 1366 wide stays 1366 wide: the total is the width plus the blanking of 1360.
    EXPECT_EQ(JsonOf(RunTool({"timing", "1366x768 60Hz", "--json"}))["cvt"]["h_total"], 1776);

    // A formula that gives no timing for a mode answers null in its field, and the command still
    // ends with 0, which JsonOf checks.
    const json none = JsonOf(RunTool({"timing", "640x480 2000Hz", "--json"}));
    EXPECT_EQ(none["cvt"], nullptr);
    const CliRun text = RunTool({"timing", "1920x1080 144Hz"});
    EXPECT_NE(text.out.find("CVT-RB2   333.216 MHz     2000     1157   166.61 kHz  144.000 Hz"), std::string::npos)
        << text.out;
    // Without a rate, with a rate but no unit, and with a width of five digits: each is refused as
    // bad input.
    for (const char* bad : {"1920x1080", "1920x1080 60", "19200x1080 60Hz"}) {
        EXPECT_EQ(RunTool({"timing", bad}).code, 2) << bad;
    }
}

TEST(CliMonitors_Propose, ListsEachMonitorsProposalsFromEdidFilesWithoutARegistry) {
    const json answer = JsonOf(RunTool({"propose", "--edid", kPanel, "--edid", kFastPanel, "--json"}));
    const json& proposals = answer["proposals"];
    ASSERT_FALSE(proposals.empty());
    // Counts the proposals for the first monitor. As they come monitor by monitor, this count is
    // also the index of the second monitor's first proposal.
    std::size_t onPanel = 0;
    for (const json& p : proposals) {
        EXPECT_EQ(p["adapter"], nullptr);
        EXPECT_TRUE(p["monitor"] == kPanel || p["monitor"] == kFastPanel) << p.dump();
        // A mode beyond the monitor's limits, or one that cannot be judged, must not be proposed
        // at all.
        EXPECT_NE(p["verdict"], "beyond") << p.dump();
        EXPECT_NE(p["verdict"], "unknown") << p.dump();
        EXPECT_FALSE(p["reasons"].empty()) << p.dump();
        if (p["monitor"] == kPanel) ++onPanel;
    }
    // Monitor by monitor, in the order given.
    EXPECT_EQ(proposals[0]["monitor"], kPanel);
    EXPECT_EQ(proposals[onPanel]["monitor"], kFastPanel);
    // Gives a copy of the proposal, or null when there is none. Reading a field of that null gives
    // null again, so a missing proposal fails the comparison below and does not crash the test.
    const auto find = [&](const std::string& monitor, const std::string& mode) {
        for (const json& p : proposals) {
            if (p["monitor"] == monitor && p["mode"] == mode) return p;
        }
        return json(nullptr);
    };
    // The native mode runs at 59.95 Hz but is proposed, and taken as listed, under the whole rate
    // 60Hz.
    EXPECT_EQ(find(kPanel, "1920x1200 60Hz"),
              (json{{"adapter", nullptr},
                    {"monitor", kPanel},
                    {"mode", "1920x1200 60Hz"},
                    {"list", "16:10"},
                    {"from", "listed"},
                    {"verdict", "listed"},
                    {"reasons", {"listed by the monitor (detailed timing, its native mode)"}}}));
    EXPECT_EQ(find(kPanel, "1280x1024 60Hz")["from"], "listed");
    EXPECT_EQ(find(kPanel, "1680x1050 60Hz")["from"], "scaled");
    EXPECT_EQ(find(kPanel, "1920x1200 75Hz"), nullptr);  // 92.6 kHz, above its 83 kHz
    EXPECT_EQ(find(kFastPanel, "1920x1080 144Hz")["from"], "listed");

    // The text form: the monitor's line, then one line per proposal.
    const CliRun text = RunTool({"propose", "--edid", kPanel});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out.find(kPanel + ": DELL 2408WFP (DELA02B), native 1920x1200 59.95Hz"), 0u) << text.out;
    EXPECT_NE(text.out.find(
                  "\n  16:10  1920x1200 60Hz   listed    listed by the monitor (detailed timing, its native mode)\n"),
              std::string::npos)
        << text.out;

    // One unknown word refuses the whole option, although "listed" beside it is good, and the
    // message names that word.
    const CliRun bad = RunTool({"propose", "--edid", kPanel, "--from", "listed,guessed"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("--from 'guessed' is no source of proposals"), std::string::npos) << bad.err;
    const json some = JsonOf(RunTool({"propose", "--edid", kPanel, "--from", "scaled", "--json"}));
    // These are 1280x800, 1440x900 and 1680x1050, all at 60Hz; adapter 0001 stores the second,
    // which is why the --add test further down sees two.
    ASSERT_EQ(some["proposals"].size(), 3u) << some.dump();
    for (const json& p : some["proposals"]) EXPECT_EQ(p["from"], "scaled");
}

// check and add on a .reg file and (Linux) an offline hive, with the
// monitors of EDID files.
class CliCheck : public CliFixture {};

// Runs on both kinds of file. The bytes are compared at the end because check must not write, not
// even the same registry in another form.
TEST_P(CliCheck, GivesEachStoredEntrysVerdictOnEachMonitorAndChangesNothing) {
    const std::string before = ReadBytes(File());
    const json answer = JsonOf(Run({"check", "--adapter", "0001", "--edid", kPanel, "--json"}));
    struct Expected {
        const char* mode;
        const char* verdict;
        std::vector<std::string> reasons;
    };
    // One row for each verdict a known monitor can lead to. 1920x1080 60Hz needs 173 MHz with CVT,
    // above the monitor's 170, but 138.5 MHz with reduced blanking, so it fits that way alone.
    // 1920x1080 75Hz stays within the 76 Hz and fails on 83.92 kHz against 83.
    const Expected expected[] = {
        {"1280x1024 60Hz", "listed", {"listed by the monitor (standard timing)"}},
        {"1440x900 60Hz",
         "within",
         {"within the monitor's limits with CVT: pixel clock 106.5 MHz, horizontal rate 55.93 kHz"}},
        {"1920x1080 60Hz",
         "within_reduced_blanking",
         {"within the monitor's limits only with reduced blanking (CVT-RB): pixel clock 138.5 MHz, horizontal rate "
          "66.59 kHz"}},
        {"1920x1080 75Hz", "beyond", {"horizontal rate 83.92 kHz is above its 83 kHz"}},
    };
    ASSERT_EQ(answer["entries"].size(), std::size(expected)) << answer.dump();
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const json& entry = answer["entries"][i];
        EXPECT_EQ(entry["adapter"], (json{{"key", "0001"}, {"description", "Example Graphics 7800 Series"}}));
        EXPECT_EQ(entry["mode"], expected[i].mode);
        EXPECT_EQ(entry["output"], kPanel);
        EXPECT_EQ(entry["verdict"], expected[i].verdict) << expected[i].mode;
        EXPECT_EQ(entry["reasons"], expected[i].reasons) << expected[i].mode;
    }
    // Two monitors: each entry on each, monitor by monitor.
    const json both = JsonOf(Run({"check", "--adapter", "0001", "--edid", kPanel, "--edid", kFastPanel, "--json"}));
    // Four stored entries on two monitors make 8; index 4 is the first entry judged on the second
    // monitor.
    ASSERT_EQ(both["entries"].size(), 8u);
    EXPECT_EQ(both["entries"][4]["output"], kFastPanel);
    // The text form: the monitor, then each entry with its verdict.
    const CliRun text = Run({"check", "--adapter", "0001", "--edid", kPanel});
    EXPECT_NE(text.out.find("Adapter 0001: Example Graphics 7800 Series\n  " + kPanel + ": DELL 2408WFP (DELA02B)"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("    1920x1080 75Hz    beyond: horizontal rate 83.92 kHz is above its 83 kHz\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(ReadBytes(File()), before);
}

#ifndef _WIN32
TEST_P(CliCheck, AFileNameInUtf8IsTheSameTextInJson) {
    // The literal is split because a hex escape takes in every hex digit after it, and the c of
    // "cran" is one.
    const std::filesystem::path file = dir_ /
                                       "\xC3\xA9"
                                       "cran.bin";  // "écran"
    WriteBytes(file, ReadBytes(kPanel));
    const struct {
        std::vector<std::string> args;
        const char* list;
        const char* field;
    } cases[] = {
        {{"monitors", "--edid", file.string(), "--json"}, "monitors", "output"},
        {{"check", "--adapter", "0001", "--edid", file.string(), "--json"}, "entries", "output"},
        {{"propose", "--adapter", "0001", "--edid", file.string(), "--json"}, "proposals", "monitor"},
    };
    // Run puts the registry option in front of monitors too, which takes its monitor from the file
    // all the same. The three commands name the file in fields of their own, hence the list and
    // field in each row.
    for (const auto& c : cases) {
        const json answer = JsonOf(Run(c.args));
        ASSERT_FALSE(answer[c.list].empty()) << c.list;
        EXPECT_EQ(answer[c.list][0][c.field], file.string()) << c.list;
    }
}
#endif

TEST_P(CliCheck, ProposeLeavesOutWhatTheAdapterStoresAndChangesNothing) {
    const std::string before = ReadBytes(File());
    // The resolutions AddDemoAdapters stores for 0001; the two lists must be changed together.
    const std::vector<std::string> stored = {"1280x1024 60Hz", "1440x900 60Hz", "1920x1080 60Hz", "1920x1080 75Hz"};
    // Run without a registry, this gives the full list of proposals to measure the other against.
    const json alone = JsonOf(RunTool({"propose", "--edid", kPanel, "--json"}));
    const json offline = JsonOf(Run({"propose", "--adapter", "0001", "--edid", kPanel, "--json"}));
    std::vector<std::string> modes;
    for (const json& p : offline["proposals"]) {
        EXPECT_EQ(p["adapter"], (json{{"key", "0001"}, {"description", "Example Graphics 7800 Series"}}));
        modes.push_back(p["mode"]);
    }
    // The same proposals as without a registry, less what the adapter stores.
    std::vector<std::string> expected;
    for (const json& p : alone["proposals"]) {
        if (std::find(stored.begin(), stored.end(), p["mode"]) == stored.end()) expected.push_back(p["mode"]);
    }
    // Compares the order as well: leaving out the stored modes must not rearrange the rest.
    EXPECT_EQ(modes, expected);
    // Makes sure that at least one proposal was left out. Without it the test would also pass if
    // no stored mode were among the proposals.
    EXPECT_LT(modes.size(), alone["proposals"].size());
    EXPECT_EQ(ReadBytes(File()), before);
    // With a registry from a file and no --edid there is no monitor to propose for.
    EXPECT_EQ(Run({"propose", "--adapter", "0001"}).code, 2);
}

TEST_P(CliCheck, ProposeAddPutsTheProposalsInTheirListsAsAddDoes) {
    const std::string before = ReadBytes(File());
    // --dry-run: said, nothing written. 1440x900 is stored already.
    CliRun run = Run({"propose", "--add", "--adapter", "0001", "--edid", kPanel, "--from", "scaled", "--dry-run"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(
        run.out.find("Would add:\nadapter 0001 (Example Graphics 7800 Series): 1280x800 60Hz under 16:10 (scaled, " +
                     kPanel + ")\nadapter 0001 (Example Graphics 7800 Series): 1680x1050 60Hz under 16:10 (scaled, " +
                     kPanel + ")\n"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Dry run: nothing was written."), std::string::npos) << run.out;
    EXPECT_EQ(ReadBytes(File()), before);

    run = Run({"propose", "--add", "--adapter", "0001", "--edid", kPanel, "--from", "listed,scaled"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The 4 resolutions stored before and 13 new ones; the lists below hold 2 + 8 + 4 + 2 + 1 =
    // 17.
    EXPECT_NE(run.out.find("saved 17 resolutions"), std::string::npos) << run.out;
    const json shown = JsonOf(Run({"show", "--adapter", "0001", "--json"}));
    // Each mode lands in the list of its shape, and one that fits none, 720x400, under Other.
    // Within a list the order is that of the text, so 1600x1200 comes before 640x480. 1920x1080
    // 75Hz stays although the monitor cannot show it: --add does not remove what was stored.
    EXPECT_EQ(
        shown["adapters"][0]["lists"],
        (json{{{"label", "5:4"}, {"modes", {"1280x1024 60Hz", "1280x1024 75Hz"}}},
              {{"label", "4:3"},
               {"modes",
                {"1024x768 60Hz", "1024x768 75Hz", "1152x864 75Hz", "1600x1200 60Hz", "640x480 60Hz", "640x480 75Hz",
                 "800x600 60Hz", "800x600 75Hz"}}},
              {{"label", "16:10"}, {"modes", {"1280x800 60Hz", "1440x900 60Hz", "1680x1050 60Hz", "1920x1200 60Hz"}}},
              {{"label", "16:9"}, {"modes", {"1920x1080 60Hz", "1920x1080 75Hz"}}},
              {{"label", "Other"}, {"modes", {"720x400 70Hz"}}}}))
        << shown.dump();
    // Nothing of those sources is left to propose; a second --add changes nothing.
    EXPECT_EQ(JsonOf(Run({"propose", "--adapter", "0001", "--edid", kPanel, "--from", "listed,scaled",
                          "--json"}))["proposals"],
              json::array());
    const std::string after = ReadBytes(File());
    run = Run({"propose", "--add", "--adapter", "0001", "--edid", kPanel, "--from", "listed,scaled"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("nothing to change"), std::string::npos) << run.out;
    // With nothing to add the file keeps its exact bytes.
    EXPECT_EQ(ReadBytes(File()), after);

    // Off the live system the monitors come from files only; the listing's options stay the listing's.
    EXPECT_EQ(Run({"propose", "--add", "--adapter", "0001"}).code, 2);
    // --dry-run belongs to --add; the plain listing writes nothing and refuses it.
    EXPECT_EQ(Run({"propose", "--adapter", "0001", "--edid", kPanel, "--dry-run"}).code, 2);
    EXPECT_EQ(ReadBytes(File()), after);
}

TEST_P(CliCheck, NeedsMonitorsFromFilesOffTheLiveSystem) {
    const std::string before = ReadBytes(File());
    const CliRun run = Run({"check", "--adapter", "0001"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("--edid FILE"), std::string::npos) << run.err;
    // monitors is refused in the same way when it has neither a live display nor an EDID file to
    // read.
    EXPECT_EQ(Run({"monitors"}).code, 2);
    EXPECT_EQ(ReadBytes(File()), before);
}

TEST_P(CliCheck, AddWarnsOfAModeBeyondEveryMonitorAndStrictRefusesIt) {
    const std::string before = ReadBytes(File());
    // --strict: refused before anything is written, also the modes that would do.
    CliRun run = Run({"add", "1920x1080 144Hz", "1600x900 60Hz", "--adapter", "0001", "--edid", kPanel, "--strict"});
    // 1600x900 60Hz alone would pass, but the command is taken as a whole: one mode beyond the
    // monitor stops both.
    EXPECT_EQ(run.code, 2) << run.err;
    // The semicolon after the first reason shows that more follow: the message gives every limit
    // the mode breaks and does not stop at the rate.
    EXPECT_NE(run.err.find("adapter 0001 (Example Graphics 7800 Series): 1920x1080 144Hz is beyond every known monitor "
                           "(144 Hz is above the monitor's 76 Hz; "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("--strict: nothing was written"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(File()), before);

    // A monitor that lists it: no warning, also with --strict.
    run = Run({"add", "1920x1080 144Hz", "--adapter", "0001", "--edid", kPanel, "--edid", kFastPanel, "--strict",
               "--dry-run"});
    // A mode is beyond every known monitor only if none of them can show it. The second monitor
    // lists 144 Hz, so the first one's 76 Hz limit no longer matters.
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // Without --strict: a warning, and the mode is added.
    run = Run({"add", "1920x1080 144Hz", "1600x900 60Hz", "--adapter", "0001", "--edid", kPanel});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("quorvane-cli: warning: adapter 0001 (Example Graphics 7800 Series): 1920x1080 144Hz is "
                           "beyond every known monitor"),
              std::string::npos)
        << run.err;
    // A single line, so 1600x900 60Hz brought no warning of its own.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const json shown = JsonOf(Run({"show", "--adapter", "0001", "--json"}));
    EXPECT_NE(shown.dump().find("1920x1080 144Hz"), std::string::npos);
    EXPECT_NE(shown.dump().find("1600x900 60Hz"), std::string::npos);

    // No monitor known (no --edid off the live system): nothing to warn of.
    run = Run({"add", "1920x1080 240Hz", "--adapter", "0001", "--strict"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

#ifdef _WIN32
// The hive builder is compiled off Windows only, so the Hive kind has no file to work on there.
const auto kCheckKinds = ::testing::Values(RegistryKind::RegFile);
#else
const auto kCheckKinds = ::testing::Values(RegistryKind::RegFile, RegistryKind::Hive);
#endif
// Without this line the TEST_P cases above would not run. KindName makes the kind readable in
// their names.
INSTANTIATE_TEST_SUITE_P(Registry, CliCheck, kCheckKinds, KindName);

// The live system's monitors through a stand-in display.
class CliLiveMonitors : public ::testing::Test {
protected:
    // Two adapters, the first without stored resolutions, and two monitors, the second without an
    // EDID. So the tests can tell a monitor that is judged from one that is merely listed.
    CliLiveMonitors() {
        const std::string classKey(DisplayClassKey.substr(0, DisplayClassKey.size() - 1));
        registry_.SetString(classKey + "\\0000", "DriverDesc", "Example Graphics 7800 Series");
        registry_.SetString(classKey + "\\0001", "DriverDesc", "Example Graphics 9100 Series");
        registry_.SetValue(classKey + "\\0001", "DALNonStandardModesBCD1", win32::kRegBinary,
                           RecordsOf({"1920x1080 144Hz", "1920x1200 60Hz"}));
        options_.openSource = [this](const cli::SourceOptions&, bool) {
            return std::make_unique<LiveStandIn>(registry_);
        };
        // A new display is made from state_ at each opening, so a test may change state_ between
        // two commands.
        options_.openDisplay = [this] { return std::make_unique<StandInDisplay>(state_); };
        MonitorDevice panel;
        panel.output = "\\\\.\\DISPLAY1";
        panel.name = "\\\\.\\DISPLAY1\\Monitor0";
        panel.description = "Generic PnP Monitor";
        const std::string bytes = ReadBytes(kPanel);
        panel.edid = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        // No EDID is set for this one, as for a monitor that gives none to the system.
        MonitorDevice dark;
        dark.output = "\\\\.\\DISPLAY2";
        dark.name = "\\\\.\\DISPLAY2\\Monitor0";
        dark.description = "Generic Non-PnP Monitor";
        state_.monitors = {panel, dark};
    }

    MemoryRegistry registry_;
    StandInState state_;
    cli::CommandOptions options_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(CliLiveMonitors, MonitorsAndCheckReadEachOutputsMonitor) {
    options_.json = true;
    ASSERT_EQ(CliOutcome([&] { cli::Monitors(options_, out_, err_); }).first, 0);
    const json monitors = json::parse(out_.str())["monitors"];
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0]["adapter"]["key"], "0001");
    EXPECT_EQ(monitors[0]["output"], "\\\\.\\DISPLAY1");
    EXPECT_EQ(monitors[0]["name"], "DELL 2408WFP");
    EXPECT_EQ(monitors[1]["description"], "Generic Non-PnP Monitor");
    // Without an EDID the fields read from it are null and the list of modes is empty, but the
    // monitor is still listed with what the system says of it.
    EXPECT_EQ(monitors[1]["maker"], nullptr);
    EXPECT_EQ(monitors[1]["limits"], nullptr);
    EXPECT_EQ(monitors[1]["modes"], json::array());

    // Emptied between the two commands, as two JSON texts in one stream could not be parsed as
    // one.
    out_.str("");
    ASSERT_EQ(CliOutcome([&] { cli::Check(options_, out_, err_); }).first, 0);
    const json entries = json::parse(out_.str())["entries"];
    // Two stored resolutions on two monitors; adapter 0000 stores none and adds no entry.
    ASSERT_EQ(entries.size(), 4u);
    struct Expected {
        const char* mode;
        const char* output;
        const char* verdict;
    };
    // The entries follow the order of the lists, 16:10 before 16:9, and not the order of the
    // records, where 1920x1080 144Hz comes first.
    const Expected expected[] = {
        {"1920x1200 60Hz", "\\\\.\\DISPLAY1", "listed"},
        {"1920x1080 144Hz", "\\\\.\\DISPLAY1", "beyond"},
        {"1920x1200 60Hz", "\\\\.\\DISPLAY2", "unknown"},
        {"1920x1080 144Hz", "\\\\.\\DISPLAY2", "unknown"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(entries[i]["mode"], expected[i].mode) << i;
        EXPECT_EQ(entries[i]["output"], expected[i].output) << i;
        EXPECT_EQ(entries[i]["verdict"], expected[i].verdict) << i;
    }
    // The rate is the first reason given. For the monitor without an EDID the one reason is that
    // nothing is known, which makes the verdict unknown and not beyond.
    EXPECT_EQ(entries[1]["reasons"][0], "144 Hz is above the monitor's 76 Hz");
    EXPECT_EQ(entries[2]["reasons"], json::array({"no EDID is known for the monitor"}));
    EXPECT_EQ(err_.str(), "");
}

TEST_F(CliLiveMonitors, AddJudgesAgainstTheLiveMonitorsWithAnEdid) {
    std::vector<std::string> modes{"2560x1440 60Hz"};
    // The warning is given on a dry run too, so the mode can be judged without changing the
    // registry.
    options_.dryRun = true;
    ASSERT_EQ(CliOutcome([&] { cli::Add(options_, modes, std::nullopt, out_, err_); }).first, 0);
    // "Known" means known by an EDID: the message begins its reasons with DISPLAY1, and the
    // monitor without one does not keep the mode from being beyond them all.
    EXPECT_NE(err_.str().find("2560x1440 60Hz is beyond every known monitor (\\\\.\\DISPLAY1: "), std::string::npos)
        << err_.str();
    // Without a monitor whose EDID is known there is nothing to judge against.
    state_.monitors.erase(state_.monitors.begin());
    err_.str("");
    // With --strict a mode beyond the monitors would give exit 2. The 0 below therefore shows that
    // a monitor without an EDID counts as not known, and not as one that refuses the mode.
    options_.strict = true;
    EXPECT_EQ(CliOutcome([&] { cli::Add(options_, modes, std::nullopt, out_, err_); }).first, 0);
    EXPECT_EQ(err_.str(), "");
}

}  // namespace
}  // namespace quorvane::test
