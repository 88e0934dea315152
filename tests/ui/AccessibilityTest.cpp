// What a screen reader gets from the windows, asked through oleacc as a
// reader asks: a name for every control a user acts on or reads, the
// question of the keep dialog and its countdown as they change; and the
// windows in the user's colours when high contrast is on, following a change
// without a restart.
//
// What Wine does not answer: it names an edit by the label created just
// before it, as Windows does, but not a list (no name at all) or a
// drop-down list (its selected entry as the name); for those the tests check
// the label that Windows takes, the static control created just before them. Wine
// gives every control but an edit the role of a plain client area, so roles
// are checked for the edits only. Wine cannot turn high contrast on
// (SPI_SETHIGHCONTRAST fails), so the tests turn it on through the
// program's own question. (They leave the system colours alone: Wine keeps
// colours set by SetSysColors for the rest of the session, over the
// prefix's own, and the screenshot runs that follow would show them.)
#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>

#include "UiTestSupport.h"
#include "ui/DisplayLayouts.h"
#include "ui/HighContrast.h"
#include "ui/KeepDialog.h"
#include "ui/Layout.h"

namespace quorvane::test {
namespace {

// IAccessible as the platform documents it (mingw's IID_IAccessible is not
// the one Wine's oleacc answers to).
constexpr GUID kAccessibleInterface = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

struct AccessibleAnswer {
    bool found = false;  // the object was given
    bool named = false;  // accName gave a name
    std::string name;
    LONG role = 0;
};

AccessibleAnswer AskAccessible(HWND window) {
    AccessibleAnswer answer;
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), kAccessibleInterface,
                                          reinterpret_cast<void**>(&object))) ||
        object == nullptr) {
        return answer;
    }
    answer.found = true;
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    if (object->get_accName(self, &name) == S_OK && name != nullptr) {
        answer.named = true;
        const int length = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
        answer.name.resize(static_cast<std::size_t>(length > 0 ? length - 1 : 0));
        WideCharToMultiByte(CP_ACP, 0, name, -1, answer.name.data(), length, nullptr, nullptr);
    }
    if (name != nullptr) SysFreeString(name);
    VARIANT role{};
    if (object->get_accRole(self, &role) == S_OK && role.vt == VT_I4) answer.role = role.lVal;
    object->Release();
    return answer;
}

// The name Windows gives a control that has no text of its own: the text of
// the static control created just before it.
std::string LabelBefore(HWND control) {
    HWND previous = GetWindow(control, GW_HWNDPREV);
    if (previous == nullptr || ClassOf(previous) != "Static") return "(no label)";
    return TextOf(previous);
}

enum class NamedBy {
    OwnText,      // its window text (drawn or not); Wine answers
    LabelBefore,  // the label created just before it; Wine answers for edits
    LabelOnly,    // the same, for a list or drop-down list; Wine does not answer
};

struct NameRow {
    const char* control;
    const char* name;
    NamedBy by;
};

class Accessibility : public ProgramFixture {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        AddAdapter(registry, "0000", "Example Graphics 7800 Series");
        Start();
    }
    void TearDown() override {
        SetHighContrastQuery(nullptr);
        ProgramFixture::TearDown();
        CoUninitialize();
    }
    void ExpectNames(const Form& form, std::span<const NameRow> rows) {
        for (const NameRow& row : rows) {
            SCOPED_TRACE(row.control);
            HWND control = form.ControlNamed(row.control);
            ASSERT_NE(control, nullptr);
            const AccessibleAnswer answer = AskAccessible(control);
            ASSERT_TRUE(answer.found);
            if (row.by != NamedBy::OwnText) {
                EXPECT_EQ(LabelBefore(control), row.name);
            }
            if (row.by == NamedBy::LabelOnly) continue;  // Wine's answer is not the label's
            EXPECT_TRUE(answer.named);
            EXPECT_EQ(answer.name, row.name);
        }
    }
};

TEST_F(Accessibility, EveryControlOfTheMainWindowHasAName) {
    const NameRow rows[] = {
        {"Button1", "Save", NamedBy::OwnText},
        {"JvComboBoxDevices", "Device", NamedBy::LabelOnly},
        {"ListBox54", "5:4", NamedBy::LabelOnly},
        {"ListBox43", "4:3", NamedBy::LabelOnly},
        {"ListBox1610", "16:10", NamedBy::LabelOnly},
        {"ListBox169", "16:9", NamedBy::LabelOnly},
        {"ListBoxXX", "Other", NamedBy::LabelOnly},
        {"JvSpeedButton3", "Add a 5:4 resolution", NamedBy::OwnText},
        {"JvSpeedButton4", "Remove the selected 5:4 resolution", NamedBy::OwnText},
        {"JvSpeedButton1", "Add a 4:3 resolution", NamedBy::OwnText},
        {"JvSpeedButton2", "Remove the selected 4:3 resolution", NamedBy::OwnText},
        {"JvSpeedButton5", "Add a 16:10 resolution", NamedBy::OwnText},
        {"JvSpeedButton6", "Remove the selected 16:10 resolution", NamedBy::OwnText},
        {"JvSpeedButton7", "Add a 16:9 resolution", NamedBy::OwnText},
        {"JvSpeedButton8", "Remove the selected 16:9 resolution", NamedBy::OwnText},
        {"JvSpeedButton9", "Add an Other resolution", NamedBy::OwnText},
        {"JvSpeedButton10", "Remove the selected Other resolution", NamedBy::OwnText},
        {"Label4", "Sugested Custom Resolutions", NamedBy::OwnText},
        {"Label5", "Homesite and support", NamedBy::OwnText},
        {"Image3", "Donate", NamedBy::OwnText},
        {"Image4", "National web portal", NamedBy::OwnText},
        {"Label1", "Quorvane", NamedBy::OwnText},
        {"Label3", "Custom Resolutions", NamedBy::OwnText},
    };
    ExpectNames(*program->form1, rows);
}

TEST_F(Accessibility, TheAddDialogsFieldsAreNamedByTheirLabels) {
    const NameRow rows[] = {
        {"Edit1", "Width", NamedBy::LabelBefore},
        {"Edit2", "Height", NamedBy::LabelBefore},
        {"Edit3", "Freq. (Hz)", NamedBy::LabelBefore},
        {"Button1", "Ok", NamedBy::OwnText},
    };
    ExpectNames(program->form1->AddDialog(), rows);
    for (const char* edit : {"Edit1", "Edit2", "Edit3"}) {
        EXPECT_EQ(AskAccessible(program->form1->AddDialog().ControlNamed(edit)).role, ROLE_SYSTEM_TEXT) << edit;
    }
}

// A dialog of the system's class, whose countdown is the text of a control
// and is read anew at each second.
TEST_F(Accessibility, TheKeepDialogIsADialogWhoseCountdownIsReadAsItChanges) {
    TKeepDialog dialog(GetModuleHandleA(nullptr), program->form1->Handle(), {{1000, 600, 59}, {1280, 1024, 60}, 15});
    EXPECT_EQ(ClassOf(dialog.Handle()), "#32770");
    EXPECT_EQ(AskAccessible(dialog.Handle()).name, "Try resolution");
    EXPECT_EQ(AskAccessible(dialog.Control(keepdialog::Question)).name, "Keep this resolution?");
    HWND countdown = dialog.Control(keepdialog::Countdown);
    EXPECT_EQ(AskAccessible(countdown).name, "Going back to 1280x1024 60Hz in 15 seconds.");
    SendMessageA(dialog.Handle(), WM_TIMER, kCountdownTimer, 0);
    EXPECT_EQ(AskAccessible(countdown).name, "Going back to 1280x1024 60Hz in 14 seconds.");
    // Still the keyboard handling of the program's dialogs: Esc answers Go back.
    SendMessageA(dialog.Handle(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(dialog.Answer(), KeepAnswer::GoBack);
}

// The colours of the pixels a speed button draws (WM_PRINTCLIENT) on red.
std::set<COLORREF> ColoursOfButton(HWND button) {
    RECT client{};
    GetClientRect(button, &client);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &client, red);
    DeleteObject(red);
    SendMessageA(button, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    std::set<COLORREF> colours;
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) colours.insert(GetPixel(dc, x, y));
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return colours;
}

COLORREF HeadingColour(TForm1& form) {
    HDC dc = GetDC(form.Handle());
    SendMessageA(form.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(form.ControlNamed("Label3")));
    const COLORREF colour = GetTextColor(dc);
    ReleaseDC(form.Handle(), dc);
    return colour;
}

TEST_F(Accessibility, HighContrastDrawsTheHeadingAndThePlusAndMinusInSystemColours) {
    bool on = false;
    SetHighContrastQuery([&] { return on; });
    TForm1& form = *program->form1;
    const std::set<COLORREF> scheme{GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT)};
    for (const char* button : {"JvSpeedButton7", "JvSpeedButton8"}) {
        SCOPED_TRACE(button);
        on = true;
        EXPECT_EQ(ColoursOfButton(form.ControlNamed(button)), scheme);
        on = false;  // the pictures, in a green and a red of their own
        const std::set<COLORREF> drawn = ColoursOfButton(form.ControlNamed(button));
        EXPECT_EQ(drawn.count(RGB(255, 0, 0)), 0u);
        EXPECT_FALSE(std::includes(scheme.begin(), scheme.end(), drawn.begin(), drawn.end()));
    }
    on = true;
    EXPECT_EQ(HeadingColour(form), GetSysColor(COLOR_WINDOWTEXT));
    on = false;
    EXPECT_EQ(HeadingColour(form), RGB(128, 0, 0));
}

// A change of colours, settings or theme repaints the whole window.
TEST_F(Accessibility, TheWindowRepaintsWhenColoursSettingsOrTheThemeChange) {
    HWND form = program->form1->Handle();
    ShowWindow(form, SW_SHOW);
    for (UINT message : {WM_SYSCOLORCHANGE, WM_SETTINGCHANGE, WM_THEMECHANGED}) {
        SCOPED_TRACE(message);
        UpdateWindow(form);
        RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        for (const char* name : {"JvSpeedButton7", "Label3"}) {
            ASSERT_FALSE(GetUpdateRect(program->form1->ControlNamed(name), nullptr, FALSE)) << name;
        }
        SendMessageA(form, message, message == WM_SETTINGCHANGE ? SPI_SETHIGHCONTRAST : 0, 0);
        for (const char* name : {"JvSpeedButton7", "Label3"}) {
            EXPECT_TRUE(GetUpdateRect(program->form1->ControlNamed(name), nullptr, FALSE)) << name;
        }
    }
}

}  // namespace
}  // namespace quorvane::test
