// The add-resolution dialog: opening per class, the height proposal key by
// key, "Ok" with its refusal of texts a record cannot hold, closing, what
// carries over between openings, and the line that says what the adapter's
// monitors will do with the resolution typed.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "model/Error.h"
#include "model/ModeText.h"
#include "tests/display/StandInDisplay.h"
#include "ui/DisplayAccess.h"
#include "ui/Layout.h"

namespace quorvane::test {
namespace {

// The stand-in display, counting the reads of the monitors, which fail on demand.
class CountingDisplay : public StandInDisplay {
public:
    // Both counter and failure are references to fields of the fixture, so a test can arm a
    // failure or read the count after the program has started and owns this object.
    CountingDisplay(StandInState& state, int& reads, std::optional<Error>& failure)
        : StandInDisplay(state), reads_(reads), failure_(failure) {}
    std::vector<MonitorDevice> Monitors(const DeviceEntry& device) override {
        // Counted before the throw, so a read that fails still counts as one read.
        ++reads_;
        // A copy of the stored error is thrown and the original stays armed, so each later read
        // fails too until the test clears the optional.
        if (failure_) throw *failure_;
        return StandInDisplay::Monitors(device);
    }

private:
    int& reads_;
    std::optional<Error>& failure_;
};

// Runs the program with one adapter and a replaced display system. The helpers look up the dialog
// and its controls at each call instead of caching handles, and tests drive them with real window
// messages.
class AddDialog : public ProgramFixture {
protected:
    void SetUp() override {
        // The display system goes in before Start(), so the program finds the counting one from
        // its first use. The former one is kept for TearDown.
        previousDisplay_ = SetDisplaySystem(std::make_unique<CountingDisplay>(display, monitorReads, monitorFailure));
        AddAdapter(registry, "0000", "Adapter A");
        Start();
        ShowWindow(Main(), SW_SHOW);
        // Some tests check that the foreground returns to the main window after the dialog closes,
        // so the main window has to hold it before the dialog opens.
        SetForegroundWindow(Main());
        PumpMessages();
    }
    void TearDown() override {
        ProgramFixture::TearDown();
        // Putting the former display system back also ends the counting one while the fields it
        // refers to are still alive; left installed, it would refer to a dead fixture in the next
        // test.
        SetDisplaySystem(std::move(previousDisplay_));
    }
    HWND Main() { return program->form1->Handle(); }
    HWND Dialog() { return program->form1->AddDialog().Handle(); }
    HWND Edit(int id) { return program->form1->AddDialog().Control(id); }
    HWND Width() { return Edit(form2::Edit1); }
    HWND Height() { return Edit(form2::Edit2); }
    HWND Refresh() { return Edit(form2::Edit3); }
    HWND Ok() { return Edit(form2::Button1); }
    void Open(AspectClass aspect) {
        // The position in this array is the class's index, so its order has to follow IndexOf. A
        // mismatch shows up in TitlesPerAddButton, which compares the title for each class.
        const char* buttons[] = {"JvSpeedButton3", "JvSpeedButton1", "JvSpeedButton5", "JvSpeedButton7",
                                 "JvSpeedButton9"};
        Click(program->form1->ControlNamed(buttons[IndexOf(aspect)]));
        PumpMessages();
    }
    // Reads the texts from the main window's list box itself, so a test sees what the user sees
    // and not just what the model holds.
    std::vector<std::string> Shown(AspectClass aspect) { return ListBoxTexts(program->form1->ListBoxOf(aspect)); }
    std::string MonitorLine() { return TextOf(Edit(form2::MonitorLine)); }

    StandInState display;
    int monitorReads = 0;
    std::optional<Error> monitorFailure;

private:
    std::unique_ptr<DisplaySystem> previousDisplay_;
};

TEST_F(AddDialog, LayoutAt96Dpi) {
    // The dialog is measured without being opened: its window exists from the start with the texts
    // "1920", "1080" and "60", and the first opening then clears width and height.
    RECT client{};
    GetClientRect(Dialog(), &client);
    EXPECT_EQ(client.right, 177);
    EXPECT_EQ(client.bottom, 205);
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(Dialog(), GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrA(Dialog(), GWL_EXSTYLE));
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);  // no icon
    struct Row {
        const char* name;
        int left, top, width, height;
        const char* text;
    };
    const Row rows[] = {
        {"Label1", 16, 16, 32, 13, "Width"},      {"Label2", 16, 40, 35, 13, "Height"},
        {"Label3", 16, 72, 48, 13, "Freq. (Hz)"}, {"Edit1", 80, 15, 81, 21, "1920"},
        {"Edit2", 80, 39, 81, 21, "1080"},        {"Edit3", 80, 71, 81, 21, "60"},
        {"Button1", 16, 112, 145, 25, "Ok"},      {"MonitorLine", 16, 145, 145, 52, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HWND control = program->form1->AddDialog().ControlNamed(row.name);
        RECT rect{};
        GetWindowRect(control, &rect);
        // A null source window means screen coordinates. The rectangle is passed as two points,
        // its top left and bottom right corners, hence the count of 2.
        MapWindowPoints(nullptr, Dialog(), reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.left, row.left);
        EXPECT_EQ(rect.top, row.top);
        ExpectWidth(control, rect.right - rect.left, row.width);
        EXPECT_EQ(rect.bottom - rect.top, row.height);
        EXPECT_EQ(TextOf(control), row.text);
        LOGFONTA font{};
        GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_STREQ(font.lfFaceName, "Segoe UI");
        // A negative height asks for the character height without internal leading: 8 points at 96
        // DPI are 8 * 96 / 72 = 10.67, rounded to 11 pixels.
        EXPECT_EQ(font.lfHeight, -11);
        EXPECT_EQ(font.lfCharSet, EASTEUROPE_CHARSET);
    }
    EXPECT_TRUE(GetWindowLongPtrA(Height(), GWL_STYLE) & ES_READONLY);
    // Focus order: Edit1, Edit2, Edit3, Ok.
    EXPECT_EQ(GetNextDlgTabItem(Dialog(), Width(), FALSE), Height());
    EXPECT_EQ(GetNextDlgTabItem(Dialog(), Height(), FALSE), Refresh());
    EXPECT_EQ(GetNextDlgTabItem(Dialog(), Refresh(), FALSE), Ok());
    // The search wraps round, so the control after the last tab stop is the first one again. This
    // closes the circle and shows that no further tab stop lies between.
    EXPECT_EQ(GetNextDlgTabItem(Dialog(), Ok(), FALSE), Width());
}

TEST_F(AddDialog, FirstOpeningFor16x9) {
    Open(AspectClass::Ratio16x9);
    EXPECT_TRUE(IsWindowVisible(Dialog()));
    EXPECT_FALSE(IsWindowEnabled(Main()));  // no clicks on the main window while open
    EXPECT_EQ(TextOf(Dialog()), "Aspect Ratio 16:9");
    EXPECT_EQ(TextOf(Width()), "");
    EXPECT_EQ(TextOf(Height()), "");
    EXPECT_EQ(TextOf(Refresh()), "60");
    EXPECT_EQ(GetFocus(), Width());
    EXPECT_TRUE(GetWindowLongPtrA(Height(), GWL_STYLE) & ES_READONLY);
    HDC dc = GetDC(Dialog());
    // A read-only edit control asks its parent for colours with WM_CTLCOLORSTATIC, not
    // WM_CTLCOLOREDIT. The message is sent by hand here to see which brush the dialog answers with
    // for the height box.
    const auto brush =
        SendMessageA(Dialog(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Height()));
    ReleaseDC(Dialog(), dc);
    // Comparing handles is enough because the system keeps one shared brush per system colour and
    // GetSysColorBrush returns that one.
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), GetSysColorBrush(COLOR_BTNFACE));
    RECT window{};
    GetWindowRect(Dialog(), &window);
    // One pixel of tolerance, since both halves are integer divisions and an odd width or screen
    // size loses half a pixel.
    EXPECT_NEAR((window.left + window.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
}

TEST_F(AddDialog, TitlesPerAddButton) {
    const std::pair<AspectClass, const char*> titles[] = {
        {AspectClass::Ratio5x4, "Aspect Ratio 5:4"},     {AspectClass::Ratio4x3, "Aspect Ratio 4:3"},
        {AspectClass::Ratio16x10, "Aspect Ratio 16:10"}, {AspectClass::Ratio16x9, "Aspect Ratio 16:9"},
        {AspectClass::Other, "Aspect Ratio X:X"},
    };
    for (const auto& [aspect, title] : titles) {
        Open(aspect);
        EXPECT_EQ(TextOf(Dialog()), title);
        const bool readOnly = (GetWindowLongPtrA(Height(), GWL_STYLE) & ES_READONLY) != 0;
        EXPECT_EQ(readOnly, aspect != AspectClass::Other) << title;
        // Closing enables the main window again; without it the next round's add button could not
        // take a click.
        SendMessageA(Dialog(), WM_CLOSE, 0, 0);
    }
}

struct TypingCase {
    AspectClass aspect;
    const char* keys;
    // One entry per character of `keys`. An empty string means that no height has been proposed
    // since the dialog opened.
    std::vector<const char*> heights;  // the height box after each key
};

TEST_F(AddDialog, HeightIsProposedAfterEveryKey) {
    // The expected heights are the exact ratio cut towards zero, then moved one away from zero if
    // odd. For 16:10, 136 gives 85 and so 86, and 1366 gives 853.75, 853 and so 854; for 5:4, -102
    // gives -81.6, -81 and so -82. The class without a ratio proposes the width itself, 1001
    // becoming 1002. A text that is no number leaves the last proposal, as does a tenth 9, which
    // no longer fits in 32 bits.
    const TypingCase cases[] = {
        {AspectClass::Ratio16x9, "1920", {"0", "10", "108", "1080"}},
        {AspectClass::Ratio16x10, "1366", {"0", "8", "86", "854"}},
        {AspectClass::Ratio5x4, "1024", {"0", "8", "82", "820"}},
        {AspectClass::Ratio4x3, "1350", {"0", "10", "102", "1012"}},
        {AspectClass::Other, "1001", {"2", "10", "100", "1002"}},
        {AspectClass::Ratio16x9, "$780", {"", "4", "68", "1080"}},
        {AspectClass::Ratio16x9, " 1920", {"", "0", "10", "108", "1080"}},
        {AspectClass::Ratio16x9, "1920a", {"0", "10", "108", "1080", "1080"}},
        {AspectClass::Ratio16x9, "1920 ", {"0", "10", "108", "1080", "1080"}},
        {AspectClass::Ratio5x4, "-1024", {"", "0", "-8", "-82", "-820"}},
        {AspectClass::Ratio16x9,
         "99999999999",
         {"6", "56", "562", "5624", "56250", "562500", "5625000", "56250000", "562500000", "562500000", "562500000"}},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.keys);
        Open(c.aspect);
        // The loop below runs over the heights and takes the key at the same index, so a row of
        // unequal lengths would leave keys untyped or ask for one past the end.
        ASSERT_EQ(std::string_view(c.keys).size(), c.heights.size());
        for (std::size_t i = 0; i < c.heights.size(); ++i) {
            TypeKeys(Width(), std::string_view(c.keys).substr(i, 1));
            EXPECT_EQ(TextOf(Height()), c.heights[i]) << "after key " << i + 1;
        }
        // The width box keeps the text exactly as typed, blanks, signs and letters included;
        // reading it as a number is for the proposal alone.
        EXPECT_EQ(TextOf(Width()), c.keys);
        SendMessageA(Dialog(), WM_CLOSE, 0, 0);
    }
}

TEST_F(AddDialog, PastingAWholeWidthProposesItsHeight) {
    Open(AspectClass::Ratio16x9);
    // Hexadecimal 780 is 1920, so the proposal is 1080. Setting the text in one go gives a single
    // change, unlike the key by key case.
    SetText(Width(), "0x780");
    EXPECT_EQ(TextOf(Height()), "1080");
    SetText(Width(), "");
    EXPECT_EQ(TextOf(Height()), "1080");  // an empty width changes nothing
}

TEST_F(AddDialog, TypedHeightInTheOtherDialogIsReplacedAtTheNextWidthChange) {
    Open(AspectClass::Other);
    TypeKeys(Width(), "1001");
    EXPECT_EQ(TextOf(Height()), "1002");
    SetText(Height(), "777");
    SendMessageA(Ok(), BM_CLICK, 0, 0);
    EXPECT_EQ(Shown(AspectClass::Other), std::vector<std::string>{"1001x777 60Hz"});
    Open(AspectClass::Other);
    TypeKeys(Width(), "1001");
    SetText(Height(), "777");
    // The width becomes 10010, which is even and so is proposed unchanged. The 777 is lost because
    // a width change writes the height box again, whoever filled it last.
    TypeKeys(Width(), "0");
    EXPECT_EQ(TextOf(Height()), "10010");
}

TEST_F(AddDialog, OkAddsTheResolutionAndClosesTheDialog) {
    Open(AspectClass::Ratio16x9);
    TypeKeys(Width(), "1920");
    Click(Ok());
    // The foreground change may arrive only after further messages have been handled, so the test
    // pumps until it has happened instead of checking at once.
    PumpUntil([&] { return GetForegroundWindow() == Main(); });
    EXPECT_EQ(Shown(AspectClass::Ratio16x9), std::vector<std::string>{"1920x1080 60Hz"});
    EXPECT_FALSE(IsWindowVisible(Dialog()));
    EXPECT_TRUE(IsWindowEnabled(Main()));
    EXPECT_EQ(GetForegroundWindow(), Main());
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(StoredModes(registry, "0000", 1).empty());  // the registry waits for Save

    // The same again: the list holds it already; nothing changes, the dialog closes.
    Open(AspectClass::Ratio16x9);
    TypeKeys(Width(), "1920");
    Click(Ok());
    EXPECT_EQ(Shown(AspectClass::Ratio16x9), std::vector<std::string>{"1920x1080 60Hz"});
    EXPECT_FALSE(IsWindowVisible(Dialog()));

    // A resolution another class's band holds still goes to the dialog's class.
    Open(AspectClass::Other);
    TypeKeys(Width(), "1920");
    // Set after the width on purpose: in this class typing 1920 proposes 1920 as the height, and a
    // height set earlier would be overwritten.
    SetText(Height(), "1080");
    Click(Ok());
    EXPECT_EQ(Shown(AspectClass::Other), std::vector<std::string>{"1920x1080 60Hz"});
}

TEST_F(AddDialog, OkAddsNothingThatTheListHoldsWrittenAnotherWay) {
    // The same width, height and refresh rate are one entry, however the
    // numbers are written: the list keeps the text it had.
    const struct {
        AspectClass aspect;  // each case its own list
        const char* first[3];
        const char* second[3];
        std::vector<std::string> shown;
    } cases[] = {
        {AspectClass::Ratio4x3, {"1024", "768", "60"}, {"1024", "0768", "60"}, {"1024x768 60Hz"}},
        {AspectClass::Ratio5x4, {"0800", "0600", "060"}, {"800", "600", "60"}, {"0800x0600 060Hz"}},
        {AspectClass::Other, {"640", "480", "60"}, {"640", "480", "075"}, {"640x480 075Hz", "640x480 60Hz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.back());
        // The two arrays decay to pointers in the braced list, so the same body runs for the first
        // writing and then for the second.
        for (const auto* typed : {c.first, c.second}) {
            Open(c.aspect);
            SetText(Width(), typed[0]);
            // The height follows the width because a changed width writes its own proposal: 1024
            // in the 5:4 or 4:3 dialog would replace what stood here.
            SetText(Height(), typed[1]);
            SetText(Refresh(), typed[2]);
            Click(Ok());
            PumpUntil([&] { return GetForegroundWindow() == Main(); });
            EXPECT_FALSE(IsWindowVisible(Dialog()));
        }
        EXPECT_EQ(Shown(c.aspect), c.shown);
        EXPECT_TRUE(boxes.calls.empty());
    }
}

// One set of texts that "Ok" has to refuse. Each row spoils one number: a blank, a sign, a letter,
// a decimal point or a fifth digit.
struct RefusalCase {
    AspectClass aspect;
    const char* width;
    const char* height;  // nullptr: the proposal stands
    const char* refresh;
};

TEST_F(AddDialog, OkRefusesTextsARecordCannotHoldAndKeepsTheDialogOpen) {
    const RefusalCase cases[] = {
        {AspectClass::Ratio16x9, " 1920", nullptr, "60"}, {AspectClass::Ratio16x9, "$780", nullptr, "60"},
        {AspectClass::Ratio16x9, "1920a", "1080", "60"},  {AspectClass::Ratio16x9, "19200", nullptr, "60"},
        {AspectClass::Ratio5x4, "-1024", nullptr, "60"},  {AspectClass::Other, "1920", "1080 ", "60"},
        {AspectClass::Other, "1920", "10x80", "60"},      {AspectClass::Ratio16x9, "1920", nullptr, "60.0"},
        {AspectClass::Ratio16x9, "1920", nullptr, " "},   {AspectClass::Ratio16x9, "1920", nullptr, "12345"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.width);
        Open(c.aspect);
        SetText(Width(), c.width);
        // Needed for "1920a": opening clears the height box and this width proposes nothing, so
        // the box would stay empty and the refusal would not be about the width alone.
        if (c.height != nullptr) SetText(Height(), c.height);
        SetText(Refresh(), c.refresh);
        // Taken before the click, since it is both part of the expected message and the text that
        // has to be unchanged afterwards.
        const std::string height = TextOf(Height());
        boxes.calls.clear();
        Click(Ok());
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text, ModeTextFault(JoinModeText(c.width, height, c.refresh)));
        // The line above compares with the same function the message is built from, so an empty
        // fault would match an empty box; this rules that out.
        EXPECT_FALSE(boxes.calls[0].text.empty());
        EXPECT_EQ(boxes.calls[0].owner, Dialog());
        EXPECT_EQ(boxes.calls[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
        EXPECT_TRUE(IsWindowVisible(Dialog()));
        EXPECT_FALSE(IsWindowEnabled(Main()));
        EXPECT_EQ(TextOf(Width()), c.width);
        EXPECT_EQ(TextOf(Height()), height);
        EXPECT_EQ(TextOf(Refresh()), c.refresh);
        EXPECT_TRUE(Shown(c.aspect).empty());
        SendMessageA(Dialog(), WM_CLOSE, 0, 0);
        SetText(Refresh(), "60");
    }
}

TEST_F(AddDialog, AnEmptyBoxClosesWithoutAddingAndTheRefreshTextCarriesOver) {
    Open(AspectClass::Ratio16x9);
    TypeKeys(Width(), "1920");
    // Empty is handled differently from a single blank: the blank is refused with a message, while
    // an empty box closes the dialog silently.
    SetText(Refresh(), "");
    Click(Ok());
    EXPECT_FALSE(IsWindowVisible(Dialog()));
    EXPECT_TRUE(Shown(AspectClass::Ratio16x9).empty());
    EXPECT_TRUE(boxes.calls.empty());
    Open(AspectClass::Ratio16x9);
    EXPECT_EQ(TextOf(Refresh()), "");
    SetText(Refresh(), "75");
    SendMessageA(Dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
    // Another class is opened on purpose: there is one dialog for all five, so the refresh text
    // also carries over between classes.
    Open(AspectClass::Ratio4x3);
    EXPECT_EQ(TextOf(Refresh()), "75");
}

TEST_F(AddDialog, TheCloseBoxAddsNothingAndGivesTheMainWindowBack) {
    Open(AspectClass::Ratio16x9);
    TypeKeys(Width(), "1920");
    SendMessageA(Dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpUntil([&] { return GetForegroundWindow() == Main(); });
    EXPECT_FALSE(IsWindowVisible(Dialog()));
    EXPECT_TRUE(IsWindowEnabled(Main()));
    EXPECT_EQ(GetForegroundWindow(), Main());
    EXPECT_TRUE(Shown(AspectClass::Ratio16x9).empty());
}

TEST_F(AddDialog, EnterAndEscapeInATextBoxNeitherAddNorClose) {
    Open(AspectClass::Ratio16x9);
    TypeKeys(Width(), "1920");
    // A standard dialog loop would turn Enter into the default button and Escape into IDCANCEL. In
    // these boxes both keys have to be without effect.
    PressKey(Width(), VK_RETURN);
    PressKey(Refresh(), VK_RETURN);
    PressKey(Width(), VK_ESCAPE);
    EXPECT_TRUE(IsWindowVisible(Dialog()));
    EXPECT_TRUE(Shown(AspectClass::Ratio16x9).empty());
    // Enter while "Ok" has the focus clicks it.
    SetFocus(Ok());
    PressKey(Ok(), VK_RETURN);
    EXPECT_FALSE(IsWindowVisible(Dialog()));
    EXPECT_EQ(Shown(AspectClass::Ratio16x9), std::vector<std::string>{"1920x1080 60Hz"});
}

TEST_F(AddDialog, ReappearsWhereItWasLeft) {
    Open(AspectClass::Ratio16x9);
    // SWP_NOSIZE makes the two zeros ignored, so this only moves the window. The later opening is
    // for another class, which shows that the place belongs to the dialog and that centring is not
    // repeated.
    SetWindowPos(Dialog(), nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SendMessageA(Dialog(), WM_CLOSE, 0, 0);
    Open(AspectClass::Ratio5x4);
    RECT window{};
    GetWindowRect(Dialog(), &window);
    EXPECT_EQ(window.left, 40);
    EXPECT_EQ(window.top, 50);
}

struct MonitorLineCase {
    AspectClass aspect;
    const char* width;
    const char* height;  // nullptr: the proposal stands
    const char* refresh;
    // The expected text about the first monitor only, without the part on the second; nullptr
    // stands for an empty line.
    const char* line;
};

// Two monitors: a real EDID (DELL 2408WFP: 56-76 Hz, 30-83 kHz, 170 MHz,
// native 1920x1200, digital) and one without an EDID.
TEST_F(AddDialog, MonitorLineSaysWhatEachMonitorWillDoWithTheResolutionTyped) {
    display.monitors = {Panel24(), NoEdidMonitor("Example Projector", 2)};
    const std::string noEdid = "; Example Projector: no EDID";
    // The first row proposes 1200, the native mode, hence "listed". For 1920x1080 at 60 Hz, plain
    // CVT timing needs 173 MHz, above the 170 MHz limit, while reduced blanking fits. The line
    // names one reason: at 144 Hz the clock and horizontal rate are beyond as well, yet only the
    // refresh rate is said.
    const MonitorLineCase cases[] = {
        {AspectClass::Ratio16x10, "1920", nullptr, "60", "DELL 2408WFP: listed"},
        {AspectClass::Ratio16x9, "1366", nullptr, "60", "DELL 2408WFP: within its limits"},
        {AspectClass::Ratio16x9, "1920", nullptr, "60", "DELL 2408WFP: only with reduced blanking"},
        {AspectClass::Ratio16x9, "1920", nullptr, "144", "DELL 2408WFP: beyond: 144 Hz is above its 76 Hz"},
        {AspectClass::Other, "2560", "1600", "60",
         "DELL 2408WFP: beyond: pixel clock 260.726 MHz is above its 170 MHz"},
        // No resolution yet, or no resolution at all: the line is empty.
        {AspectClass::Ratio16x9, "", nullptr, "60", nullptr},
        {AspectClass::Ratio16x9, "1920a", "1080", "60", nullptr},
        {AspectClass::Ratio16x9, "1920", nullptr, "", nullptr},
        {AspectClass::Ratio16x9, "1920", nullptr, "6o", nullptr},
    };
    for (const MonitorLineCase& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " " + c.refresh);
        Open(c.aspect);
        // Set in each round because the box still holds the previous row's text, such as "144" or
        // "6o".
        SetText(Refresh(), c.refresh);
        TypeKeys(Width(), c.width);
        if (c.height != nullptr) SetText(Height(), c.height);
        EXPECT_EQ(MonitorLine(), c.line == nullptr ? "" : c.line + noEdid);
        SendMessageA(Dialog(), WM_CLOSE, 0, 0);
    }
    SetText(Refresh(), "60");
    // Nothing is blocked: a resolution beyond the monitor is added as any other.
    Open(AspectClass::Ratio16x9);
    TypeKeys(Width(), "1920");
    // No key is typed into the width after this, so the line has to follow changes of the refresh
    // box too.
    SetText(Refresh(), "144");
    EXPECT_EQ(MonitorLine(), "DELL 2408WFP: beyond: 144 Hz is above its 76 Hz" + noEdid);
    Click(Ok());
    EXPECT_EQ(Shown(AspectClass::Ratio16x9), std::vector<std::string>{"1920x1080 144Hz"});
    EXPECT_TRUE(boxes.calls.empty());
}

// The line follows each key; the monitors are read once per opening.
TEST_F(AddDialog, MonitorLineFollowsEveryKeyAndTheMonitorsAreReadOncePerOpening) {
    display.monitors = {Panel24()};
    Open(AspectClass::Ratio16x9);
    EXPECT_EQ(monitorReads, 1);
    // The heights come from the proposal: 12 gives 6.75 and so 6, 128 gives 72, 1280 gives 720.
    // The low rates follow from few lines: 5.22 kHz at 60 Hz is about 87 lines per frame, blanking
    // included.
    const std::pair<const char*, const char*> keys[] = {
        {"1", ""},                                                                    // 1x0: no resolution
        {"2", "DELL 2408WFP: beyond: horizontal rate 1.25 kHz is below its 30 kHz"},  // 12x6
        {"8", "DELL 2408WFP: beyond: horizontal rate 5.22 kHz is below its 30 kHz"},  // 128x72
        {"0", "DELL 2408WFP: within its limits"},                                     // 1280x720
    };
    for (const auto& [key, line] : keys) {
        TypeKeys(Width(), key);
        EXPECT_EQ(MonitorLine(), line) << TextOf(Width());
    }
    TypeKeys(Refresh(), "0");  // 600 Hz
    EXPECT_EQ(MonitorLine(), "DELL 2408WFP: beyond: 600 Hz is above its 76 Hz");
    EXPECT_EQ(monitorReads, 1);
    SendMessageA(Dialog(), WM_CLOSE, 0, 0);
    Open(AspectClass::Ratio16x9);
    EXPECT_EQ(monitorReads, 2);
    EXPECT_EQ(MonitorLine(), "");  // the width is cleared
    SendMessageA(Dialog(), WM_CLOSE, 0, 0);

    display.monitors.clear();
    // The refresh box still holds "600" from the keys above, and that text would carry over into
    // this opening.
    SetText(Refresh(), "60");
    Open(AspectClass::Ratio16x9);
    TypeKeys(Width(), "1920");
    EXPECT_EQ(MonitorLine(), "no monitor known");
}

// Monitors that cannot be read: the line says so, and the dialog adds as always.
TEST_F(AddDialog, MonitorsThatCannotBeReadAreSaidAndBlockNothing) {
    monitorFailure = Error("The monitors of adapter 0000 cannot be listed (error 0xD)");
    Open(AspectClass::Ratio16x9);
    EXPECT_TRUE(IsWindowVisible(Dialog()));
    TypeKeys(Width(), "1920");
    // The error's own text follows the prefix unchanged, with no full stop added, unlike in an
    // error box.
    EXPECT_EQ(MonitorLine(), "the monitors cannot be read: The monitors of adapter 0000 cannot be listed (error 0xD)");
    Click(Ok());
    EXPECT_EQ(Shown(AspectClass::Ratio16x9), std::vector<std::string>{"1920x1080 60Hz"});
    EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
}  // namespace quorvane::test
