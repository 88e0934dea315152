#pragma once
// The window layouts as data: every control of the main window and of the
// add-resolution dialog with its position, size, text, font and settings, in
// pixels at 96 pixels per inch. The windows scale these figures to the
// monitor's DPI; at 96 DPI they are used as they stand.
#include <windows.h>

#include <array>
#include <span>
#include <string_view>

#include "QuorvaneVersion.h"

namespace quorvane {

struct FontSpec {
    std::string_view face;
    int height;  // character height in pixels (the LOGFONT height is its negative)
    int weight;
    bool underline;
    BYTE charset;
};

inline constexpr FontSpec kFormFont{"Segoe UI", 11, FW_NORMAL, false, EASTEUROPE_CHARSET};
inline constexpr FontSpec kTitleFont{"Segoe UI", 32, FW_BOLD, false, EASTEUROPE_CHARSET};
inline constexpr FontSpec kLinkFont{"Segoe UI", 11, FW_NORMAL, true, EASTEUROPE_CHARSET};
inline constexpr FontSpec kHomeLinkFont{"Segoe UI", 12, FW_NORMAL, true, ANSI_CHARSET};

enum class ControlKind {
    Label,        // STATIC text
    Picture,      // owner-drawn STATIC showing a bitmap
    Rule,         // owner-drawn STATIC: an etched line along its top edge
    DropDown,     // owner-drawn drop-down list (COMBOBOX)
    SpeedButton,  // flat picture button that never takes the focus
    List,         // LISTBOX, single selection, not sorted by the control
    PushButton,   // BUTTON
    Edit,         // one-line EDIT
    Progress,     // progress bar that moves without a known end (PBS_MARQUEE)
    Note,         // STATIC text that wraps within its width and never grows
};

enum class TextColor { WindowText, Maroon, HotLight };

struct ControlSpec {
    int id;
    std::string_view name;
    ControlKind kind;
    int left, top, width, height;
    std::string_view text;
    const FontSpec* font = &kFormFont;
    TextColor color = TextColor::WindowText;
    bool clickable = false;  // takes clicks (SS_NOTIFY) and shows the hand cursor
    DWORD extraStyle = 0;    // kind-specific style bits
};

// Style bit of a speed button: shows the minus picture instead of the plus.
inline constexpr DWORD kSpeedButtonMinus = 0x0001;

// Style bit of the main window's lists: their keys reach the window first
// (WM_VKEYTOITEM), where Insert and Delete add and remove.
inline constexpr DWORD kListKeys = LBS_WANTKEYBOARDINPUT;

// Main window: client 737 x 369 at 96 DPI.
inline constexpr int kForm1ClientWidth = 737;
inline constexpr int kForm1ClientHeight = 369;
inline constexpr std::string_view kForm1Title = "Quorvane v." QUORVANE_VERSION_TEXT;
inline constexpr int kComboItemHeight = 16;
inline constexpr int kListItemHeight = 13;
inline constexpr int kComboDropRows = 8;

namespace form1 {
enum Id : int {
    Button1 = 100,
    JvComboBoxDevices,
    ListBox54,
    ListBox43,
    ListBox1610,
    ListBox169,
    ListBoxXX,
    JvImage1,
    Label1,
    Label2,
    Label4,
    Label3,
    Bevel1,
    Label6,
    JvSpeedButton3,
    JvSpeedButton4,
    Label7,
    JvSpeedButton1,
    JvSpeedButton2,
    Label8,
    JvSpeedButton5,
    JvSpeedButton6,
    Label9,
    JvSpeedButton7,
    JvSpeedButton8,
    Label10,
    JvSpeedButton9,
    JvSpeedButton10,
    Image3,
    Label11,
    Image4,
    Label5,
};
}  // namespace form1

// In creation order. The controls that take the focus come in the keyboard
// focus order: Save, the adapter list, the five lists. Each of the adapter
// list and the five lists comes right after the label that names it, so a
// screen reader names the control by that label. The speed buttons and the
// pictures draw no text: their window text is what a screen reader says.
// The rule comes last, below everything that reaches into it.
inline constexpr std::array<ControlSpec, 32> kForm1Layout{{
    {form1::Button1, "Button1", ControlKind::PushButton, 648, 328, 75, 25, "Save"},
    {form1::Label2, "Label2", ControlKind::Label, 160, 64, 33, 13, "Device"},
    {form1::JvComboBoxDevices, "JvComboBoxDevices", ControlKind::DropDown, 160, 80, 561, 22, ""},
    {form1::JvSpeedButton3, "JvSpeedButton3", ControlKind::SpeedButton, 110, 160, 17, 17, "Add a 5:4 resolution"},
    {form1::JvSpeedButton4, "JvSpeedButton4", ControlKind::SpeedButton, 128, 160, 17, 17,
     "Remove the selected 5:4 resolution", &kFormFont, TextColor::WindowText, false, kSpeedButtonMinus},
    {form1::Label6, "Label6", ControlKind::Label, 16, 160, 15, 13, "5:4"},
    {form1::ListBox54, "ListBox54", ControlKind::List, 16, 184, 129, 129, "", &kFormFont, TextColor::WindowText, false,
     kListKeys},
    {form1::JvSpeedButton1, "JvSpeedButton1", ControlKind::SpeedButton, 254, 160, 17, 17, "Add a 4:3 resolution"},
    {form1::JvSpeedButton2, "JvSpeedButton2", ControlKind::SpeedButton, 272, 160, 17, 17,
     "Remove the selected 4:3 resolution", &kFormFont, TextColor::WindowText, false, kSpeedButtonMinus},
    {form1::Label7, "Label7", ControlKind::Label, 160, 160, 15, 13, "4:3"},
    {form1::ListBox43, "ListBox43", ControlKind::List, 160, 184, 129, 129, "", &kFormFont, TextColor::WindowText, false,
     kListKeys},
    {form1::JvSpeedButton5, "JvSpeedButton5", ControlKind::SpeedButton, 398, 160, 17, 17, "Add a 16:10 resolution"},
    {form1::JvSpeedButton6, "JvSpeedButton6", ControlKind::SpeedButton, 416, 160, 17, 17,
     "Remove the selected 16:10 resolution", &kFormFont, TextColor::WindowText, false, kSpeedButtonMinus},
    {form1::Label8, "Label8", ControlKind::Label, 304, 160, 27, 13, "16:10"},
    {form1::ListBox1610, "ListBox1610", ControlKind::List, 304, 184, 129, 129, "", &kFormFont, TextColor::WindowText,
     false, kListKeys},
    {form1::JvSpeedButton7, "JvSpeedButton7", ControlKind::SpeedButton, 542, 160, 17, 17, "Add a 16:9 resolution"},
    {form1::JvSpeedButton8, "JvSpeedButton8", ControlKind::SpeedButton, 560, 160, 17, 17,
     "Remove the selected 16:9 resolution", &kFormFont, TextColor::WindowText, false, kSpeedButtonMinus},
    {form1::Label9, "Label9", ControlKind::Label, 448, 160, 21, 13, "16:9"},
    {form1::ListBox169, "ListBox169", ControlKind::List, 448, 184, 129, 129, "", &kFormFont, TextColor::WindowText,
     false, kListKeys},
    {form1::JvSpeedButton9, "JvSpeedButton9", ControlKind::SpeedButton, 686, 160, 17, 17, "Add an Other resolution"},
    {form1::JvSpeedButton10, "JvSpeedButton10", ControlKind::SpeedButton, 704, 160, 17, 17,
     "Remove the selected Other resolution", &kFormFont, TextColor::WindowText, false, kSpeedButtonMinus},
    {form1::Label10, "Label10", ControlKind::Label, 592, 160, 30, 13, "Other"},
    {form1::ListBoxXX, "ListBoxXX", ControlKind::List, 592, 184, 129, 129, "", &kFormFont, TextColor::WindowText, false,
     kListKeys},
    {form1::JvImage1, "JvImage1", ControlKind::Picture, 16, 0, 128, 128, ""},
    {form1::Label1, "Label1", ControlKind::Label, 160, 16, 549, 45, "Quorvane", &kTitleFont},
    {form1::Label4, "Label4", ControlKind::Label, 568, 112, 154, 13, "Sugested Custom Resolutions", &kLinkFont,
     TextColor::HotLight, true},
    {form1::Label3, "Label3", ControlKind::Label, 16, 136, 103, 13, "Custom Resolutions", &kFormFont,
     TextColor::Maroon},
    {form1::Image3, "Image3", ControlKind::Picture, 16, 322, 53, 31, "Donate", &kFormFont, TextColor::WindowText, true},
    {form1::Label11, "Label11", ControlKind::Label, 80, 322, 131, 13, "Created by Tornwell"},
    {form1::Image4, "Image4", ControlKind::Picture, 224, 325, 15, 10, "National web portal", &kFormFont,
     TextColor::WindowText, true},
    {form1::Label5, "Label5", ControlKind::Label, 80, 338, 118, 15, "Homesite and support", &kHomeLinkFont,
     TextColor::HotLight, true},
    {form1::Bevel1, "Bevel1", ControlKind::Rule, 128, 144, 593, 17, ""},
}};

// Add-resolution dialog: client 177 x 205 at 96 DPI: the fields and "Ok" in
// the top 153 pixels, the monitors' line below them.
inline constexpr int kForm2ClientWidth = 177;
inline constexpr int kForm2ClientHeight = 205;
inline constexpr std::string_view kForm2InitialTitle = "Add Resolution";

namespace form2 {
enum Id : int { Edit1 = 100, Edit2, Edit3, Button1, Label1, Label2, Label3, MonitorLine };
}  // namespace form2

// Focus order: Edit1, Edit2, Edit3, Button1. Each text box comes right
// after its label, which names it for a screen reader. The monitors' line
// (what each monitor will do with the resolution typed, up to four lines of
// text) takes no focus.
inline constexpr std::array<ControlSpec, 8> kForm2Layout{{
    {form2::Label1, "Label1", ControlKind::Label, 16, 16, 32, 13, "Width"},
    {form2::Edit1, "Edit1", ControlKind::Edit, 80, 15, 81, 21, "1920"},
    {form2::Label2, "Label2", ControlKind::Label, 16, 40, 35, 13, "Height"},
    {form2::Edit2, "Edit2", ControlKind::Edit, 80, 39, 81, 21, "1080", &kFormFont, TextColor::WindowText, false,
     ES_READONLY},
    {form2::Label3, "Label3", ControlKind::Label, 16, 72, 48, 13, "Freq. (Hz)"},
    {form2::Edit3, "Edit3", ControlKind::Edit, 80, 71, 81, 21, "60"},
    {form2::Button1, "Button1", ControlKind::PushButton, 16, 112, 145, 25, "Ok"},
    {form2::MonitorLine, "MonitorLine", ControlKind::Note, 16, 145, 145, 52, ""},
}};

}  // namespace quorvane
