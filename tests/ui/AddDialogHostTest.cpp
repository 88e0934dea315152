// The add-resolution dialog through its one interface to the main window,
// with a fake main window in its place: what the dialog itself hands over
// (the class and the text as typed, every time; nothing on a refusal), that
// each closing is told once and after the owner is enabled again, and an
// opening without a selected adapter, which the main window never has.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "UiTestSupport.h"
#include "tests/display/StandInDisplay.h"
#include "ui/AddDialogHost.h"
#include "ui/Application.h"
#include "ui/DisplayAccess.h"
#include "ui/Layout.h"
#include "ui/Unit2.h"

namespace quorvane::test {
namespace {

constexpr const char* kOwnerClass = "QuorvaneFakeMainWindow";

// Records what the dialog asks and tells.
class FakeMainWindow : public AddDialogHost {
public:
    explicit FakeMainWindow(HWND window) : window_(window) {}

    std::optional<DeviceEntry> SelectedDevice() const override {
        ++adapterAsks;
        return device;
    }
    void AddMode(AspectClass aspect, std::string_view modeText) override {
        added.emplace_back(aspect, std::string(modeText));
    }
    void AddDialogClosed() override {
        ++closings;
        enabledAtClosing = IsWindowEnabled(window_) != FALSE;
    }

    std::optional<DeviceEntry> device;
    mutable int adapterAsks = 0;
    std::vector<std::pair<AspectClass, std::string>> added;
    int closings = 0;
    bool enabledAtClosing = false;

private:
    HWND window_;
};

class AddDialogThroughItsHost : public ::testing::Test {
protected:
    void SetUp() override {
        previousDisplay_ = SetDisplaySystem(std::make_unique<StandInDisplay>(display));
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kOwnerClass;
        RegisterClassA(&windowClass);
        owner = CreateWindowExA(0, kOwnerClass, "Fake main window", WS_OVERLAPPED | WS_CAPTION, 0, 0, 200, 100, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(owner, nullptr);
        host = std::make_unique<FakeMainWindow>(owner);
        dialog = std::make_unique<TForm2>(application_, owner, *host);
    }
    void TearDown() override {
        dialog.reset();
        DestroyWindow(owner);
        PumpMessages();
        SetDisplaySystem(std::move(previousDisplay_));
    }

    HWND Edit(int id) { return dialog->Control(id); }
    void Open(AspectClass aspect) {
        dialog->OpenFor(aspect);
        PumpMessages();
    }
    void Type(const char* width, const char* height, const char* refresh) {
        SetText(Edit(form2::Edit1), width);
        if (height != nullptr) SetText(Edit(form2::Edit2), height);
        SetText(Edit(form2::Edit3), refresh);
    }

    HWND owner = nullptr;
    StandInState display;
    MessageBoxRecorder boxes;
    std::unique_ptr<FakeMainWindow> host;
    std::unique_ptr<TForm2> dialog;

private:
    Application application_{GetModuleHandleA(nullptr)};
    std::unique_ptr<DisplaySystem> previousDisplay_;
};

TEST_F(AddDialogThroughItsHost, OkHandsOverTheClassAndTheTextAsTypedEveryTimeAndClosesOnce) {
    // Whether the list holds it already is the main window's to judge: the
    // dialog hands over each "Ok".
    for (int round = 1; round <= 2; ++round) {
        Open(AspectClass::Ratio5x4);
        EXPECT_FALSE(IsWindowEnabled(owner));
        Type("0800", "0600", "060");
        Click(Edit(form2::Button1));
        EXPECT_EQ(host->added.size(), static_cast<std::size_t>(round));
        EXPECT_EQ(host->added.back(), std::make_pair(AspectClass::Ratio5x4, std::string("0800x0600 060Hz")));
        EXPECT_EQ(host->closings, round);
        EXPECT_TRUE(host->enabledAtClosing);
        EXPECT_FALSE(IsWindowVisible(dialog->Handle()));
    }
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(AddDialogThroughItsHost, ARefusedOkTellsTheHostNothingAndTheCloseBoxOnlyThatItClosed) {
    Open(AspectClass::Ratio16x9);
    Type("19200", nullptr, "60");
    Click(Edit(form2::Button1));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_TRUE(host->added.empty());
    EXPECT_EQ(host->closings, 0);
    EXPECT_TRUE(IsWindowVisible(dialog->Handle()));

    SendMessageA(dialog->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(host->added.empty());
    EXPECT_EQ(host->closings, 1);
    EXPECT_TRUE(host->enabledAtClosing);
}

TEST_F(AddDialogThroughItsHost, WithoutASelectedAdapterNoMonitorIsKnownAndTheAdapterIsAskedAtEachOpening) {
    display.monitors = {Panel24()};
    Open(AspectClass::Ratio16x9);
    EXPECT_EQ(host->adapterAsks, 1);
    Type("1920", nullptr, "144");
    EXPECT_EQ(TextOf(Edit(form2::MonitorLine)), "no monitor known");
    Click(Edit(form2::Button1));
    EXPECT_EQ(host->added.back(), std::make_pair(AspectClass::Ratio16x9, std::string("1920x1080 144Hz")));

    // An adapter selected meanwhile counts from the next opening.
    host->device = DeviceEntry{"Adapter A", "0000"};
    Open(AspectClass::Ratio16x9);
    EXPECT_EQ(host->adapterAsks, 2);
    Type("1920", nullptr, "144");
    EXPECT_EQ(TextOf(Edit(form2::MonitorLine)), "DELL 2408WFP: beyond: 144 Hz is above its 76 Hz");
    Type("1920", nullptr, "60");
    EXPECT_EQ(host->adapterAsks, 2);  // not at each key
}

}  // namespace
}  // namespace quorvane::test
