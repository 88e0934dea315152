// The windows over Wine's own registry: the adapter Wine lists, a save and
// the load that reads it back.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "store/ModeRun.h"
#include "store/RegistryAccess.h"
#include "store/backends/Win32Registry.h"
#include "ui/Layout.h"

namespace quorvane::test {
namespace {

class WineRegistry : public ::testing::Test {
protected:
    void TearDown() override {
        program.reset();
        PumpMessages();
        TakeQuitMessage();
        // Leave the adapter's key as it was found.
        if (!deviceKey.empty()) {
            RegistryAccess access(registry, FullAccess);
            if (access.OpenRegistryKey(AdapterPath(deviceKey))) {
                for (int n = 1; n <= 4; ++n) access.DeleteRegistryValue(ModeValueName(n));
                for (const NamedValue& value : saved) access.WriteRegistryValue(value);
            }
        }
    }

    Win32Registry registry;
    MessageBoxRecorder boxes;
    std::unique_ptr<Program> program;
    std::string deviceKey;
    std::vector<NamedValue> saved;
};

TEST_F(WineRegistry, SavesTheSuggestedSetAndLoadsItBack) {
    program = StartProgram(GetModuleHandleA(nullptr), registry);
    TForm1& form = *program->form1;
    // Wine lists its adapter at 0000: an empty list is a fault of the scan.
    ASSERT_TRUE(boxes.calls.empty()) << boxes.calls.size() << " message box(es) at start";
    ASSERT_FALSE(form.Devices().empty()) << "the adapter list is empty";
    const auto selected = SendMessageA(form.Control(form1::JvComboBoxDevices), CB_GETCURSEL, 0, 0);
    ASSERT_EQ(selected, static_cast<LRESULT>(form.Devices().size()) - 1);
    deviceKey = form.Devices().back().DeviceKey;
    {
        RegistryAccess access(registry, ReadAccess);
        ASSERT_TRUE(access.OpenRegistryKey(AdapterPath(deviceKey)));
        for (int n = 1; n <= 4; ++n) {
            if (auto value = access.ReadRegistryValue(ModeValueName(n))) saved.push_back(*value);
        }
    }

    Notify(form.ControlNamed("Label4"), STN_CLICKED);
    Click(form.ControlNamed("Button1"));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));

    Click(form.ControlNamed("JvSpeedButton10"));  // nothing selected: nothing removed
    PickEntry(form, AspectClass::Ratio16x9, 0);
    Click(form.ControlNamed("JvSpeedButton8"));
    EXPECT_EQ(ListBoxTexts(form.ListBoxOf(AspectClass::Ratio16x9)).size(), 6u);
    PickDevice(form, static_cast<int>(selected));  // reload: the unsaved removal is gone
    EXPECT_EQ(ListBoxTexts(form.ListBoxOf(AspectClass::Ratio16x9)).size(), 7u);
    EXPECT_EQ(ListBoxTexts(form.ListBoxOf(AspectClass::Ratio16x10)).size(), 6u);
    EXPECT_EQ(ListBoxTexts(form.ListBoxOf(AspectClass::Other)),
              (std::vector<std::string>{"1280x768 60Hz", "720x480 60Hz"}));
}

}  // namespace
}  // namespace quorvane::test
