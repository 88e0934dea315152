// The EDID reader and the timing formulas against edid-decode, run at test
// time on the real EDIDs of tests/data/edid and on a table of modes. These
// tests need edid-decode on the PATH (scripts/setup.sh installs it) and fail
// when it is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model/DmtTimings.h"
#include "model/Edid.h"
#include "model/Timing.h"

namespace quorvane {
namespace {

const std::string kDataDir = QUORVANE_EDID_DATA_DIR;

// Standard output of a command; fails the test when it cannot run or fails.
std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run: " << command;
        return out;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << " failed:\n" << out;
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One timing as edid-decode prints it: a summary line, then the horizontal
// and the vertical line.
struct Printed {
    int width = 0, height = 0;
    bool interlaced = false;
    double refresh = 0, hFreqKHz = 0;
    std::uint32_t pixelClockKHz = 0;
    int hFront = 0, hSync = 0, hBack = 0, hBorder = 0, vFront = 0, vSync = 0, vBack = 0, vBorder = 0;
    std::string hPol, vPol;
};

const std::regex kSummary(R"((\d+)x(\d+)(i?)\s+([\d.]+|inf|-?nan) Hz\s+\S+\s+([\d.]+) kHz\s+([\d.]+) MHz)");
const std::regex kHorizontal(R"(Hfront\s+(-?\d+) Hsync\s+(\d+) Hback\s+(-?\d+)(?: Hpol ([PN]))?(?: Hborder (\d+))?)");
const std::regex kVertical(R"(Vfront\s+(-?\d+) Vsync\s+(\d+) Vback\s+(-?\d+)(?: Vpol ([PN]))?(?: Vborder (\d+))?)");

// The timing whose summary is lines[at] (long form: porches on the next two lines).
std::optional<Printed> ReadPrinted(const std::vector<std::string>& lines, std::size_t at, bool withPorches) {
    std::smatch m;
    if (!std::regex_search(lines[at], m, kSummary)) return std::nullopt;
    Printed p;
    p.width = std::stoi(m[1]);
    p.height = std::stoi(m[2]);
    p.interlaced = m[3] == "i";
    p.refresh = std::stod(m[4]);
    p.hFreqKHz = std::stod(m[5]);
    p.pixelClockKHz = static_cast<std::uint32_t>(std::lround(std::stod(m[6]) * 1000));
    if (!withPorches) return p;
    if (at + 2 >= lines.size() || !std::regex_search(lines[at + 1], m, kHorizontal)) return std::nullopt;
    p.hFront = std::stoi(m[1]);
    p.hSync = std::stoi(m[2]);
    p.hBack = std::stoi(m[3]);
    p.hPol = m[4];
    p.hBorder = m[5].matched ? std::stoi(m[5]) : 0;
    if (!std::regex_search(lines[at + 2], m, kVertical)) return std::nullopt;
    p.vFront = std::stoi(m[1]);
    p.vSync = std::stoi(m[2]);
    p.vBack = std::stoi(m[3]);
    p.vPol = m[4];
    p.vBorder = m[5].matched ? std::stoi(m[5]) : 0;
    return p;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What edid-decode says of one EDID.
struct Decoded {
    std::string maker;
    int product = -1;
    std::string name;
    bool hasLimits = false;
    std::string limitsKind;
    int vMin = 0, vMax = 0, hMin = 0, hMax = 0;
    std::optional<int> maxClockMHz;
    std::optional<int> maxActivePixels;
    std::vector<Printed> detailed;
    std::optional<Printed> preferred;
    std::string interface;  // "DVI", "HDMI-a", "HDMI-b", "MDDI", "DisplayPort"; empty when not said
    bool hdmiBlock = false;
    std::optional<int> maxTmdsClockMHz;  // "Maximum TMDS clock" (HDMI block)
    std::optional<int> maxTmdsRateMHz;   // "Maximum TMDS Character Rate" (HDMI Forum block)
};

Decoded Decode(const std::string& path) {
    Decoded d;
    const std::vector<std::string> lines = Lines(RunCommand("edid-decode -s --skip-sha -p '" + path + "'"));
    const std::regex maker(R"(^\s+Manufacturer: (\S+))");
    const std::regex model(R"(^\s+Model: (\d+))");
    const std::regex name(R"(Display Product Name: '(.*)')");
    const std::regex ranges(
        R"(Monitor ranges \(([^)]+)\): (\d+)-(\d+) Hz V, (\d+)-(\d+) kHz H(?:, max dotclock (\d+) MHz)?)");
    const std::regex maxActive(R"(Max active pixels per line: (\d+))");
    const std::regex dtd(R"(^\s+DTD(\s+\d+)?:\s)");
    const std::regex interface(R"(^\s+(DVI|HDMI-a|HDMI-b|MDDI|DisplayPort) interface$)");
    const std::regex tmdsClock(R"(Maximum TMDS clock: (\d+) MHz)");
    const std::regex tmdsRate(R"(Maximum TMDS Character Rate: (\d+) MHz)");
    // -p adds sections naming the preferred timing: the base block's, failing
    // that DisplayID's, failing that CTA-861's.
    std::string section;
    std::optional<Printed> base, displayId, cta;
    std::smatch m;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("Preferred Video Timing", 0) == 0 || line.rfind("Native Video Resolution", 0) == 0) {
            section = line;
            continue;
        }
        if (!section.empty()) {
            const bool first = line.find("VIC") != std::string::npos || std::regex_search(line, dtd);
            if (!first) continue;
            auto timing = ReadPrinted(lines, i, false);
            if (!timing) continue;
            if (section.find("only Block 0") != std::string::npos && !base) base = timing;
            if (section.find("DisplayID") != std::string::npos && !displayId) displayId = timing;
            if (section.find("CTA-861") != std::string::npos && !cta) cta = timing;
            continue;
        }
        if (d.maker.empty() && std::regex_search(line, m, maker)) d.maker = m[1];
        if (d.product < 0 && std::regex_search(line, m, model)) d.product = std::stoi(m[1]);
        if (d.name.empty() && std::regex_search(line, m, name)) d.name = m[1];
        if (!d.hasLimits && std::regex_search(line, m, ranges)) {
            d.hasLimits = true;
            d.limitsKind = m[1];
            d.vMin = std::stoi(m[2]);
            d.vMax = std::stoi(m[3]);
            d.hMin = std::stoi(m[4]);
            d.hMax = std::stoi(m[5]);
            if (m[6].matched) d.maxClockMHz = std::stoi(m[6]);
        }
        if (!d.maxActivePixels && std::regex_search(line, m, maxActive)) d.maxActivePixels = std::stoi(m[1]);
        if (d.interface.empty() && std::regex_search(line, m, interface)) d.interface = m[1];
        d.hdmiBlock = d.hdmiBlock || line.find("Vendor-Specific Data Block (HDMI), OUI 00-0C-03") != std::string::npos;
        if (!d.maxTmdsClockMHz && std::regex_search(line, m, tmdsClock)) d.maxTmdsClockMHz = std::stoi(m[1]);
        if (!d.maxTmdsRateMHz && std::regex_search(line, m, tmdsRate)) d.maxTmdsRateMHz = std::stoi(m[1]);
        if (std::regex_search(line, dtd)) {
            auto timing = ReadPrinted(lines, i, true);
            EXPECT_TRUE(timing) << "cannot read edid-decode's timing: " << line;
            if (timing) d.detailed.push_back(*timing);
        }
    }
    d.preferred = base ? base : displayId ? displayId : cta;
    return d;
}

// The real EDIDs, each with what it brings to the table and the warnings it
// must give (parts of their text).
struct DataCase {
    const char* file;
    std::vector<const char*> warnings;
};

const DataCase kDataCases[] = {
    {"kds-vs555-vga", {}},                   // EDID 1.0, analog, borders, no range limits
    {"apple-applevision-850-override", {}},  // 1.1, analog, GTF range
    {"sony-gdmf520-vga", {}},                // 1.2, analog, GTF range
    {"sharp-lc70uq17u-vga", {}},             // 1.3, analog
    {"dell-e178wfp-vga", {}},                // 1.4, analog, CVT range with max active pixels
    {"dell-3007wfp-dvi", {"does not mark its first detailed timing as preferred"}},  // 1.3 digital, no range limits
    {"apple-cinemahd-23-2006-dvi", {}},  // an unknown extension block, skipped
    {"hp-lp2275w-dp", {}},               // 1.4, CVT range
    {"asus-pb287", {}},                  // 1.4, CVT range, CTA-861
    {"dell-2408wfp-dp", {}},             // 1.4, bare limits 56-76 Hz
    {"dell-2408wfp-dp-bad-checksum", {"block 0 has a wrong checksum 0x93 (should be 0x92)"}},
    {"kogan-kaled24144f-dp", {}},  // bare limits, 144 Hz
    {"kogan-kaled24144f-hdmi", {"porches and sync wider than its blanking"}},
    {"acer-xv273k-dp1", {}},            // 1.4 range offsets (510 kHz), CTA-861 and DisplayID
    {"acer-xv273k-dp1-corrupted", {}},  // an extension block of tag 0x00
    {"lg-34gn850b-dp", {}},             // range offsets, DisplayID
    {"asus-xg438q-dp", {}},
    {"dell-up2715k-dp1-optomedia-cmv535",  // a 0-0 Hz, 0-0 kHz range
     {"vertical range of 0-0 Hz", "horizontal range of 0-0 kHz"}},
    {"lg-34wk95uw-dp", {}},                // CTA-861 and DisplayID
    {"apple-macbookpro-16inch-2019", {}},  // DisplayID, no range limits
    {"apple-xdr-6k", {}},
    {"apple-xdr-5k-tile1", {}},  // no preferred timing at all
    {"lg-ultrafine-5k-v1-thunderbolt-dp1-tile0", {}},
    {"samsung-q800t-hdmi2.1", {}},  // many video codes
    {"lg-oled-c9-hdmi", {}},        // YCbCr 4:2:0 video data block
    {"asus-vw246-hdmi", {}},        // an interlaced detailed timing
    {"dell-p2415q-hdmi1.4", {}},
    {"microsoft-surfacebook", {"maker ID"}},           // a maker ID that is not three letters
    {"elo-4600l-hdmi", {"32x0) has no active area"}},  // no name; display descriptors among CTA's timings
    {"matrox-triplehead2go-dvi", {"does not mark its first detailed timing as preferred"}},
    {"chiyakeji-r9a18-dp-tile1", {"video code 0"}},
    {"vizio-m60c3-hdmi-onkyo-txnr555", {"video code 226"}},
    {"sony-snyd301-override", {}},
    {"optomedia-cmv535-hdmi_dip11-v20180312", {}},  // bare limits in EDID 1.3
};

void ExpectSameTiming(const Timing& t, const Printed& p) {
    EXPECT_EQ(t.hActive, p.width);
    EXPECT_EQ(t.interlaced ? 2 * t.vActive : t.vActive, p.height);
    EXPECT_EQ(t.interlaced, p.interlaced);
    EXPECT_EQ(t.pixelClockKHz, p.pixelClockKHz);
    if (std::isfinite(p.refresh)) {  // no refresh for a timing without lines
        EXPECT_NEAR(t.vFreqHz, p.refresh, 0.000001);
    }
    EXPECT_EQ(t.hFrontPorch, p.hFront);
    EXPECT_EQ(t.hSync, p.hSync);
    // Borders are part of the blanking; edid-decode shows them apart.
    EXPECT_EQ(t.hBackPorch, p.hBack + 2 * p.hBorder);
    EXPECT_EQ(t.vFrontPorch, p.vFront);
    EXPECT_EQ(t.vSync, p.vSync);
    EXPECT_EQ(t.vBackPorch, p.vBack + 2 * p.vBorder);
    if (!p.hPol.empty()) {
        EXPECT_EQ(t.hSyncPositive, p.hPol == "P");
    }
    if (!p.vPol.empty()) {
        EXPECT_EQ(t.vSyncPositive, p.vPol == "P");
    }
}

TEST(EdidDecode_ParseEdid, ReadsWhatEdidDecodeReadsFromRealEdids) {
    for (const DataCase& c : kDataCases) {
        SCOPED_TRACE(c.file);
        const std::string path = kDataDir + "/" + c.file;
        const Edid edid = ParseEdid(ReadFile(path), path);
        const Decoded d = Decode(path);

        EXPECT_EQ(edid.maker, d.maker);
        EXPECT_EQ(edid.product, d.product);
        EXPECT_EQ(edid.name, d.name);

        ASSERT_EQ(edid.limits.has_value(), d.hasLimits);
        if (d.hasLimits) {
            EXPECT_EQ(RangeLimitsKindText(edid.limits->kind), d.limitsKind);
            EXPECT_EQ(edid.limits->vMinHz, d.vMin);
            EXPECT_EQ(edid.limits->vMaxHz, d.vMax);
            EXPECT_EQ(edid.limits->hMinKHz, d.hMin);
            EXPECT_EQ(edid.limits->hMaxKHz, d.hMax);
            EXPECT_EQ(edid.limits->maxPixelClockMHz, d.maxClockMHz);
            EXPECT_EQ(edid.limits->maxActivePixels, d.maxActivePixels);
        }

        ASSERT_EQ(edid.detailed.size(), d.detailed.size());
        for (std::size_t i = 0; i < d.detailed.size(); ++i) {
            SCOPED_TRACE("detailed timing " + std::to_string(i + 1));
            ExpectSameTiming(edid.detailed[i], d.detailed[i]);
        }

        EXPECT_EQ(edid.native.has_value(), d.preferred.has_value());
        if (d.preferred && edid.native) {
            EXPECT_EQ(edid.native->width, d.preferred->width);
            EXPECT_EQ(edid.native->height, d.preferred->height);
            EXPECT_EQ(edid.native->interlaced, d.preferred->interlaced);
            EXPECT_NEAR(edid.native->refresh, d.preferred->refresh, 0.000001);
        }

        EXPECT_EQ(edid.warnings.size(), c.warnings.size());
        for (const char* part : c.warnings) {
            bool found = false;
            for (const std::string& warning : edid.warnings) found = found || warning.find(part) != std::string::npos;
            EXPECT_TRUE(found) << "no warning says \"" << part << "\"";
        }
    }
}

// The link and its limit from what edid-decode prints: the interface line,
// the HDMI block, its "Maximum TMDS clock" and the HDMI Forum block's
// "Maximum TMDS Character Rate" (0 states none).
TEST(EdidDecode_LinkOf, AgreesWithEdidDecodesFiguresOnRealEdids) {
    const auto stated = [](std::optional<int> mhz) { return mhz && *mhz > 0 ? mhz : std::nullopt; };
    int hdmi = 0, displayPort = 0;
    for (const DataCase& c : kDataCases) {
        SCOPED_TRACE(c.file);
        const std::string path = kDataDir + "/" + c.file;
        const Edid edid = ParseEdid(ReadFile(path), path);
        const Decoded d = Decode(path);

        EXPECT_EQ(edid.hdmiBlock, d.hdmiBlock);
        EXPECT_EQ(edid.hdmiMaxTmdsClockMHz, stated(d.maxTmdsClockMHz));
        EXPECT_EQ(edid.hdmiForumMaxTmdsRateMHz, stated(d.maxTmdsRateMHz));

        LinkLimit want;
        if (d.hdmiBlock || d.interface == "HDMI-a" || d.interface == "HDMI-b") {
            want.link = VideoLink::Hdmi;
            if (stated(d.maxTmdsRateMHz) > 340) {
                want = {VideoLink::Hdmi, d.maxTmdsRateMHz, "HDMI Forum block"};
            } else if (stated(d.maxTmdsClockMHz)) {
                want = {VideoLink::Hdmi, d.maxTmdsClockMHz, "HDMI block"};
            }
            ++hdmi;
        } else if (d.interface == "DVI") {
            const bool dual = std::any_of(d.detailed.begin(), d.detailed.end(),
                                          [](const Printed& p) { return p.pixelClockKHz > 165000; });
            want = {VideoLink::Dvi, dual ? 330 : 165, dual ? "dual link" : "single link"};
        } else if (d.interface == "DisplayPort") {
            want.link = VideoLink::DisplayPort;
            ++displayPort;
        }
        EXPECT_EQ(edid.link.link.has_value(), want.link.has_value());
        if (edid.link.link && want.link) {
            EXPECT_EQ(VideoLinkName(*edid.link.link), VideoLinkName(*want.link));
        }
        EXPECT_EQ(edid.link.maxTmdsClockMHz, want.maxTmdsClockMHz);
        EXPECT_EQ(edid.link.basis, want.basis);
    }
    // The data hold HDMI inputs with and without an HDMI Forum block and DisplayPort ones.
    EXPECT_GE(hdmi, 8);
    EXPECT_GE(displayPort, 10);
}

// edid-decode's hex dump (what it prints before decoding) reads back as the same bytes.
TEST(EdidDecode_EdidBytesFromFile, ReadsEdidDecodesHexDump) {
    for (const char* file : {"dell-e178wfp-vga", "lg-34wk95uw-dp", "acer-xv273k-dp1"}) {
        SCOPED_TRACE(file);
        const std::string path = kDataDir + "/" + file;
        EXPECT_EQ(EdidBytesFromFile(RunCommand("edid-decode '" + path + "'"), "dump"), ReadFile(path));
    }
}

// ---- VESA DMT modes ----

// Every mode edid-decode names "DMT 0xNN" in a real EDID (an established or
// standard timing, a DisplayID block of DMT modes) is one of the modes read,
// at its refresh to the whole hertz.
TEST(EdidDecode_ParseEdid, ReadsTheDmtModesEdidDecodeNamesInRealEdids) {
    const std::regex dmt(R"(^\s+DMT 0x[0-9a-f]{2}:\s+(\d+)x(\d+)(i?)\s+([\d.]+) Hz)");
    int named = 0;
    for (const DataCase& c : kDataCases) {
        SCOPED_TRACE(c.file);
        const std::string path = kDataDir + "/" + c.file;
        const Edid edid = ParseEdid(ReadFile(path), path);
        std::smatch m;
        for (const std::string& line : Lines(RunCommand("edid-decode --skip-sha '" + path + "'"))) {
            if (!std::regex_search(line, m, dmt)) continue;
            ++named;
            const int width = std::stoi(m[1]), height = std::stoi(m[2]);
            const bool interlaced = m[3] == "i";
            const long refresh = std::lround(std::stod(m[4]));  // the field rate when interlaced
            const bool read = std::any_of(edid.modes.begin(), edid.modes.end(), [&](const EdidMode& mode) {
                return mode.width == width && mode.height == height && mode.interlaced == interlaced &&
                       std::lround(mode.refresh) == refresh;
            });
            EXPECT_TRUE(read) << line;
        }
    }
    EXPECT_GT(named, 0);
}

// An EDID 1.3 base block (and extensions) with the given standard timing
// codes: eight in the base block's slots, the rest six to a descriptor
// (0xFA), at most 32; written to a file for edid-decode.
std::vector<std::uint8_t> EdidWith(const std::vector<std::array<std::uint8_t, 2>>& codes,
                                   const std::vector<std::array<std::uint8_t, 128>>& extensions = {}) {
    std::array<std::uint8_t, 128> base{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x16, 0x21};
    base[18] = 1;
    base[19] = 3;
    base[20] = 0x80;
    base[24] = 0x02;
    base[126] = static_cast<std::uint8_t>(extensions.size());
    for (int i = 0; i < 8; ++i) base[0x26 + 2 * i] = base[0x27 + 2 * i] = 0x01;
    for (int d = 0; d < 4; ++d) {
        const int at = 0x36 + 18 * d;
        base[at + 3] = 0x10;  // a dummy descriptor unless it holds codes
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        std::size_t at = 0x26 + 2 * i;
        if (i >= 8) {
            const std::size_t d = (i - 8) / 6;
            const std::size_t descriptor = 0x36 + 18 * d;
            if ((i - 8) % 6 == 0) {  // a descriptor of six more, unused until filled
                base[descriptor + 3] = 0xFA;
                for (std::size_t k = 5; k < 17; k += 2) base[descriptor + k] = base[descriptor + k + 1] = 0x01;
                base[descriptor + 17] = 0x0A;
            }
            at = descriptor + 5 + 2 * ((i - 8) % 6);
        }
        base[at] = codes[i][0];
        base[at + 1] = codes[i][1];
    }
    std::vector<std::uint8_t> bytes;
    for (std::array<std::uint8_t, 128> block : std::vector<std::array<std::uint8_t, 128>>{base}) {
        block[127] = static_cast<std::uint8_t>(256 - std::accumulate(block.begin(), block.end() - 1, 0u) % 256);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    for (std::array<std::uint8_t, 128> block : extensions) {
        block[127] = static_cast<std::uint8_t>(256 - std::accumulate(block.begin(), block.end() - 1, 0u) % 256);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

std::string WrittenFile(const std::vector<std::uint8_t>& bytes) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "dmt-test.edid").string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// What edid-decode prints for one timing: "DMT 0x11:  1024x768    70.069359 Hz ...".
struct NamedTiming {
    int dmtId = 0;  // 0: a formula's (GTF, CVT)
    int width = 0, height = 0;
    bool interlaced = false;
    double refresh = 0;
};

std::vector<NamedTiming> NamedTimings(const std::string& output) {
    const std::regex timing(R"(^\s+(?:DMT 0x([0-9a-f]{2})|GTF|CVT)\s*:\s+(\d+)x(\d+)(i?)\s+([\d.]+) Hz)");
    std::vector<NamedTiming> named;
    std::smatch m;
    for (const std::string& line : Lines(output)) {
        if (!std::regex_search(line, m, timing)) continue;
        named.push_back({m[1].matched ? std::stoi(m[1], nullptr, 16) : 0, std::stoi(m[2]), std::stoi(m[3]), m[4] == "i",
                         std::stod(m[5])});
    }
    return named;
}

// Every code VESA's DMT gives a mode, and every other refresh of the same
// size and aspect: edid-decode names the DMT mode exactly where the table
// has the code, and ParseEdid reads that mode at its exact refresh; every
// other code at the refresh it spells.
TEST(EdidDecode_ParseEdid, ReadsStandardTimingCodesAsVesasDmtTableHasThem) {
    std::vector<std::array<std::uint8_t, 2>> codes;
    int withCode = 0;
    for (int id = 1; id <= 0x58; ++id) {
        const DmtTiming* dmt = FindDmtById(id);
        ASSERT_TRUE(dmt) << id;
        if (dmt->standardCode == 0) continue;
        ++withCode;
        for (int refresh = 0; refresh < 64; ++refresh) {
            codes.push_back({static_cast<std::uint8_t>(dmt->standardCode >> 8),
                             static_cast<std::uint8_t>((dmt->standardCode & 0xC0) | refresh)});
        }
    }
    EXPECT_EQ(withCode, 49);  // as many codes as VESA's table gives
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    for (std::size_t start = 0; start < codes.size(); start += 32) {
        const std::vector<std::array<std::uint8_t, 2>> batch(
            codes.begin() + static_cast<std::ptrdiff_t>(start),
            codes.begin() + static_cast<std::ptrdiff_t>(std::min(start + 32, codes.size())));
        const std::vector<NamedTiming> named =
            NamedTimings(RunCommand("edid-decode --skip-sha '" + WrittenFile(EdidWith(batch)) + "'"));
        ASSERT_EQ(named.size(), batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "%02X %02X", batch[i][0], batch[i][1]);
            SCOPED_TRACE(code);
            const Edid edid = ParseEdid(EdidWith({batch[i]}), code);
            ASSERT_EQ(edid.modes.size(), 1u);
            const EdidMode& mode = edid.modes[0];
            EXPECT_EQ(mode.width, named[i].width);
            EXPECT_EQ(mode.height, named[i].height);
            const DmtTiming* dmt = FindDmtByStandardCode(static_cast<std::uint16_t>(batch[i][0] << 8 | batch[i][1]));
            EXPECT_EQ(dmt ? dmt->id : 0, named[i].dmtId);
            if (named[i].dmtId != 0) {
                EXPECT_NEAR(mode.refresh, named[i].refresh, 0.000001);
            } else {
                EXPECT_EQ(mode.refresh, std::lround(named[i].refresh));
            }
        }
    }
}

// A DisplayID block that lists every DMT mode its ten bytes can (IDs 0x01 to
// 0x50): the modes edid-decode names, each of them read.
TEST(EdidDecode_ParseEdid, ReadsADisplayIdBlockOfDmtModesAsEdidDecodeDoes) {
    std::array<std::uint8_t, 128> displayId{0x70, 0x12, 13, 0x00, 0x00, 0x07, 0x00, 10};
    std::fill(displayId.begin() + 8, displayId.begin() + 18, 0xFF);
    displayId[18] =
        static_cast<std::uint8_t>(256 - std::accumulate(displayId.begin() + 1, displayId.begin() + 18, 0u) % 256);
    const std::vector<std::uint8_t> bytes = EdidWith({}, {displayId});
    const std::vector<NamedTiming> named =
        NamedTimings(RunCommand("edid-decode --skip-sha '" + WrittenFile(bytes) + "'"));
    ASSERT_EQ(named.size(), 0x50u);
    const Edid edid = ParseEdid(bytes, "DisplayID");
    EXPECT_TRUE(edid.warnings.empty());
    for (const NamedTiming& n : named) {
        SCOPED_TRACE("DMT " + std::to_string(n.dmtId));
        const DmtTiming* dmt = FindDmtById(n.dmtId);
        ASSERT_TRUE(dmt);
        EXPECT_EQ(dmt->width, n.width);
        EXPECT_EQ(dmt->height, n.height);
        EXPECT_EQ(dmt->interlaced, n.interlaced);
        EXPECT_NEAR(dmt->Refresh(), n.refresh, 0.000001);  // the field rate when interlaced
        const bool read = std::any_of(edid.modes.begin(), edid.modes.end(), [&](const EdidMode& mode) {
            return mode.width == n.width && mode.height == n.height && mode.interlaced == n.interlaced &&
                   std::lround(mode.refresh) == std::lround(n.refresh);
        });
        EXPECT_TRUE(read);
    }
}

// ---- Timing formulas ----

struct ModeCase {
    int width, height;
    double refresh;
};

const ModeCase kModes[] = {
    {640, 480, 60},
    {800, 600, 56},
    {720, 400, 70},
    {1024, 768, 85},
    {1280, 1024, 75},
    {1280, 720, 50},
    {1280, 800, 60},
    {1440, 900, 60},
    {1600, 900, 60},
    {1920, 1080, 60},
    {1920, 1080, 144},
    {1920, 1080, 24},
    {1920, 1200, 120},
    {2560, 1080, 75},
    {2560, 1440, 165},
    {3440, 1440, 100},
    {3840, 2160, 60},
    {4096, 2160, 30},
    {5120, 2160, 60},
    {7680, 4320, 60},
    {640, 480, 240},
    {512, 384, 60},
    {1024, 600, 60},
    {1360, 768, 60},
    // Widths that are not a multiple of 8.
    {1366, 768, 60},
    {1365, 768, 60},
    {1921, 1080, 60},
    {1283, 1024, 75},
    {1366, 768, 144},
};

struct FormulaCase {
    TimingFormula formula;
    const char* arguments;  // edid-decode's option and its extra arguments
};

const FormulaCase kFormulas[] = {
    {TimingFormula::Cvt, "--cvt ,rb=0"},
    {TimingFormula::CvtRb, "--cvt ,rb=1"},
    {TimingFormula::CvtRb2, "--cvt ,rb=2"},
    {TimingFormula::Gtf, "--gtf "},
};

// The width the formula computes on: CVT and CVT-RB round down to a multiple
// of 8, GTF to the nearest; CVT-RB2 takes the width as it is.
int FormulaWidth(TimingFormula formula, int width) {
    switch (formula) {
    case TimingFormula::Cvt:
    case TimingFormula::CvtRb: return width / 8 * 8;
    case TimingFormula::CvtRb2: return width;
    case TimingFormula::Gtf: return static_cast<int>(std::lround(width / 8.0)) * 8;
    }
    return width;
}

TEST(EdidDecode_ComputeTiming, AgreesWithEdidDecodesFormulas) {
    for (const FormulaCase& f : kFormulas) {
        for (const ModeCase& mode : kModes) {
            const std::string arguments = f.arguments;
            const std::string option = arguments.substr(0, 5);
            const std::string extra = arguments.substr(6);
            char size[64];
            std::snprintf(size, sizeof size, "w=%d,h=%d,fps=%g", mode.width, mode.height, mode.refresh);
            const std::string command = "edid-decode " + option + " " + size + extra;
            SCOPED_TRACE(command);
            const std::vector<std::string> lines = Lines(RunCommand(command));
            std::optional<Printed> p;
            for (std::size_t i = 0; i < lines.size() && !p; ++i) p = ReadPrinted(lines, i, true);
            ASSERT_TRUE(p) << "edid-decode printed no timing";

            const Timing t = ComputeTiming(f.formula, mode.width, mode.height, mode.refresh);
            const int rounded = FormulaWidth(f.formula, mode.width);
            // The blanking comes from the rounded width; edid-decode prints it
            // beside GTF's rounded width and the others' asked width, the
            // front porch as the formula gives it.
            const int printedBlank = p->hFront + p->hSync + p->hBack;

            EXPECT_EQ(t.pixelClockKHz, p->pixelClockKHz);
            EXPECT_EQ(t.hActive, mode.width);
            EXPECT_EQ(t.hTotal, rounded + printedBlank);
            EXPECT_EQ(t.hFrontPorch, p->hFront - (mode.width - rounded));
            EXPECT_EQ(t.hSync, p->hSync);
            EXPECT_EQ(t.hBackPorch, p->hBack);
            EXPECT_EQ(t.vActive, p->height);
            EXPECT_EQ(t.vFrontPorch, p->vFront);
            EXPECT_EQ(t.vSync, p->vSync);
            EXPECT_EQ(t.vBackPorch, p->vBack);
            EXPECT_EQ(t.hSyncPositive, p->hPol == "P");
            EXPECT_EQ(t.vSyncPositive, p->vPol == "P");
            if (rounded == mode.width) {
                // Horizontal rate to 0.01 kHz; edid-decode prints three decimals.
                EXPECT_NEAR(t.hFreqKHz, p->hFreqKHz, 0.0051);
                EXPECT_NEAR(t.vFreqHz, p->refresh, 0.000001);
            }
        }
    }
}

}  // namespace
}  // namespace quorvane
