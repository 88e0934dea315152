// Everything the lists offer, by keyboard alone: Insert opens the list's add
// dialog, Delete removes its selected entry, and when the add dialog closes
// the focus is back in the list it was opened for, whatever opened it.
#include <gtest/gtest.h>

#include <functional>

#include "UiTestSupport.h"
#include "ui/Layout.h"
#include "ui/Menus.h"

namespace quorvane::test {
namespace {

// Each test drives a running program through real window messages and focus, then reads the result
// back from the list boxes. The accessors look up their window through program at each call, so
// they can be used only after SetUp has run Start.
class Keyboard : public ProgramFixture {
protected:
    void SetUp() override {
        AddAdapter(registry, "0000", "Example Graphics 7800 Series");
        // Stored before Start so that the lists open filled: two entries under 16:9 (1366x768
        // counts as one), one under 5:4, one under Other, and none under 4:3 or 16:10.
        StoreModes(registry, "0000", 1, {"1920x1080 60Hz", "1366x768 60Hz", "1280x1024 60Hz", "1000x600 60Hz"});
        Start();
        ShowWindow(Main(), SW_SHOW);
        SetForegroundWindow(Main());
        PumpMessages();
    }
    void TearDown() override {
        // The chooser set by the context menu case would otherwise outlive its test and answer
        // menus in later ones.
        SetMenuChooser(nullptr);
        ProgramFixture::TearDown();
    }
    HWND Main() { return program->form1->Handle(); }
    HWND Dialog() { return program->form1->AddDialog().Handle(); }
    HWND List(AspectClass aspect) { return program->form1->ListBoxOf(aspect); }
    std::vector<std::string> Shown(AspectClass aspect) { return ListBoxTexts(List(aspect)); }
    // A failed ASSERT here leaves only this helper; the calling test records the failure and
    // carries on.
    void FocusList(AspectClass aspect) {
        SetFocus(List(aspect));
        ASSERT_EQ(GetFocus(), List(aspect));
    }
};

TEST_F(Keyboard, InsertInAListOpensTheAddDialogOfItsClass) {
    const std::pair<AspectClass, const char*> cases[] = {
        {AspectClass::Ratio5x4, "Aspect Ratio 5:4"},     {AspectClass::Ratio4x3, "Aspect Ratio 4:3"},
        {AspectClass::Ratio16x10, "Aspect Ratio 16:10"}, {AspectClass::Ratio16x9, "Aspect Ratio 16:9"},
        {AspectClass::Other, "Aspect Ratio X:X"},
    };
    for (const auto& [aspect, title] : cases) {
        SCOPED_TRACE(title);
        FocusList(aspect);
        PressKey(List(aspect), VK_INSERT);
        EXPECT_TRUE(IsWindowVisible(Dialog()));
        EXPECT_EQ(TextOf(Dialog()), title);
        EXPECT_FALSE(IsWindowEnabled(Main()));
        // Main is disabled while the dialog is open, and SetFocus fails on a child of a disabled
        // window, so each round has to close the dialog before the next FocusList.
        SendMessageA(Dialog(), WM_CLOSE, 0, 0);
        PumpMessages();
    }
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(Keyboard, DeleteInAListRemovesItsSelectedEntryOnly) {
    struct Case {
        AspectClass aspect;
        int select;  // -1: none
        std::vector<std::string> after;
    };
    // The rows share one program and build on each other. Index 1 of 16:9 is 1920x1080, so
    // 1366x768 stays; the second row then presses Delete with nothing selected and must find the
    // same list.
    const Case cases[] = {
        {AspectClass::Ratio16x9, 1, {"1366x768 60Hz"}},
        {AspectClass::Ratio16x9, -1, {"1366x768 60Hz"}},
        {AspectClass::Other, 0, {}},
        {AspectClass::Ratio5x4, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(IndexOf(c.aspect));
        FocusList(c.aspect);
        if (c.select >= 0) PickEntry(*program->form1, c.aspect, c.select);
        PressKey(List(c.aspect), VK_DELETE);
        EXPECT_EQ(Shown(c.aspect), c.after);
        // The box on screen and the list behind it are compared separately, so a deletion that
        // reaches just one of them fails.
        EXPECT_EQ(program->form1->Lists().ListOf(c.aspect).Entries(), c.after);
        EXPECT_EQ(ListBoxSelection(List(c.aspect)), -1);
    }
    EXPECT_EQ(StoredModes(registry, "0000", 1).size(), 4u);  // the registry waits for Save
}

// The focus starts on Save; after the dialog, it is in the list it added to.
TEST_F(Keyboard, FocusIsBackInTheListWhenTheAddDialogCloses) {
    struct Case {
        const char* name;
        AspectClass aspect;
        std::function<void(AspectClass aspect)> open;
        std::function<void(HWND dialog)> close;
    };
    const auto insertKey = [this](AspectClass aspect) {
        FocusList(aspect);
        PressKey(List(aspect), VK_INSERT);
    };
    const auto addButton = [this](AspectClass aspect) {
        // Indexed by IndexOf(aspect), so the names must stay in that order.
        const char* buttons[] = {"JvSpeedButton3", "JvSpeedButton1", "JvSpeedButton5", "JvSpeedButton7",
                                 "JvSpeedButton9"};
        Click(program->form1->ControlNamed(buttons[IndexOf(aspect)]));
    };
    const auto contextMenu = [this](AspectClass aspect) {
        // Answers the menu with the add command, so no one has to pick from it.
        SetMenuChooser([](HMENU, HWND, POINT) { return kAddEntryCommand; });
        // WM_CONTEXTMENU carries the list's handle in wParam; -1 in lParam is what Windows sends
        // when the menu is asked for by keyboard.
        SendMessageA(Main(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List(aspect)), -1);
    };
    const auto ok = [](HWND dialog) {
        TypeKeys(GetDlgItem(dialog, form2::Edit1), "1440");
        Click(GetDlgItem(dialog, form2::Button1));
    };
    const auto closeBox = [](HWND dialog) { SendMessageA(dialog, WM_CLOSE, 0, 0); };
    const Case cases[] = {
        {"Insert, Ok", AspectClass::Ratio16x9, insertKey, ok},
        {"Insert, closed", AspectClass::Ratio4x3, insertKey, closeBox},
        {"add button, Ok", AspectClass::Ratio16x10, addButton, ok},
        {"context menu, closed", AspectClass::Other, contextMenu, closeBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Insert rows move the focus to the list themselves before the dialog opens; the button
        // and context menu rows never call FocusList, so they show that closing puts it there.
        SetFocus(program->form1->ControlNamed("Button1"));
        c.open(c.aspect);
        PumpMessages();
        ASSERT_TRUE(IsWindowVisible(Dialog()));
        c.close(Dialog());
        PumpUntil([&] { return GetFocus() == List(c.aspect); });
        EXPECT_FALSE(IsWindowVisible(Dialog()));
        EXPECT_EQ(GetForegroundWindow(), Main());
        EXPECT_EQ(GetFocus(), List(c.aspect));
    }
    // Only 1440 was typed: 1440 * 9 / 16 gives the height 810, and the new entry lands between the
    // two stored ones. The closed dialogs add nothing here.
    EXPECT_EQ(Shown(AspectClass::Ratio16x9),
              (std::vector<std::string>{"1366x768 60Hz", "1440x810 60Hz", "1920x1080 60Hz"}));
}

}  // namespace
}  // namespace quorvane::test
