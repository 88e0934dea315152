// Which display-class device is an adapter key, and which outputs are its own.
#include "display/DriverKey.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Checks how a driver key, which is the display class GUID, a backslash and an adapter key, is
// compared, built and taken apart, and how an output's id is matched with a device instance. The
// tests pass in literal texts alone, so no registry or device is needed. Many rows are near
// misses, as a looser match would take another class's key or a twin adapter's output for the
// adapter's own.
TEST(DriverKey_IsDriverKeyOf, MatchesTheClassGuidAndKeyIgnoringCase) {
    struct Case {
        const char* property;
        const char* deviceKey;
        bool matches;
    };
    // The whole property has to match, not just its start: "\00010" begins with the text for 0001
    // and still fails. An empty device key matches nothing, even in the last row, where GUID and
    // backslash are all that joining the two would give.
    const Case cases[] = {
        {"{4D36E968-E325-11CE-BFC1-08002BE10318}\\0001", "0001", true},
        {"{4d36e968-e325-11ce-bfc1-08002be10318}\\0001", "0001", true},
        {"{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000", "0001", false},
        {"{4D36E968-E325-11CE-BFC1-08002BE10318}\\00010", "0001", false},  // longer key
        {"{4D36E968-E325-11CE-BFC1-08002BE10318}\\001", "0001", false},
        {"{4D36E96C-E325-11CE-BFC1-08002BE10318}\\0001", "0001", false},  // the media class
        {"{4D36E968-E325-11CE-BFC1-08002BE10318}0001", "0001", false},
        {"", "0001", false},
        {"{4D36E968-E325-11CE-BFC1-08002BE10318}\\", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDriverKeyOf(c.property, c.deviceKey), c.matches) << c.property << " / " << c.deviceKey;
    }
    EXPECT_EQ(DriverKeyOf("0007"), "{4D36E968-E325-11CE-BFC1-08002BE10318}\\0007");
}

TEST(DriverKey_DeviceKeyOfDriver, TheAdapterKeyOfADisplayClassDriverKeyOnly) {
    // The part after the backslash counts only as four decimal digits: "0010" comes back with its
    // zeros, "003" is too short and "00a3" has a letter.
    const struct {
        const char* property;
        std::optional<std::string> deviceKey;
    } cases[] = {
        {"{4D36E968-E325-11CE-BFC1-08002BE10318}\\0003", "0003"},
        {"{4d36e968-e325-11ce-bfc1-08002be10318}\\0010", "0010"},
        {"{4D36E96C-E325-11CE-BFC1-08002BE10318}\\0003", std::nullopt},  // the media class
        {"{4D36E968-E325-11CE-BFC1-08002BE10318}\\003", std::nullopt},
        {"{4D36E968-E325-11CE-BFC1-08002BE10318}\\00a3", std::nullopt},
        {"{4D36E968-E325-11CE-BFC1-08002BE10318}0003", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceKeyOfDriver(c.property), c.deviceKey) << c.property;
}

TEST(DriverKey_Outputs, InstanceOrInterfacePathOrHardwareId) {
    const char* instance = "PCI\\VEN_1234&DEV_5678&SUBSYS_00000000&REV_00\\4&1A2B&0&0008";
    struct Case {
        const char* outputId;
        bool ofInstance;
        bool ofHardware;
    };
    // An interface path spells the instance with '#' for each backslash, between the "\\?\" prefix
    // and a '#' with the interface class GUID. A hardware id is the instance without its last
    // part, so a full instance id is no hardware match.
    const Case cases[] = {
        {"PCI\\VEN_1234&DEV_5678&SUBSYS_00000000&REV_00\\4&1A2B&0&0008", true, false},
        {"pci\\ven_1234&dev_5678&subsys_00000000&rev_00\\4&1a2b&0&0008", true, false},
        {"\\\\?\\PCI#VEN_1234&DEV_5678&SUBSYS_00000000&REV_00#4&1a2b&0&0008#{5b45201d-f2f2-4f3b-85bb-30ff1f953599}",
         true, false},
        {"\\\\?\\PCI#VEN_1234&DEV_5678&SUBSYS_00000000&REV_00#4&1a2b&0&0009#{5b45201d-f2f2-4f3b-85bb-30ff1f953599}",
         false, false},  // the twin adapter in the next slot
        {"\\\\?\\PCI#VEN_1234&DEV_5678&SUBSYS_00000000&REV_00#4&1a2b&0&0008", false, false},  // no class part
        {"PCI\\VEN_1234&DEV_5678&SUBSYS_00000000&REV_00", false, true},
        {"PCI\\VEN_1234&DEV_5679&SUBSYS_00000000&REV_00", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputOfInstance(c.outputId, instance), c.ofInstance) << c.outputId;
        EXPECT_EQ(OutputOfHardware(c.outputId, instance), c.ofHardware) << c.outputId;
    }
    // Equal texts are not enough: an empty id names no device, and "PCI" has no last part to cut
    // off.
    EXPECT_FALSE(OutputOfInstance("", ""));
    EXPECT_FALSE(OutputOfHardware("PCI", "PCI"));
}

}  // namespace
}  // namespace quorvane
