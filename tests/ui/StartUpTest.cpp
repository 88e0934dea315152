// Start-up: the adapter list, the selection of the last adapter, the one
// load, the no-adapter message, errors during the window's creation, the
// title and the message loop.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "store/ModeRun.h"
#include "ui/ErrorBox.h"
#include "ui/Layout.h"

namespace quorvane::test {
namespace {

// Counts how often the first mode value of an adapter is looked at: once
// per load of that adapter.
class CountingRegistry : public RegistryBackend {
public:
    // The wrapped registry is held by reference and must outlive this object. Its contents stay
    // the test's own, so adapters and modes are still added through the inner registry.
    explicit CountingRegistry(MemoryRegistry& inner) : inner_(inner) {}

    // A failed open is returned unchanged. Only a key that was really opened gets the counting
    // wrapper, so the program meets the same errors as with the plain registry.
    RegistryResult<std::unique_ptr<RegistryKey>> OpenKey(std::string_view path, std::uint32_t access) override {
        RegistryResult<std::unique_ptr<RegistryKey>> key = inner_.OpenKey(path, access);
        // The right side is evaluated first: the inner key is moved into the wrapper before the
        // result's pointer is replaced. The path is copied because the view may not outlast the
        // call.
        if (key) *key = std::make_unique<CountingKey>(std::string(path), std::move(*key), *this);
        return key;
    }

    // Counts queries recorded under exactly this path. One load may query the value more than
    // once, so the result is a measure to compare with another one, not the number of loads
    // itself.
    int LoadsOf(std::string_view deviceKey) const {
        int count = 0;
        for (const std::string& path : firstValueQueries_) count += path == AdapterPath(deviceKey) ? 1 : 0;
        return count;
    }

private:
    // Being nested, the class may write to the owner's private list. It refers to the owner and so
    // must not outlive it.
    class CountingKey : public RegistryKey {
    public:
        CountingKey(std::string path, std::unique_ptr<RegistryKey> inner, CountingRegistry& owner)
            : path_(std::move(path)), inner_(std::move(inner)), owner_(owner) {}
        RegistryResult<ValueInfo> QueryValueInfo(std::string_view name) override {
            // Only the info query of the first value counts. Reading the data passes through
            // uncounted, so a size query followed by a read adds one entry and not two.
            if (name == ModeValueName(1)) owner_.firstValueQueries_.push_back(path_);
            return inner_->QueryValueInfo(name);
        }
        RegistryResult<ValueData> QueryValueData(std::string_view name, std::uint32_t capacity) override {
            return inner_->QueryValueData(name, capacity);
        }
        RegistryResult<> SetValue(std::string_view name, std::uint32_t type,
                                  std::span<const std::uint8_t> bytes) override {
            return inner_->SetValue(name, type, bytes);
        }
        RegistryResult<> DeleteValue(std::string_view name) override { return inner_->DeleteValue(name); }

    private:
        std::string path_;
        std::unique_ptr<RegistryKey> inner_;
        CountingRegistry& owner_;
    };

    MemoryRegistry& inner_;
    // Holds one path per query with repeats kept, because LoadsOf counts the repeats.
    std::vector<std::string> firstValueQueries_;
};

class StartUp : public ProgramFixture {
protected:
    // The reported length leaves out the terminating null, but CB_GETLBTEXT writes it. "Adapter A"
    // has length 9, gets a buffer of 10 and is cut back to 9. The index must be that of an
    // existing entry.
    std::string ComboText(int index) const {
        HWND combo = program->form1->Control(form1::JvComboBoxDevices);
        const auto length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        return text;
    }
    int ComboCount() const {
        return static_cast<int>(SendMessageA(program->form1->Control(form1::JvComboBoxDevices), CB_GETCOUNT, 0, 0));
    }
    // With nothing selected the combo box answers CB_ERR, which is -1.
    int ComboSelection() const {
        return static_cast<int>(SendMessageA(program->form1->Control(form1::JvComboBoxDevices), CB_GETCURSEL, 0, 0));
    }
};

TEST_F(StartUp, ThreeAdaptersListedInOrderTheLastSelectedAndLoadedOnce) {
    AddAdapter(registry, "0000", "Adapter A");
    AddAdapter(registry, "0001", "Adapter B");
    AddAdapter(registry, "0002", "Adapter C");
    // The first adapter has a mode too, so that loading it by mistake would show: 1024x768 would
    // turn up in the 4:3 list, which is expected to be empty below. Adapter B has none.
    StoreModes(registry, "0000", 1, {"1024x768 60Hz"});
    StoreModes(registry, "0002", 1, {"1920x1080 60Hz", "1280x1024 60Hz", "720x480 60Hz"});
    CountingRegistry counting(registry);

    // Start() would hand over the plain registry, so the program is started directly with the
    // counting one.
    program = StartProgram(GetModuleHandleA(nullptr), counting);

    ASSERT_EQ(ComboCount(), 3);
    EXPECT_EQ(ComboText(0), "Adapter A");
    EXPECT_EQ(ComboText(1), "Adapter B");
    EXPECT_EQ(ComboText(2), "Adapter C");
    EXPECT_EQ(ComboSelection(), 2);
    EXPECT_EQ(counting.LoadsOf("0000"), 0);
    // Once: one change by the user doubles what start-up has read.
    const int atStart = counting.LoadsOf("0002");
    // Without this check a program that reads nothing would pass the comparison below, as 2 * 0 is
    // 0.
    ASSERT_GT(atStart, 0);
    // Entry 2 is already selected, yet the change notification must load it again. If one load
    // makes 2 queries, the count goes from 2 to 4. Had start-up loaded twice, it would go from 4
    // to 6, and not to the 8 expected.
    PickDevice(*program->form1, 2);
    EXPECT_EQ(counting.LoadsOf("0002"), 2 * atStart);
    TForm1& form = *program->form1;
    // Each mode is filed by its ratio: 1920x1080 is 16:9, 1280x1024 is 5:4, and 720x480 is 3:2,
    // which has no list of its own and goes to Other.
    EXPECT_EQ(ListBoxTexts(form.ListBoxOf(AspectClass::Ratio16x9)), std::vector<std::string>{"1920x1080 60Hz"});
    EXPECT_EQ(ListBoxTexts(form.ListBoxOf(AspectClass::Ratio5x4)), std::vector<std::string>{"1280x1024 60Hz"});
    EXPECT_EQ(ListBoxTexts(form.ListBoxOf(AspectClass::Other)), std::vector<std::string>{"720x480 60Hz"});
    EXPECT_TRUE(ListBoxTexts(form.ListBoxOf(AspectClass::Ratio4x3)).empty());
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_FALSE(program->application.Terminated());
    EXPECT_FALSE(form.LastLoadIncomplete());
}

TEST_F(StartUp, OneAdapterIsSelectedAndLoaded) {
    AddAdapter(registry, "0000", "");  // an empty description is an entry too
    StoreModes(registry, "0000", 1, {"1440x900 60Hz"});

    Start();

    EXPECT_EQ(ComboCount(), 1);
    EXPECT_EQ(ComboText(0), "");
    // The last adapter of one is entry 0. 1440 / 900 is 1.6, so its mode belongs in the 16:10
    // list.
    EXPECT_EQ(ComboSelection(), 0);
    EXPECT_EQ(ListBoxTexts(program->form1->ListBoxOf(AspectClass::Ratio16x10)),
              std::vector<std::string>{"1440x900 60Hz"});
}

TEST_F(StartUp, TitlesOwnerAndHiddenDialogAfterStartUp) {
    AddAdapter(registry, "0000", "Adapter A");
    Start();

    EXPECT_EQ(ApplicationTitle(), "Quorvane");
    EXPECT_EQ(TextOf(program->application.Handle()), "Quorvane");  // the taskbar text
    EXPECT_EQ(TextOf(program->form1->Handle()), "Quorvane v." QUORVANE_VERSION_TEXT);
    EXPECT_EQ(GetWindow(program->form1->Handle(), GW_OWNER), program->application.Handle());
    EXPECT_FALSE(IsWindowVisible(program->form1->Handle()));  // shown by the message loop
    // The add dialog is not made before the window is up, but when first needed.
    EXPECT_EQ(FindWindowA(kForm2Class, nullptr), nullptr);
    // The call to AddDialog() creates the window, so the search that expects none has to come
    // before this line. The search after it must find the very window AddDialog() returns.
    EXPECT_FALSE(IsWindowVisible(program->form1->AddDialog().Handle()));
    EXPECT_EQ(FindWindowA(kForm2Class, nullptr), program->form1->AddDialog().Handle());
    EXPECT_EQ(TextOf(program->form1->AddDialog().Handle()), "Add Resolution");
}

TEST_F(StartUp, NoAdapterShowsTheMessageAndTheLoopEndsAtOnceWithExitCodeZero) {
    // The class key exists but has no adapter below it, so this is an empty list and not a key
    // that is missing.
    registry.CreateKey(std::string(DisplayClassKey));

    Start();

    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].owner, program->form1->Handle());
    EXPECT_EQ(boxes.calls[0].text, "No compatible devices found!");
    EXPECT_EQ(boxes.calls[0].caption, "Information");
    EXPECT_EQ(boxes.calls[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(ComboSelection(), -1);
    // Termination is already requested when start-up returns, which is why RunProgram below can
    // end without a window being closed.
    EXPECT_TRUE(program->application.Terminated());
    EXPECT_EQ(RunProgram(*program), 0);  // returns without any input
    EXPECT_FALSE(IsWindowVisible(program->form1->Handle()));
}

TEST_F(StartUp, AdaptersBehindGapsInTheKeyNumbersAreListed) {
    // Removing an adapter leaves its number unused; those behind it stay.
    AddAdapter(registry, "0001", "Adapter B");
    // The gaps are before 0001 and between 0001 and 0004, so a listing that stops at the first
    // unused number would find nothing or only Adapter B.
    AddAdapter(registry, "0004", "Adapter E");
    StoreModes(registry, "0004", 1, {"1920x1080 60Hz"});

    Start();

    EXPECT_TRUE(boxes.calls.empty());
    ASSERT_EQ(ComboCount(), 2);
    EXPECT_EQ(ComboText(0), "Adapter B");
    EXPECT_EQ(ComboText(1), "Adapter E");
    // The selection is a position in the list and not a key number: 0004 is the second adapter
    // found, so its entry is 1.
    EXPECT_EQ(ComboSelection(), 1);
    EXPECT_EQ(ListBoxTexts(program->form1->ListBoxOf(AspectClass::Ratio16x9)),
              std::vector<std::string>{"1920x1080 60Hz"});
    EXPECT_FALSE(program->application.Terminated());
}

TEST_F(StartUp, AdapterListErrorIsShownWithTheProgramFileTitleAndStartUpGoesOn) {
    AddAdapter(registry, "0000", "Adapter A");
    // The description is stored as a number where text is expected. The bad adapter stands between
    // two good ones, so the test shows that the listing keeps what came before the error and stops
    // there, without Adapter C.
    registry.SetDword(AdapterPath("0001"), "DriverDesc", 7);
    AddAdapter(registry, "0002", "Adapter C");

    Start();

    ASSERT_EQ(boxes.calls.size(), 1u);
    // No full stop is added, since the text ends in a quote, which sorts before the stop.
    EXPECT_EQ(boxes.calls[0].text, "Invalid data type for 'DriverDesc'");
    EXPECT_EQ(boxes.calls[0].caption, "ui_tests");  // before the title is set
    EXPECT_EQ(boxes.calls[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(ComboCount(), 1);       // found before the error
    EXPECT_EQ(ComboSelection(), -1);  // selection and load did not run
    EXPECT_FALSE(program->application.Terminated());
    // The title is set although the listing failed, so the error was caught inside start-up and
    // the later steps still ran.
    EXPECT_EQ(TextOf(program->application.Handle()), "Quorvane");
    EXPECT_FALSE(IsWindowVisible(program->form1->AddDialog().Handle()));  // the dialog still opens
}

TEST_F(StartUp, LoadErrorKeepsWhatWasFiledAndMarksTheLoadIncomplete) {
    AddAdapter(registry, "0000", "Adapter A");
    StoreModes(registry, "0000", 1, {"1920x1080 60Hz"});
    // The first two bytes come back as '1A20' in the expected message: the A makes them unreadable
    // as a decimal number.
    const std::uint8_t bad[8] = {0x1A, 0x20, 0x10, 0x80, 0, 0, 0, 0x60};
    // The bad record is in value 2, behind a good value 1. The mode from value 1 is therefore
    // already in its list when the error stops the load, and it must stay there.
    registry.SetValue(AdapterPath("0000"), ModeValueName(2), win32::kRegBinary, bad);

    Start();

    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "'1A20' is not a valid integer value.");
    EXPECT_EQ(boxes.calls[0].caption, "ui_tests");
    EXPECT_EQ(ListBoxTexts(program->form1->ListBoxOf(AspectClass::Ratio16x9)),
              std::vector<std::string>{"1920x1080 60Hz"});
    // The flag is what tells this partly filled list from a complete one; the list boxes alone
    // would not show the difference.
    EXPECT_TRUE(program->form1->LastLoadIncomplete());
}

TEST_F(StartUp, TheApplicationWindowPassesActivationOnAndMinimisesForTheMainWindow) {
    AddAdapter(registry, "0000", "Adapter A");
    Start();
    HWND application = program->application.Handle();
    HWND main = program->form1->Handle();
    // Start-up leaves the main window hidden, and here no message loop shows it, so the test does.
    // The application window is shown without activation, so that the step below is what activates
    // it.
    ShowWindow(application, SW_SHOWNOACTIVATE);
    ShowWindow(main, SW_SHOW);
    PumpMessages();

    SetForegroundWindow(application);  // a click on the taskbar button
    // The change of foreground window is waited for while messages are pumped, because the
    // hand-over happens in the windows' own message handling.
    PumpUntil([&] { return GetForegroundWindow() == main; });
    EXPECT_EQ(GetForegroundWindow(), main);

    // The click opens the add dialog. From then on activation must go to the dialog and no longer
    // to the main window.
    Click(program->form1->ControlNamed("JvSpeedButton7"));
    SetForegroundWindow(application);
    PumpUntil([&] { return GetForegroundWindow() == program->form1->AddDialog().Handle(); });
    EXPECT_EQ(GetForegroundWindow(), program->form1->AddDialog().Handle());
    SendMessageA(program->form1->AddDialog().Handle(), WM_CLOSE, 0, 0);

    // The command goes to the main window, but the application window becomes the icon and the
    // main window is hidden. Restoring works the other way round: the application window gets the
    // command and the main window reappears.
    SendMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    PumpMessages();
    EXPECT_TRUE(IsIconic(application));
    EXPECT_FALSE(IsWindowVisible(main));
    SendMessageA(application, WM_SYSCOMMAND, SC_RESTORE, 0);
    PumpMessages();
    EXPECT_FALSE(IsIconic(application));
    EXPECT_TRUE(IsWindowVisible(main));
}

// What the running loop shows; filled by a timer inside the loop.
struct LoopView {
    Program* program = nullptr;
    bool mainVisible = false;
    bool applicationVisible = false;
    HWND focus = nullptr;
};
// A timer procedure has no parameter for the caller's data, so the program goes in and the
// findings come out through this variable. It must be filled before the loop runs.
LoopView loopView;

// Runs on the thread of the message loop, when the loop dispatches the timer message. GetFocus
// depends on that, as it reports the focus of the calling thread only.
void CALLBACK LookAndClose(HWND, UINT, UINT_PTR id, DWORD) {
    // A timer repeats until it is killed. Stopping it first makes this a single look.
    KillTimer(nullptr, id);
    loopView.mainVisible = IsWindowVisible(loopView.program->form1->Handle()) != FALSE;
    loopView.applicationVisible = IsWindowVisible(loopView.program->application.Handle()) != FALSE;
    loopView.focus = GetFocus();
    // Posted and not sent, so that this procedure has returned before the window begins to close.
    PostMessageA(loopView.program->form1->Handle(), WM_CLOSE, 0, 0);
}

TEST_F(StartUp, LoopShowsTheWindowWithSaveFocusedAndClosingItEndsWithExitCodeZero) {
    AddAdapter(registry, "0000", "Adapter A");
    Start();
    loopView = LoopView{program.get()};
    // Without a window the id 0 is ignored and Windows makes a new one, which LookAndClose
    // receives and kills. The procedure needs a running message loop, so it cannot run before
    // RunProgram.
    SetTimer(nullptr, 0, 300, LookAndClose);

    EXPECT_EQ(RunProgram(*program), 0);

    EXPECT_TRUE(loopView.mainVisible);
    EXPECT_TRUE(loopView.applicationVisible);
    EXPECT_EQ(loopView.focus, program->form1->Control(form1::Button1));
    RECT window{};
    // Closing ended the loop but the window must still exist here, or there would be no rectangle
    // to read.
    GetWindowRect(program->form1->Handle(), &window);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // One pixel is allowed for the halving of odd sums. A window 801 wide at left 559 on a 1920
    // screen ends at 1360: 1919 / 2 gives 959, against 960.
    EXPECT_NEAR((window.left + window.right) / 2, screenWidth / 2, 1);
    EXPECT_NEAR((window.top + window.bottom) / 2, screenHeight / 2, 1);
}

}  // namespace
}  // namespace quorvane::test
