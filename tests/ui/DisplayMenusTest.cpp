// The main window's two menus, with a stand-in display system: the system
// menu's items, the lists' context menu with its add, remove and try items,
// the driver restart's messages, the trial with its countdown and every way
// out of it, and the dialog of the resolutions offered now.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <future>
#include <thread>
#include <fstream>
#include <iterator>

#include "UiTestSupport.h"
#include "display/KnownMonitors.h"
#include "tests/display/StandInDisplay.h"
#include "tests/support/ListViewText.h"
#include "ui/DisplayAccess.h"
#include "ui/DisplayLayouts.h"
#include "ui/Menus.h"
#include "ui/WebLinks.h"
#include "ui/ErrorBox.h"
#include "ui/KeepDialog.h"
#include "ui/ModalDialog.h"
#include "model/Error.h"
#include "ui/ProgressWindow.h"
#include "ui/MonitorModesDialog.h"
#include "ui/OfferedModesDialog.h"

namespace quorvane::test {
namespace {

// Returns an empty string for a separator, which has no text. The buffer takes 127 characters and
// the terminator; a longer text would be cut.
std::string MenuText(HMENU menu, UINT position) {
    char text[128] = {};
    GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

// Replaces the three things that would need a user or real hardware: the display system, the
// choice from a popup menu and the answer to a modal dialog. A test sets `choice` and `onDialog`,
// sends one command and checks what was recorded. The members are public because some test tables
// hold plain functions that take the fixture by reference.
class DisplayMenus : public ProgramFixture {
public:
    void SetUp() override {
        AddAdapter(registry, "0000", "Example Graphics 7800 Series");
        AddAdapter(registry, "0001", "Example Graphics 9100 Series");
        // The window selects the last adapter, 0001. Of these, 1366x768 and 1920x1080 go to the
        // 16:9 list in that order and 1000x600 goes to the list of other ratios, which the indexes
        // used below rely on.
        StoreModes(registry, "0001", 1, {"1000x600 60Hz", "1920x1080 60Hz", "1366x768 60Hz"});
        previousDisplay_ = SetDisplaySystem(std::make_unique<StandInDisplay>(display));
        // Called in place of showing the popup menu. It copies the texts at once, as the menu
        // handle need not outlive the call, and returns the command to carry out.
        previousChooser_ = SetMenuChooser([this](HMENU menu, HWND, POINT at) {
            menus.emplace_back();
            for (int i = 0; i < GetMenuItemCount(menu); ++i)
                menus.back().push_back(MenuText(menu, static_cast<UINT>(i)));
            menuPoints.push_back(at);
            return choice;
        });
        // Runs while the dialog is open, inside the command that opened it. For a modal dialog
        // `onDialog` therefore has to close it, or the command would never return to the test.
        previousHook_ = SetDialogShownHook([this](HWND dialog) {
            // Recorded before the callback closes the dialog, so a test can ask afterwards whether
            // the window of that handle still exists.
            shownDialogs.push_back(dialog);
            if (onDialog) onDialog(dialog);
        });
        Start();
    }
    void TearDown() override {
        // Both callbacks capture this fixture, so they are taken out before it goes; a later test
        // would otherwise call into a dead object.
        SetDialogShownHook(std::move(previousHook_));
        SetMenuChooser(std::move(previousChooser_));
        SetDisplaySystem(std::move(previousDisplay_));
        ProgramFixture::TearDown();
    }
    TForm1& Form() { return *program->form1; }
    // Sent, not posted: the call returns when the command is finished, including any modal dialog
    // it opened, so results can be checked on the next line.
    void SysCommand(UINT command) { SendMessageA(Form().Handle(), WM_SYSCOMMAND, command, 0); }
    void ContextMenu(AspectClass aspect, LPARAM at) {
        // As Windows sends it: the first parameter is the window clicked, the second the screen
        // point, or -1 when the menu was asked for by keyboard.
        SendMessageA(Form().Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Form().ListBoxOf(aspect)), at);
    }
    // The screen point in the middle of entry `index` of a list, or `rowsBelow`
    // rows further down.
    LPARAM PointOnEntry(AspectClass aspect, int index, int rowsBelow = 0) {
        RECT item{};
        HWND list = Form().ListBoxOf(aspect);
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        // Entry 1 with three rows below aims at the middle of row 4. In a list of two entries that
        // point is in the empty part, which is how a test clicks beside the entries.
        POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2 + rowsBelow * (item.bottom - item.top)};
        ClientToScreen(list, &at);
        return MAKELPARAM(at.x, at.y);
    }

    StandInState display;
    // The command the chooser returns; 0, as from a popup menu dismissed without a choice, carries
    // out nothing.
    UINT choice = 0;
    std::vector<std::vector<std::string>> menus;
    std::vector<POINT> menuPoints;
    std::vector<HWND> shownDialogs;
    std::function<void(HWND)> onDialog;

private:
    std::unique_ptr<DisplaySystem> previousDisplay_;
    MenuChooser previousChooser_;
    DialogShownHook previousHook_;
};

// The suggested set and the home page are reached from the keyboard there
// too (Alt+Space), next to the display items.
TEST_F(DisplayMenus, SystemMenuEndsWithTheWindowsOwnItems) {
    struct Item {
        UINT command;  // 0: a separator
        const char* text;
    };
    // The order is part of the expectation. The byte 0x85 is the ellipsis in the Windows code
    // pages, one character and not three dots.
    const Item expected[] = {
        {0, ""},
        {kSysSuggested, "Sugested Custom Resolutions"},
        {kSysHomesite, "Homesite and support"},
        {0, ""},
        {kSysRestartDriver, "Restart display driver"},
        {kSysOfferedModes, "Resolutions offered now\x85"},
        {kSysMonitorModes, "Resolutions for this monitor\x85"},
    };
    HMENU menu = GetSystemMenu(Form().Handle(), FALSE);
    const int count = GetMenuItemCount(menu);
    // Counted from the end, since the number of items Windows itself puts before them is not fixed
    // here: with 14 items in the menu, the first of these seven is at position 7.
    const int first = count - static_cast<int>(std::size(expected));
    // With fewer items than expected the index would be negative and wrap to a huge position in
    // the cast below.
    ASSERT_GE(first, 0);
    for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
        const Item& item = expected[i];
        const UINT at = static_cast<UINT>(first + i);
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE;
        GetMenuItemInfoA(menu, at, TRUE, &info);
        SCOPED_TRACE(item.text);
        EXPECT_EQ((info.fType & MFT_SEPARATOR) != 0, item.command == 0);
        // A separator has neither text nor command to compare.
        if (item.command == 0) continue;
        EXPECT_EQ(MenuText(menu, at), item.text);
        EXPECT_EQ(GetMenuItemID(menu, first + i), item.command);
    }
}

TEST_F(DisplayMenus, SystemMenuFillsTheSuggestedSetAndOpensTheHomePage) {
    WebPageRecorder pages;
    SysCommand(kSysSuggested);
    // The 1000x600 the list held at the start is gone: the suggested set takes the place of the
    // entries and is not added to them.
    EXPECT_EQ(ListBoxTexts(Form().ListBoxOf(AspectClass::Other)),
              (std::vector<std::string>{"1280x768 60Hz", "720x480 60Hz"}));
    SysCommand(kSysHomesite);
    EXPECT_EQ(pages.addresses, std::vector<std::string>{std::string(WebAddresses::kHomesite)});
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(DisplayMenus, RestartTellsTheOutcomeAndChangesNoList) {
    // Kept for the last check: three restarts, one of them refused, have to leave the window's
    // lists as they were.
    const auto before = ListBoxTexts(Form().ListBoxOf(AspectClass::Other));
    const std::string restarted =
        "The display driver of adapter 0001 (Example Graphics 9100 Series) was restarted.\n\n";
    SysCommand(kSysRestartDriver);
    ASSERT_EQ(boxes.calls.size(), 1u);
    // 1000x600 60Hz is offered as 1000x600 59Hz.
    EXPECT_EQ(boxes.calls[0].text,
              restarted + "It offers 2 of the 3 stored resolutions now. Not offered:\n1366x768 60Hz");
    EXPECT_EQ(boxes.calls[0].caption, "Information");
    EXPECT_EQ(boxes.calls[0].flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));

    // With a monitor, the reason where it is beyond it; what the driver does
    // offer is said without one.
    display.monitors = {Panel24()};
    // Written straight to the registry behind the window's back. The message counts these three,
    // so it works from what is stored and not from what the lists show.
    StoreModes(registry, "0001", 1, {"1000x600 60Hz", "1920x1080 144Hz", "1366x768 60Hz"});
    SysCommand(kSysRestartDriver);
    ASSERT_EQ(boxes.calls.size(), 2u);
    // 1366x768 gets no reason because it is within the monitor's limits and merely not offered.
    // The other names all three limits it breaks; 333.216 MHz over lines of 2000 pixels is the
    // 166.61 kHz given.
    EXPECT_EQ(boxes.calls[1].text, restarted +
                                       "It offers 1 of the 3 stored resolutions now. Not offered:\n1366x768 60Hz\n"
                                       "1920x1080 144Hz: 144 Hz is above the monitor's 76 Hz; pixel clock 333.216 MHz "
                                       "is above its 170 MHz; horizontal rate 166.61 kHz is above its 83 kHz");

    const std::string refused =
        "The display driver ... could not be restarted (error 0xE000020B). Nothing was changed.";
    // The error's text already ends with a full stop and has to arrive in the box unchanged.
    display.failedRestarts.insert_or_assign("0001", DisplayError(refused, 0xE000020Bu, "adapter 0001"));
    SysCommand(kSysRestartDriver);
    ASSERT_EQ(boxes.calls.size(), 3u);
    EXPECT_EQ(boxes.calls[2].text, refused);
    EXPECT_EQ(boxes.calls[2].caption, ApplicationTitle());
    EXPECT_EQ(boxes.calls[2].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    // The refused restart is in the record as well, so it was attempted and failed there and was
    // not skipped beforehand.
    EXPECT_EQ(display.restarted, (std::vector<std::string>{"0001", "0001", "0001"}));
    EXPECT_EQ(ListBoxTexts(Form().ListBoxOf(AspectClass::Other)), before);
}

// The items of the last menu shown, with their enabled state.
struct ShownItem {
    std::string text;
    bool enabled;
    // Lets the test compare whole vectors of items, so text, state, order and number are checked
    // in one go.
    bool operator==(const ShownItem&) const = default;
};

TEST_F(DisplayMenus, ContextMenuOffersAddRemoveAndTryWithTheEntryItemsOnlyForAnEntry) {
    const std::vector<ShownItem> withEntry{{"Add resolution\x85", true},
                                           {"Remove", true},
                                           {"Try this resolution\x85", true},
                                           {"Resolutions for this monitor\x85", true}};
    const std::vector<ShownItem> withoutEntry{{"Add resolution\x85", true},
                                              {"Remove", false},
                                              {"Try this resolution\x85", false},
                                              {"Resolutions for this monitor\x85", true}};
    std::vector<ShownItem> shown;
    // Replaces the fixture's chooser, which records texts but not the enabled state. It refers to
    // locals of this test, and TearDown puts the former chooser back before another test shows a
    // menu.
    SetMenuChooser([&](HMENU menu, HWND, POINT) {
        shown.clear();
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
            // Either flag makes an item unavailable, so an item counts as enabled only with both
            // clear.
            shown.push_back({MenuText(menu, static_cast<UINT>(i)), (state & (MF_GRAYED | MF_DISABLED)) == 0});
        }
        return choice;
    });
    struct Case {
        const char* name;
        int select;  // -1: none before the menu opens
        // A function and not a value, because the point depends on where the list is and on its
        // row height, known only once the window exists.
        LPARAM (*at)(DisplayMenus& self);
        std::vector<ShownItem> items;
        int selectedAfter;
    };
    const Case cases[] = {
        // The keyboard (Shift+F10, the menu key): at the selected entry, or at the list's top without one.
        {"keyboard, no entry", -1, [](DisplayMenus&) -> LPARAM { return -1; }, withoutEntry, -1},
        {"keyboard, entry", 1, [](DisplayMenus&) -> LPARAM { return -1; }, withEntry, 1},
        // A right-click on an entry selects it first; one below the entries leaves none selected.
        {"right-click on an entry", -1, [](DisplayMenus& self) { return self.PointOnEntry(AspectClass::Ratio16x9, 0); },
         withEntry, 0},
        {"right-click below the entries", 1,
         [](DisplayMenus& self) { return self.PointOnEntry(AspectClass::Ratio16x9, 1, 3); }, withoutEntry, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickEntry(Form(), AspectClass::Ratio16x9, c.select);
        shown.clear();
        ContextMenu(AspectClass::Ratio16x9, c.at(*this));
        EXPECT_EQ(shown, c.items);
        EXPECT_EQ(ListBoxSelection(Form().ListBoxOf(AspectClass::Ratio16x9)), c.selectedAfter);
        // The list box and the model behind it each keep a selection. The menu commands would act
        // on the wrong entry if the two differed, so both are checked.
        EXPECT_EQ(Form().Lists().ListOf(AspectClass::Ratio16x9).ItemIndex(), c.selectedAfter);
    }
}

TEST_F(DisplayMenus, ContextMenuRemovesAndOpensTheAddDialogOfItsList) {
    // "Remove" is the remove button's work.
    choice = kRemoveEntryCommand;
    // Entry 1 is 1920x1080 60Hz. The right-click selects it first, which is why no selection is
    // made beforehand.
    ContextMenu(AspectClass::Ratio16x9, PointOnEntry(AspectClass::Ratio16x9, 1));
    EXPECT_EQ(ListBoxTexts(Form().ListBoxOf(AspectClass::Ratio16x9)), (std::vector<std::string>{"1366x768 60Hz"}));
    EXPECT_EQ(Form().Lists().ListOf(AspectClass::Ratio16x9).Entries(), (std::vector<std::string>{"1366x768 60Hz"}));
    EXPECT_EQ(ListBoxSelection(Form().ListBoxOf(AspectClass::Ratio16x9)), -1);
    // Disabled without an entry: chosen anyway, it does nothing.
    ContextMenu(AspectClass::Ratio16x9, -1);
    // The chooser returns the command although the item is disabled, which a real menu would not
    // do, so the command has to check for an entry by itself.
    EXPECT_EQ(ListBoxTexts(Form().ListBoxOf(AspectClass::Ratio16x9)), (std::vector<std::string>{"1366x768 60Hz"}));
    EXPECT_TRUE(shownDialogs.empty());

    // "Add resolution..." opens the add dialog of the list's class, with or without an entry.
    choice = kAddEntryCommand;
    // Unlike the modal dialogs of this window, the add dialog is still open when the call returns;
    // it holds off the main window by disabling it, so the test can look at it from here.
    ContextMenu(AspectClass::Other, -1);
    HWND dialog = program->form1->AddDialog().Handle();
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(TextOf(dialog), "Aspect Ratio X:X");
    EXPECT_FALSE(IsWindowEnabled(Form().Handle()));
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(Form().Handle()));
}

// Every way out of the question, and the countdown running out: only Keep
// keeps the mode; everything else returns to the former one.
TEST_F(DisplayMenus, TryAsksAndGoesBackUnlessKept) {
    struct Case {
        const char* name;
        // Plain functions without captures: each gives one answer to the dialog it is handed, and
        // the loop below wraps it with the checks common to all.
        void (*answer)(HWND dialog);
        bool kept;
    };
    const Case cases[] = {
        {"Keep", [](HWND d) { Click(GetDlgItem(d, keepdialog::KeepButton)); }, true},
        {"Go back", [](HWND d) { Click(GetDlgItem(d, keepdialog::GoBackButton)); }, false},
        {"Esc", [](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); }, false},
        {"closed", [](HWND d) { SendMessageA(d, WM_CLOSE, 0, 0); }, false},
        {"time runs out",
         [](HWND d) {
             // The ticks are sent by hand, so the whole countdown runs out at once without the
             // test waiting for a clock.
             for (int i = 0; i < kKeepSeconds; ++i) SendMessageA(d, WM_TIMER, kCountdownTimer, 0);
         },
         false},
    };
    PickEntry(Form(), AspectClass::Other, 0);  // 1000x600 60Hz, offered as 1000x600 59Hz
    for (const Case& c : cases) {
        // Each round starts from the same screen, 1280x1024 at 60 Hz. After "Keep" the tried mode
        // would otherwise be the former mode of the next round.
        display.output = StandInOutput{};
        DisplayMode screenWhileAsked{};
        std::string countdown;
        onDialog = [&](HWND dialog) {
            // Read before the answer: the tried mode has to be on the screen while the question
            // stands, which cannot be told once the dialog is gone.
            screenWhileAsked = display.output.screen;
            countdown = TextOf(GetDlgItem(dialog, keepdialog::Countdown));
            c.answer(dialog);
        };
        choice = kTryEntryCommand;
        ContextMenu(AspectClass::Other, -1);
        // No point is given, so the command works on the entry picked before the loop. The
        // selection has to survive each trial for the next round to work.
        EXPECT_EQ(screenWhileAsked, (DisplayMode{1000, 600, 59})) << c.name;
        EXPECT_EQ(countdown, "Going back to 1280x1024 60Hz in 15 seconds.") << c.name;
        const DisplayMode expected = c.kept ? DisplayMode{1000, 600, 59} : DisplayMode{1280, 1024, 60};
        EXPECT_EQ(display.output.screen, expected) << c.name;
        // The stored mode is checked beside the visible one: keeping has to write the tried mode,
        // and going back must not leave it to return at the next start.
        EXPECT_EQ(display.output.stored, expected) << c.name;
        EXPECT_TRUE(IsWindowEnabled(Form().Handle())) << c.name;
    }
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(DisplayMenus, CountdownCountsEachSecond) {
    // Built directly with two seconds instead of through the menu, so there is no modal loop and
    // the test sends each tick itself. The arguments are the mode tried, the former mode and the
    // seconds.
    TKeepDialog dialog(GetModuleHandleA(nullptr), Form().Handle(), {{1000, 600, 59}, {1280, 1024, 60}, 2});
    HWND countdown = dialog.Control(keepdialog::Countdown);
    EXPECT_EQ(TextOf(countdown), "Going back to 1280x1024 60Hz in 2 seconds.");
    SendMessageA(dialog.Handle(), WM_TIMER, kCountdownTimer, 0);
    // One second left takes the singular.
    EXPECT_EQ(TextOf(countdown), "Going back to 1280x1024 60Hz in 1 second.");
    EXPECT_EQ(dialog.Answer(), KeepAnswer::Pending);
    // The count goes from 2 to 1 to 0, and reaching 0 is what decides; the answer was still
    // pending at 1.
    SendMessageA(dialog.Handle(), WM_TIMER, kCountdownTimer, 0);
    EXPECT_EQ(dialog.Answer(), KeepAnswer::GoBack);
    Click(dialog.Control(keepdialog::KeepButton));  // too late: decided
    EXPECT_EQ(dialog.Answer(), KeepAnswer::GoBack);
}

TEST_F(DisplayMenus, TryOfAModeNotOfferedChangesNothing) {
    // Without 1000x600 at any rate there is nothing near enough to try, so the refusal comes
    // before the screen is touched and before any question is asked.
    display.offered = {{1280, 1024, 60}};
    PickEntry(Form(), AspectClass::Other, 0);
    choice = kTryEntryCommand;
    ContextMenu(AspectClass::Other, -1);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text,
              "1000x600 60Hz is not offered by the display driver now. Save the lists, then choose \"Restart display "
              "driver\" in the window menu (Alt+Space) and try again.");
    EXPECT_EQ(boxes.calls[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_TRUE(shownDialogs.empty());
    EXPECT_EQ(display.output.screen, (DisplayMode{1280, 1024, 60}));
}

void SelectRow(HWND list, int row) {
    LVITEMA item{};
    // The mask limits the change to these two bits. The list notifies its parent during the call,
    // so the text that follows the selection can be read straight after it.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

TEST_F(DisplayMenus, OfferedDialogShowsTheMonitorAndEachEntrysStateAndVerdict) {
    display.offered = {{1280, 1024, 60}, {1920, 1080, 59}};
    display.monitors = {Panel24()};
    StoreModes(registry, "0001", 1, {"1000x600 60Hz", "1920x1080 60Hz", "1366x768 60Hz", "1920x1080 144Hz"});
    // Everything is copied into locals while the dialog is open, because its windows no longer
    // exist when the command returns.
    std::string className, title, monitorLabel, monitorLines, offeredLabel, storedLabel;
    std::vector<std::string> offered, details;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> clipped;  // cells narrower than their text
    std::string tip;
    // Stays inside the modal dialog from first reading to closing; the expectations follow
    // outside, where a failed ASSERT can end the test.
    onDialog = [&](HWND dialog) {
        className = ClassOf(dialog);
        title = TextOf(dialog);
        monitorLabel = TextOf(GetDlgItem(dialog, offereddialog::MonitorLabel));
        monitorLines = TextOf(GetDlgItem(dialog, offereddialog::MonitorLines));
        offeredLabel = TextOf(GetDlgItem(dialog, offereddialog::OfferedLabel));
        storedLabel = TextOf(GetDlgItem(dialog, offereddialog::StoredLabel));
        offered = ListBoxTexts(GetDlgItem(dialog, offereddialog::OfferedList));
        HWND list = GetDlgItem(dialog, offereddialog::StoredList);
        rows = ListViewRows(list);
        // Every text is whole: each column as wide as its widest text, the list as wide as its columns.
        int columnsWidth = 0;
        for (int column = 0; column < 3; ++column) {
            const int width = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
            columnsWidth += width;
            for (const auto& row : rows) {
                // Measured with the list's own font, so the check holds whatever font the system
                // gives it.
                const int needed = static_cast<int>(
                    SendMessageA(list, LVM_GETSTRINGWIDTHA, 0,
                                 reinterpret_cast<LPARAM>(row[static_cast<std::size_t>(column)].c_str())));
                if (needed > width) clipped.push_back(row[static_cast<std::size_t>(column)]);
            }
        }
        RECT client{};
        GetClientRect(list, &client);
        if (client.right < columnsWidth) clipped.push_back("the list is narrower than its columns");
        // The line below the list follows the selection.
        for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
            SelectRow(list, row);
            details.push_back(TextOf(GetDlgItem(dialog, offereddialog::Details)));
        }
        // The tooltip of a row holds the same line.
        char text[512] = {};
        // Sent as the list would send it when the mouse rests on a row. The dialog writes its
        // answer into the buffer given here, within the size stated, so no real mouse movement is
        // needed.
        NMLVGETINFOTIPA info{};
        info.hdr = {list, static_cast<UINT_PTR>(offereddialog::StoredList), LVN_GETINFOTIPA};
        info.pszText = text;
        info.cchTextMax = sizeof text;
        // Row 3 is 1000x600 60Hz, the last in the list; its text is compared with the one built
        // from the same row below.
        info.iItem = 3;
        SendMessageA(dialog, WM_NOTIFY, offereddialog::StoredList, reinterpret_cast<LPARAM>(&info));
        tip = text;
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);  // Esc closes it
    };
    SysCommand(kSysOfferedModes);
    ASSERT_EQ(shownDialogs.size(), 1u);
    EXPECT_EQ(className, "#32770");  // a system dialog, as screen readers know it
    EXPECT_EQ(title, "Resolutions offered now - Example Graphics 9100 Series (\\\\.\\DISPLAY1)");
    EXPECT_EQ(monitorLabel, "Monitor");
    EXPECT_EQ(monitorLines,
              "\\\\.\\DISPLAY1: DELL 2408WFP (DELA02B), native 1920x1200 59.95Hz, 56-76 Hz, 30-83 kHz, up to 170 MHz");
    EXPECT_EQ(offeredLabel, "Offered now");
    EXPECT_EQ(storedLabel, "Stored resolutions");
    EXPECT_EQ(offered, (std::vector<std::string>{"1280x1024 60Hz", "1920x1080 59Hz"}));
    const std::string beyond =
        "144 Hz is above the monitor's 76 Hz; pixel clock 333.216 MHz is above its 170 MHz; "
        "horizontal rate 166.61 kHz is above its 83 kHz";
    // The entries come list by list, 16:9 first and the other ratios last. 1920x1080 60Hz counts
    // as offered although the driver names it 59 Hz. Its horizontal rate follows from its clock:
    // 138.5 MHz over 2080 pixels per line is 66.59 kHz.
    const std::vector<std::vector<std::string>> expected{
        {"1366x768 60Hz", "not offered yet: restart the driver",
         "within the monitor's limits with CVT: pixel clock 84.75 MHz, horizontal rate 47.72 kHz"},
        {"1920x1080 144Hz", "not offered yet: restart the driver", beyond},
        {"1920x1080 60Hz", "offered",
         "within the monitor's limits only with reduced blanking (CVT-RB): pixel clock 138.5 MHz, horizontal rate "
         "66.59 kHz"},
        {"1000x600 60Hz", "not offered yet: restart the driver",
         "within the monitor's limits with CVT: pixel clock 47.5 MHz, horizontal rate 37.34 kHz"},
    };
    EXPECT_EQ(rows, expected);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(clipped.empty()) << clipped.front();
    ASSERT_EQ(details.size(), 4u);
    EXPECT_EQ(details[1], "1920x1080 144Hz: not offered yet: restart the driver: " + beyond);
    EXPECT_EQ(details[2], "1920x1080 60Hz: offered: " + expected[2][2]);
    EXPECT_EQ(tip, "1000x600 60Hz: not offered yet: restart the driver: " + expected[3][2]);
    EXPECT_FALSE(IsWindow(shownDialogs[0]));
    EXPECT_TRUE(IsWindowEnabled(Form().Handle()));
    EXPECT_TRUE(boxes.calls.empty());
}

// The restart is held up until a second thread has looked at the window. That works only if the
// restart runs away from the window thread, which has to go on handling messages meanwhile.
TEST_F(DisplayMenus, RestartThatHangsLeavesTheWindowAnsweringAndPainting) {
    ShowWindow(Form().Handle(), SW_SHOW);
    PumpMessages();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Written on the thread of the restart and read here, hence atomic.
    std::atomic<DWORD> restartThread{0};
    display.duringRestart = [&] {
        restartThread = GetCurrentThreadId();
        released.wait();  // until the probe has seen the window
    };
    WaitProbe probe;
    // The callback releases the restart once the probe is finished, which ends the wait in
    // duringRestart and lets the command below return.
    std::thread prober = ProbeWhileWaiting(Form().Handle(), probe, [&] { release.set_value(); });
    SysCommand(kSysRestartDriver);
    // Joined before the first look at `probe`, since the other thread fills it.
    prober.join();
    EXPECT_TRUE(probe.progressShown);
    EXPECT_EQ(probe.progressText, kRestartingText);
    EXPECT_TRUE(probe.answered);
    EXPECT_TRUE(probe.painted);
    EXPECT_NE(restartThread.load(), GetCurrentThreadId()) << "the restart ran on the window thread";
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text,
              "The display driver of adapter 0001 (Example Graphics 9100 Series) was restarted.\n\n"
              "It offers 2 of the 3 stored resolutions now. Not offered:\n1366x768 60Hz");
    // A null title matches any, so this finds a top-level window of that class whatever its text.
    EXPECT_EQ(FindWindowA(kProgressWindowClass, nullptr), nullptr) << "the progress window stayed";
    EXPECT_TRUE(IsWindowEnabled(Form().Handle()));
}

TEST_F(DisplayMenus, ErrorOfARestartOffTheWindowThreadReachesTheErrorBox) {
    // Thrown on the thread of the restart. An exception that left that thread would end the
    // process, so it has to be carried over to the window thread and shown there.
    display.duringRestart = [] { throw Error("The class installer of adapter 0001 failed"); };
    SysCommand(kSysRestartDriver);
    ASSERT_EQ(boxes.calls.size(), 1u);
    // The error's text has no full stop; the box adds it.
    EXPECT_EQ(boxes.calls[0].text, "The class installer of adapter 0001 failed.");
    EXPECT_EQ(boxes.calls[0].caption, ApplicationTitle());
    EXPECT_TRUE(IsWindowEnabled(Form().Handle()));
}

TEST_F(DisplayMenus, OfferedDialogWithoutMonitorsOrEntries) {
    StoreModes(registry, "0001", 1, {});
    std::string monitorLines;
    // Starts at a value no list can report, so a callback that never ran cannot pass for an empty
    // list.
    int rows = -1;
    onDialog = [&](HWND dialog) {
        monitorLines = TextOf(GetDlgItem(dialog, offereddialog::MonitorLines));
        rows = static_cast<int>(SendMessageA(GetDlgItem(dialog, offereddialog::StoredList), LVM_GETITEMCOUNT, 0, 0));
        Click(GetDlgItem(dialog, offereddialog::CloseButton));
    };
    SysCommand(kSysOfferedModes);
    ASSERT_EQ(shownDialogs.size(), 1u);
    EXPECT_EQ(monitorLines, "No monitor is known on the adapter's outputs.");
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(IsWindow(shownDialogs[0]));
}

// A key as the dialog's own message loop hands it on (IsDialogMessage first).
void DialogKey(HWND dialog, HWND target, WPARAM key) {
    // The last two numbers of interest are the key data: a repeat count of 1 for the press, and
    // for the release also the top two bits, meaning that the key was down and is now going up.
    MSG message{target, WM_KEYDOWN, key, 1, 0, {}};
    // IsDialogMessage turns Enter, Escape and the like into dialog commands and returns true for
    // what it has handled. Dispatching such a message as well would deliver the key twice.
    if (!IsDialogMessageA(dialog, &message)) DispatchMessageA(&message);
    MSG up{target, WM_KEYUP, key, 0xC0000001, 0, {}};
    if (!IsDialogMessageA(dialog, &up)) DispatchMessageA(&up);
}

// What the dialog of the resolutions for this monitor showed when it opened.
struct ProposalsSeen {
    std::string className, title, monitorLines, label, details, addText;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> checked;
    // Not -1, which the list reports for no selection, so an unfilled record cannot be mistaken
    // for one. The two flags below likewise start at the opposite of what a fresh dialog is
    // expected to show.
    int selected = -2;
    bool addEnabled = true;
    bool listHasFocus = false;
    std::vector<std::string> clipped;  // cells narrower than their text
};

// Has to run while the dialog is open. It changes nothing in it, so a test can call it again after
// pressing keys.
ProposalsSeen SeeProposals(HWND dialog) {
    ProposalsSeen seen;
    seen.className = ClassOf(dialog);
    seen.title = TextOf(dialog);
    seen.monitorLines = TextOf(GetDlgItem(dialog, monitordialog::MonitorLines));
    seen.label = TextOf(GetDlgItem(dialog, monitordialog::ProposalLabel));
    seen.details = TextOf(GetDlgItem(dialog, monitordialog::Details));
    HWND add = GetDlgItem(dialog, monitordialog::AddButton);
    seen.addText = TextOf(add);
    seen.addEnabled = IsWindowEnabled(add) != FALSE;
    HWND list = GetDlgItem(dialog, monitordialog::ProposalList);
    seen.listHasFocus = GetFocus() == list;
    HWND header = ListView_GetHeader(list);
    // The columns are counted from the header, as the monitor column is there only with several
    // monitors.
    for (int column = 0; column < Header_GetItemCount(header); ++column) {
        char text[64] = {};
        HDITEMA item{};
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
        seen.headers.push_back(text);
    }
    seen.rows = ListViewRows(list);
    int columnsWidth = 0;
    for (std::size_t column = 0; column < seen.headers.size(); ++column) {
        const int width = ListView_GetColumnWidth(list, static_cast<int>(column));
        columnsWidth += width;
        for (const auto& row : seen.rows) {
            if (ListView_GetStringWidth(list, row[column].c_str()) > width) seen.clipped.push_back(row[column]);
        }
    }
    RECT client{};
    GetClientRect(list, &client);
    if (client.right < columnsWidth) seen.clipped.push_back("the list is narrower than its columns");
    for (int row = 0; row < static_cast<int>(seen.rows.size()); ++row)
        seen.checked.push_back(ListView_GetCheckState(list, row) != 0);
    // Starting from -1 includes the first row in the search; the result is -1 if no row is
    // selected.
    seen.selected = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    return seen;
}

// The rows the model proposes for the monitors against the window's lists.
std::vector<ProposalRow> ModelRows(TForm1& form, const std::vector<MonitorDevice>& devices) {
    MonitorModesData data;
    data.monitors = ReadKnownMonitors(devices);
    data.lists = form.Lists();
    return ProposalRows(data);
}

TEST_F(DisplayMenus, MonitorModesDialogListsTheProposalsAndAddsTheCheckedOnesUnsaved) {
    display.monitors = {Panel24()};
    const std::vector<ProposalRow> model = ModelRows(Form(), display.monitors);
    // The test checks the first and the third row, so fewer rows would make the indexes below
    // invalid.
    ASSERT_GE(model.size(), 3u);
    ProposalsSeen opened, afterKeys;
    bool stayedOpen = false;
    onDialog = [&](HWND dialog) {
        opened = SeeProposals(dialog);
        HWND list = GetDlgItem(dialog, monitordialog::ProposalList);
        DialogKey(dialog, list, VK_RETURN);  // nothing checked: Enter adds nothing, the dialog stays
        stayedOpen = IsWindowVisible(dialog) != FALSE;
        // Space checks the focused row: the first, then the third.
        DialogKey(dialog, list, VK_SPACE);
        // The focus starts on row 0, so two steps down reach row 2 and leave row 1 unchecked. That
        // tells adding the checked rows from adding the first ones.
        DialogKey(dialog, list, VK_DOWN);
        DialogKey(dialog, list, VK_DOWN);
        DialogKey(dialog, list, VK_SPACE);
        afterKeys = SeeProposals(dialog);
        DialogKey(dialog, list, VK_RETURN);  // Enter adds the checked rows
    };
    SysCommand(kSysMonitorModes);
    ASSERT_EQ(shownDialogs.size(), 1u);
    EXPECT_EQ(opened.className, "#32770");
    EXPECT_EQ(opened.title, "Resolutions for this monitor - Example Graphics 9100 Series");
    EXPECT_EQ(opened.monitorLines, "\\\\.\\DISPLAY1: " + MonitorLine(ReadKnownMonitor(Panel24())));
    EXPECT_EQ(opened.label, "Resolutions it will show that no list holds");
    EXPECT_EQ(opened.headers, (std::vector<std::string>{"Resolution", "List", "Why"}));
    std::vector<std::vector<std::string>> expected;
    for (const ProposalRow& row : model)
        expected.push_back({row.mode, std::string(InfoOf(row.list).columnLabel), row.why});
    EXPECT_EQ(opened.rows, expected);
    EXPECT_TRUE(opened.clipped.empty()) << opened.clipped.front();
    EXPECT_EQ(opened.checked, std::vector<bool>(model.size(), false));
    EXPECT_EQ(opened.selected, 0);
    EXPECT_TRUE(opened.listHasFocus);
    EXPECT_EQ(opened.addText, "Add checked");
    EXPECT_FALSE(opened.addEnabled);
    // The line below the list describes the selected row, which is the first one at opening.
    EXPECT_EQ(opened.details, model[0].mode + " into " + std::string(InfoOf(model[0].list).columnLabel) + ", " +
                                  model[0].from + ": " + model[0].why);
    EXPECT_TRUE(stayedOpen);
    std::vector<bool> checked(model.size(), false);
    checked[0] = checked[2] = true;
    EXPECT_EQ(afterKeys.checked, checked);
    EXPECT_TRUE(afterKeys.addEnabled);
    EXPECT_EQ(afterKeys.selected, 2);

    // The two in their lists, unsaved; Save stores them beside the old ones.
    EXPECT_FALSE(IsWindow(shownDialogs[0]));
    EXPECT_TRUE(IsWindowEnabled(Form().Handle()));
    // Each mode has to be in the list its row named, not just in some list.
    for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
        const auto shown = ListBoxTexts(Form().ListBoxOf(model[i].list));
        EXPECT_NE(std::find(shown.begin(), shown.end(), model[i].mode), shown.end()) << model[i].mode;
    }
    // Still the three modes from the start: adding changes the window's lists, and the registry
    // waits for the click on Button1 below.
    EXPECT_EQ(StoredModes(registry, "0001", 1),
              (std::vector<std::string>{"1000x600 60Hz", "1920x1080 60Hz", "1366x768 60Hz"}));
    Click(Form().ControlNamed("Button1"));
    std::vector<std::string> stored = StoredModes(registry, "0001", 1);
    // Sorted on both sides, because the order in which modes are stored is not what this test is
    // about.
    std::sort(stored.begin(), stored.end());
    std::vector<std::string> wanted{"1000x600 60Hz", "1366x768 60Hz", "1920x1080 60Hz", model[0].mode, model[2].mode};
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(stored, wanted);
}

TEST_F(DisplayMenus, MonitorModesDialogCancelledAddsNothing) {
    display.monitors = {Panel24()};
    const std::pair<const char*, void (*)(HWND)> ways[] = {
        {"Esc", [](HWND d) { DialogKey(d, GetDlgItem(d, monitordialog::ProposalList), VK_ESCAPE); }},
        {"Cancel", [](HWND d) { Click(GetDlgItem(d, monitordialog::CancelButton)); }},
        {"closed", [](HWND d) { SendMessageA(d, WM_CLOSE, 0, 0); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        onDialog = [&](HWND dialog) {
            HWND list = GetDlgItem(dialog, monitordialog::ProposalList);
            // A row has to be checked first; with none checked, closing would add nothing in any
            // case and the test would prove little.
            DialogKey(dialog, list, VK_SPACE);  // checked, then not added
            close(dialog);
        };
        // Cleared so that the count and the index 0 below refer to this round's dialog.
        shownDialogs.clear();
        SysCommand(kSysMonitorModes);
        ASSERT_EQ(shownDialogs.size(), 1u);
        EXPECT_FALSE(IsWindow(shownDialogs[0]));
        for (AspectClass aspect : kAspectClasses) {
            EXPECT_EQ(ListBoxTexts(Form().ListBoxOf(aspect)), Form().Lists().ListOf(aspect).Entries());
        }
        // A copy, so flattening it to read the modes in one sequence leaves the window's own lists
        // alone for the next round.
        AspectLists now = Form().Lists();
        now.Flatten();
        EXPECT_EQ(now.Saved().Entries(),
                  (std::vector<std::string>{"1366x768 60Hz", "1920x1080 60Hz", "1000x600 60Hz"}));
    }
}

// From a list's context menu, the focus is on the first proposal of that
// list; with several monitors a column names each row's monitor.
TEST_F(DisplayMenus, MonitorModesFromAListsContextMenuWithSeveralMonitors) {
    // The third monitor has no EDID: it appears among the monitor lines but has no proposals,
    // which the set of names below shows.
    display.monitors = {Panel24(), EdidMonitor("hp-lp2275w-dp", 2), NoEdidMonitor("Example Projector", 3)};
    const std::vector<ProposalRow> model = ModelRows(Form(), display.monitors);
    ProposalsSeen seen;
    onDialog = [&](HWND dialog) {
        seen = SeeProposals(dialog);
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    choice = kMonitorModesCommand;
    ContextMenu(AspectClass::Ratio4x3, -1);
    ASSERT_EQ(shownDialogs.size(), 1u);
    EXPECT_EQ(seen.headers, (std::vector<std::string>{"Resolution", "List", "Monitor", "Why"}));
    ASSERT_EQ(seen.rows.size(), model.size());
    std::set<std::string> monitors;
    // Cell 2 is the monitor column, which pushes "Why" to the fourth place. A set, since many rows
    // share a monitor.
    for (const auto& row : seen.rows) monitors.insert(row[2]);
    EXPECT_EQ(monitors, (std::set<std::string>{"DELL 2408WFP", "HP LP2275w"}));  // none for the one without EDID
    const auto first4x3 = std::find_if(model.begin(), model.end(),
                                       [](const ProposalRow& row) { return row.list == AspectClass::Ratio4x3; });
    ASSERT_NE(first4x3, model.end());
    // Otherwise the expected selection would also be the default one, and the test could not tell
    // whether the list clicked had any influence.
    ASSERT_NE(first4x3, model.begin());  // not simply the first row
    EXPECT_EQ(seen.selected, static_cast<int>(first4x3 - model.begin()));
    EXPECT_EQ(seen.monitorLines.find("\\\\.\\DISPLAY3: Example Projector, no EDID") != std::string::npos, true);
}

TEST_F(DisplayMenus, MonitorModesDialogWithNothingToPropose) {
    struct Case {
        const char* name;
        std::vector<MonitorDevice> monitors;
        const char* details;
    };
    const Case cases[] = {
        {"no monitor", {}, "No monitor with a usable EDID is known on the adapter's outputs: nothing can be proposed."},
        {"no EDID",
         {NoEdidMonitor("Example Projector", 1)},
         "No monitor with a usable EDID is known on the adapter's outputs: nothing can be proposed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display.monitors = c.monitors;
        ProposalsSeen seen;
        HWND focus = nullptr, cancel = nullptr;
        bool closedByEnter = false;
        onDialog = [&](HWND dialog) {
            seen = SeeProposals(dialog);
            // With no row to check, the focus is expected on the cancel button, so Enter is sent
            // to whatever has the focus, as a keyboard would do.
            focus = GetFocus();
            cancel = GetDlgItem(dialog, monitordialog::CancelButton);
            DialogKey(dialog, focus, VK_RETURN);  // Enter closes it
            closedByEnter = !IsWindowVisible(dialog);
            // Posted and not sent, so it waits in the queue: if Enter closed nothing, the dialog's
            // loop picks it up and ends, and closedByEnter has already recorded the failure.
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);  // so that a failure does not hang the test
        };
        shownDialogs.clear();
        SysCommand(kSysMonitorModes);
        ASSERT_EQ(shownDialogs.size(), 1u);
        EXPECT_TRUE(seen.rows.empty());
        EXPECT_EQ(seen.details, c.details);
        EXPECT_EQ(focus, cancel);
        EXPECT_TRUE(closedByEnter);
        EXPECT_FALSE(seen.addEnabled);
        EXPECT_FALSE(IsWindow(shownDialogs[0]));
    }
}

// Wine's own SetupAPI behind the window: an adapter key that no present
// display device has is refused with the reason, and nothing changes.
TEST(DisplayMenusLive, RestartOfAKeyWithoutADeviceSaysWhyAndChangesNothing) {
    MemoryRegistry registry;
    // Wine's one display device has the key 0000; the window selects the last adapter, 0001.
    AddAdapter(registry, "0000", "Example Graphics 7800 Series");
    AddAdapter(registry, "0001", "Example Graphics 9100 Series");
    StoreModes(registry, "0001", 1, {"1000x600 60Hz"});
    MessageBoxRecorder boxes;
    auto previous = SetDisplaySystem(nullptr);  // the live one, made at first use
    {
        // The inner block ends the program before the display system is exchanged below and while
        // the registry it was given still exists.
        auto program = StartProgram(GetModuleHandleA(nullptr), registry);
        SendMessageA(program->form1->Handle(), WM_SYSCOMMAND, kSysRestartDriver, 0);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text,
                  "No present display device has the driver key {4D36E968-E325-11CE-BFC1-08002BE10318}\\0001 of "
                  "adapter 0001 (Example Graphics 9100 Series). Nothing was changed.");
        EXPECT_EQ(boxes.calls[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
        // The refused restart has to leave the stored modes alone as well.
        EXPECT_EQ(StoredModes(registry, "0001", 1), (std::vector<std::string>{"1000x600 60Hz"}));
    }
    SetDisplaySystem(std::move(previous));
    PumpMessages();
    // A quit message left in the thread's queue would end the message loop of a later test in the
    // same process.
    TakeQuitMessage();
}

}  // namespace
}  // namespace quorvane::test
