#include "model/Proposal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "model/ModeList.h"
#include "model/ModeText.h"

namespace quorvane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

Edid ReadRealEdid(const std::string& name) {
    std::ifstream in(std::string(QUORVANE_EDID_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    const std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ParseEdid(EdidBytesFromFile(contents, name), name);
}

std::vector<std::string> ModesFrom(const std::vector<Proposal>& proposals, ProposalSource from) {
    std::vector<std::string> modes;
    for (const Proposal& p : proposals) {
        if (p.from == from) modes.push_back(p.mode);
    }
    return modes;
}

std::string Text(int width, int height, int refresh) {
    return std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(refresh) + "Hz";
}

struct RealCase {
    std::string file;
    std::vector<std::string> stored;       // put in their lists before proposing
    bool inRange;                          // whether in_range gives any
    std::vector<std::string> expected;     // among the proposals
    std::vector<std::string> notExpected;  // not among them
};

TEST(Proposal_ProposeModes, ProposesWhatRealMonitorsShowAndNothingStored) {
    const std::vector<RealCase> cases = {
        // Analog CRT, EDID 1.2, GTF limits 48-170 Hz, 30-137 kHz, 370 MHz.
        {"sony-gdmf520-vga",
         {"1600x1200 75Hz", "1024x768 85Hz"},
         true,
         {"1280x1024 60Hz", "1920x1440 60Hz"},
         {"1600x1200 75Hz", "1024x768 85Hz", "2560x2048 60Hz"}},
        // 1.4 panel on VGA, continuous, CVT limits 50-77 Hz, 140 MHz, reduced blanking; 1280x1024 native.
        {"dell-e178wfp-vga",
         {"1280x1024 60Hz"},
         true,
         {"1280x1024 75Hz", "1280x960 60Hz", "1024x768 60Hz"},
         {"1280x1024 60Hz", "1280x1024 85Hz", "1920x1080 60Hz"}},
        // TV: CTA modes, HDMI block (300 MHz) and HDMI Forum block (600 MHz); EDID 1.3 with range limits.
        {"lg-oled-c9-hdmi",
         {"3840x2160 60Hz"},
         true,
         {"3840x2160 120Hz", "1920x1080 120Hz", "2560x1440 60Hz"},
         {"3840x2160 60Hz", "7680x4320 60Hz"}},
        // DVI monitor without range limits: only what it lists, and the scaled sizes.
        {"apple-cinemahd-23-2006-dvi", {}, false, {"1920x1200 60Hz", "1680x1050 60Hz"}, {"1920x1200 75Hz"}},
        // 1.4 panel with CVT limits and reduced blanking, but no continuous frequencies.
        {"hp-lp2275w-dp", {}, false, {"1680x1050 60Hz"}, {}},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.file);
        const Edid edid = ReadRealEdid(c.file);
        AspectLists stored;
        for (const std::string& mode : c.stored) {
            const ModeTextParts parts = SplitModeText(mode);
            stored.ListOf(ClassifyAspect(std::stoi(parts.width), std::stoi(parts.height))).AddIfAbsent(mode);
        }
        const std::vector<Proposal> proposals = ProposeModes(edid, stored);
        ASSERT_THAT(proposals, Not(IsEmpty()));

        std::set<std::string> modes;
        for (const Proposal& p : proposals) {
            SCOPED_TRACE(p.mode);
            EXPECT_TRUE(modes.insert(p.mode).second) << "proposed twice";
            EXPECT_EQ(p.mode, Text(p.width, p.height, p.refreshHz));
            EXPECT_TRUE(IsWellFormedModeText(p.mode));
            EXPECT_EQ(p.list, ClassifyAspect(p.width, p.height));
            for (AspectClass aspect : kAspectClasses) EXPECT_LT(stored.ListOf(aspect).PositionOf(p.mode), 0);
            // The verdict judged again on what the monitor receives.
            const Verdict again = JudgeMode(p.sentWidth, p.sentHeight, p.sentRefreshHz, &edid);
            EXPECT_NE(again.kind, VerdictKind::Beyond);
            EXPECT_NE(again.kind, VerdictKind::Unknown);
            EXPECT_EQ(again.kind, p.verdict.kind);
            if (p.from == ProposalSource::Scaled) {
                ASSERT_TRUE(edid.native);
                EXPECT_EQ(p.sentWidth, edid.native->width);
                EXPECT_LT(p.width, p.sentWidth);
                EXPECT_LT(p.height, p.sentHeight);
                // One reason, why it is proposed: the native mode's source is the native row's.
                ASSERT_EQ(p.verdict.reasons.size(), 1u);
                EXPECT_THAT(p.verdict.reasons.front(), ::testing::StartsWith("the driver scales it to the native"));
            } else {
                EXPECT_EQ(Text(p.sentWidth, p.sentHeight, p.sentRefreshHz), p.mode);
            }
            if (p.from == ProposalSource::InRange) {
                EXPECT_EQ(p.refreshHz, 60);
                const bool covered = std::any_of(edid.modes.begin(), edid.modes.end(), [&](const EdidMode& m) {
                    return m.width >= p.width && m.height >= p.height;
                });
                EXPECT_TRUE(covered) << "larger than every listed mode";
            }
        }
        // Every listed progressive mode a list can hold, unless stored.
        for (const EdidMode& m : edid.modes) {
            const std::string text = Text(m.width, m.height, static_cast<int>(std::lround(m.refresh)));
            if (m.interlaced || !IsWellFormedModeText(text)) continue;
            bool isStored = false;
            for (AspectClass aspect : kAspectClasses)
                isStored = isStored || stored.ListOf(aspect).PositionOf(text) >= 0;
            EXPECT_EQ(modes.count(text), isStored ? 0u : 1u) << text;
        }
        // In class order, and in each class in the lists' order.
        for (std::size_t i = 1; i < proposals.size(); ++i) {
            const Proposal& a = proposals[i - 1];
            const Proposal& b = proposals[i];
            EXPECT_TRUE(IndexOf(a.list) < IndexOf(b.list) || (a.list == b.list && CompareModeText(a.mode, b.mode) < 0))
                << a.mode << " before " << b.mode;
        }
        EXPECT_EQ(ModesFrom(proposals, ProposalSource::InRange).empty(), !c.inRange);
        for (const std::string& mode : c.expected) EXPECT_THAT(modes, Contains(mode));
        for (const std::string& mode : c.notExpected) EXPECT_THAT(modes, Not(Contains(mode)));
    }
}

EdidMode Listed(int width, int height, double refresh, bool native = false) {
    EdidMode mode;
    mode.width = width;
    mode.height = height;
    mode.refresh = refresh;
    mode.native = native;
    return mode;
}

// A continuous-frequency panel: 48-144 Hz, 30-230 kHz, 600 MHz; 2560x1440 native at 60 Hz.
Edid FastPanel() {
    Edid edid;
    edid.versionMinor = 4;
    edid.digital = true;
    edid.continuousFrequency = true;
    RangeLimits limits;
    limits.kind = RangeLimitsKind::Bare;
    limits.vMinHz = 48;
    limits.vMaxHz = 144;
    limits.hMinKHz = 30;
    limits.hMaxKHz = 230;
    limits.maxPixelClockMHz = 600;
    edid.limits = limits;
    edid.modes = {Listed(2560, 1440, 59.95, true), Listed(1920, 1080, 60)};
    edid.native = edid.modes.front();
    return edid;
}

TEST(Proposal_ProposeModes, SourcesFollowTheirRules) {
    struct Case {
        std::string name;
        std::function<void(Edid&)> change;
        std::vector<std::string> faster, scaled;
        bool inRange;
    };
    const std::vector<std::string> allFaster = {"2560x1440 72Hz", "2560x1440 75Hz",  "2560x1440 85Hz",
                                                "2560x1440 90Hz", "2560x1440 100Hz", "2560x1440 120Hz",
                                                "2560x1440 144Hz"};
    const std::vector<std::string> smaller16x9 = {"1280x720 60Hz", "1366x768 60Hz", "1600x900 60Hz", "2048x1152 60Hz"};
    const std::vector<Case> cases = {
        // The smaller 16:9 sizes fit the limits at 60 Hz: they come as in_range, not again as scaled.
        {"as it is", [](Edid&) {}, allFaster, {}, true},
        // Only the link stops the higher rates: HDMI at 340 MHz takes 2560x1440 up to 85 Hz (CVT-RB2).
        {"HDMI at 340 MHz",
         [](Edid& e) {
             e.link = {VideoLink::Hdmi, 340, "HDMI block"};
         },
         {"2560x1440 72Hz", "2560x1440 75Hz", "2560x1440 85Hz"},
         {},
         true},
        // Not continuous: no in_range; the smaller sizes come as scaled.
        {"not continuous", [](Edid& e) { e.continuousFrequency = false; }, allFaster, smaller16x9, false},
        // No range limits: nothing to judge faster rates or sizes by; scaled stays.
        {"no limits", [](Edid& e) { e.limits.reset(); }, {}, smaller16x9, false},
        // A native at the top of the vertical range: no faster rates.
        {"60 Hz at most",
         [](Edid& e) {
             e.continuousFrequency = false;
             e.limits->vMaxHz = 60;
         },
         {},
         smaller16x9,
         false},
        // An Other native: scaled sizes of its own shape only (2560x1080 for 5120x2160, none for 3440x1440).
        {"5120x2160 native",
         [](Edid& e) {
             e.continuousFrequency = false;
             e.modes = {Listed(5120, 2160, 60, true)};
             e.native = e.modes.front();
             e.limits->vMaxHz = 60;
         },
         {},
         {"2560x1080 60Hz"},
         false},
        {"3440x1440 native",
         [](Edid& e) {
             e.continuousFrequency = false;
             e.modes = {Listed(3440, 1440, 60, true)};
             e.native = e.modes.front();
             e.limits->vMaxHz = 60;
         },
         {},
         {},
         false},
        // The kernel's rule: nothing larger than a listed mode both ways, so 2560x1600 (taller) is left out.
        {"continuous, 2560x1440 largest", [](Edid& e) { e.limits->vMaxHz = 60; }, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edid edid = FastPanel();
        c.change(edid);
        const std::vector<Proposal> proposals = ProposeModes(edid, AspectLists{});
        std::vector<std::string> faster = ModesFrom(proposals, ProposalSource::Faster);
        std::vector<std::string> scaled = ModesFrom(proposals, ProposalSource::Scaled);
        std::sort(faster.begin(), faster.end(), [](auto& a, auto& b) { return CompareModeText(a, b) < 0; });
        std::vector<std::string> wantFaster = c.faster;
        std::sort(wantFaster.begin(), wantFaster.end(), [](auto& a, auto& b) { return CompareModeText(a, b) < 0; });
        EXPECT_EQ(faster, wantFaster);
        EXPECT_EQ(scaled, c.scaled);
        const std::vector<std::string> inRange = ModesFrom(proposals, ProposalSource::InRange);
        EXPECT_EQ(!inRange.empty(), c.inRange);
        if (c.inRange) {
            EXPECT_THAT(inRange, Contains("2560x1600 60Hz").Times(0));
            EXPECT_THAT(inRange, Contains("3440x1440 60Hz").Times(0));
            EXPECT_THAT(inRange, Contains("1920x1440 60Hz"));
        }
        for (const std::string& mode : inRange) {
            const ModeTextParts parts = SplitModeText(mode);
            const bool covered = std::any_of(edid.modes.begin(), edid.modes.end(), [&](const EdidMode& m) {
                return m.width >= std::stoi(parts.width) && m.height >= std::stoi(parts.height);
            });
            EXPECT_TRUE(covered) << mode;
        }
    }
}

TEST(Proposal_ProposeModes, KeepsOnlyWhatAListCanHoldAndEachModeOnce) {
    Edid edid = FastPanel();
    edid.limits.reset();
    edid.native.reset();
    // 10240 wide needs five digits; 59.94 and 60.2 are both 60 Hz; 0.3 Hz rounds to no rate.
    edid.modes = {Listed(10240, 4320, 60), Listed(1920, 1080, 59.94), Listed(1920, 1080, 60.2), Listed(800, 600, 0.3)};
    const std::vector<Proposal> proposals = ProposeModes(edid, AspectLists{});
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0].mode, "1920x1080 60Hz");
    EXPECT_EQ(proposals[0].list, AspectClass::Ratio16x9);
    EXPECT_EQ(proposals[0].verdict.kind, VerdictKind::Listed);

    // A stored entry differing only in letter case counts as stored.
    AspectLists stored;
    stored.ListOf(AspectClass::Other).AddIfAbsent("1920X1080 60HZ");
    EXPECT_THAT(ProposeModes(edid, stored), IsEmpty());
}

TEST(Proposal_CommonSizes, AreStorableAndOnceEach) {
    std::set<std::pair<int, int>> seen;
    for (const CommonSize& size : kCommonSizes) {
        EXPECT_TRUE(IsWellFormedModeText(Text(size.width, size.height, 60)));
        EXPECT_TRUE(seen.insert({size.width, size.height}).second) << size.width << "x" << size.height;
    }
    EXPECT_TRUE(std::is_sorted(kFasterRates.begin(), kFasterRates.end()));
}

TEST(Proposal_ProposalSource, NamesReadBack) {
    for (ProposalSource source : kProposalSources)
        EXPECT_EQ(ProposalSourceFromName(ProposalSourceName(source)), source);
    EXPECT_EQ(ProposalSourceFromName("inrange"), std::nullopt);
    std::vector<Proposal> all(4);
    for (std::size_t i = 0; i < all.size(); ++i) all[i].from = kProposalSources[i];
    const std::array<ProposalSource, 2> wanted{ProposalSource::Scaled, ProposalSource::Listed};
    const std::vector<Proposal> some = ProposalsFrom(all, wanted);
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0].from, ProposalSource::Listed);
    EXPECT_EQ(some[1].from, ProposalSource::Scaled);
}

}  // namespace
}  // namespace quorvane
