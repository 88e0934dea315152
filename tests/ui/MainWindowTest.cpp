// The main window: its layout as the live controls show it, keyboard focus,
// removing, the suggested set, changing the adapter, the web links, saving
// and the high-DPI scaling. The layout's figures are written here once, as
// the window is meant to look, not taken from the program's own tables.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "UiTestSupport.h"
#include "model/Error.h"
#include "store/ModeRun.h"
#include "store/SaveMutex.h"
#include "ui/Dpi.h"
#include "ui/ErrorBox.h"
#include "ui/Layout.h"
#include "ui/ProgressWindow.h"
#include "ui/SaveWait.h"
#include "ui/WebLinks.h"

namespace quorvane::test {
namespace {

// Runs the program over a registry held by the fixture, with two adapters. The tests that pick no
// device expect "0001" to be the adapter shown from the start, so its stored modes are what they
// load, save and read back.
class MainWindow : public ProgramFixture {
protected:
    void SetUp() override {
        AddAdapter(registry, "0000", "Adapter A");
        AddAdapter(registry, "0001", "Adapter B");
        StoreModes(registry, "0000", 1, {"1024x768 60Hz"});
        // Stored unsorted and with mixed shapes: three of the four belong in the 16:9 list and
        // 1280x1024 in the 5:4 list, so the 4:3 list starts out empty. Several tests later count
        // four entries here to show that nothing was written.
        StoreModes(registry, "0001", 1, {"1920x1080 60Hz", "1366x768 60Hz", "1280x720 60Hz", "1280x1024 60Hz"});
        Start();
        // Later tests count message boxes from zero. A fatal failure in SetUp also keeps the test
        // body from running against a window that came up with an error.
        ASSERT_TRUE(boxes.calls.empty());
    }
    TForm1& Form() { return *program->form1; }
    // Gives null for a name the window has no control for, which the check for "ListBoxAll" relies
    // on.
    HWND Named(std::string_view name) { return Form().ControlNamed(name); }
    // Reads the lines back from the live list box, not from the lists the window keeps, so a test
    // can compare the two.
    std::vector<std::string> Shown(AspectClass aspect) { return ListBoxTexts(Form().ListBoxOf(aspect)); }
    // The focus tests need a visible, active window, since GetFocus reports only the focus of the
    // calling thread's own windows. Pumping lets the messages from showing and activating run
    // before a test looks.
    void ShowMainWindow() {
        ShowWindow(Form().Handle(), SW_SHOW);
        SetForegroundWindow(Form().Handle());
        PumpMessages();
    }
};

// The layout at 96 DPI: position and size within the client area, and the
// window text (for the pictures and the add and remove buttons, which draw
// none, the name a screen reader says).
struct ControlRow {
    // The name by which ControlNamed finds the control; windowClass is its Win32 class and is
    // compared as text.
    const char* name;
    const char* windowClass;
    int left, top, width, height;
    const char* text;
};

// One row for each child window: the overlap test compares the row count with the number of
// children, so a new control needs a row here. The five list columns start 144 pixels apart, and
// each remove button ends level with its list, as in 128 + 17 = 16 + 129 = 145 for the first.
const ControlRow kExpectedLayout[] = {
    {"JvImage1", "Static", 16, 0, 128, 128, ""},
    {"Label1", "Static", 160, 16, 549, 45, "Quorvane"},
    {"Label2", "Static", 160, 64, 33, 13, "Device"},
    {"JvComboBoxDevices", "ComboBox", 160, 80, 561, 22, "Adapter B"},
    {"Label4", "Static", 568, 112, 154, 13, "Sugested Custom Resolutions"},
    {"Label3", "Static", 16, 136, 103, 13, "Custom Resolutions"},
    {"Bevel1", "Static", 128, 144, 593, 17, ""},
    {"Label6", "Static", 16, 160, 15, 13, "5:4"},
    {"JvSpeedButton3", "TJvSpeedButton", 110, 160, 17, 17, "Add a 5:4 resolution"},
    {"JvSpeedButton4", "TJvSpeedButton", 128, 160, 17, 17, "Remove the selected 5:4 resolution"},
    {"ListBox54", "ListBox", 16, 184, 129, 129, ""},
    {"Label7", "Static", 160, 160, 15, 13, "4:3"},
    {"JvSpeedButton1", "TJvSpeedButton", 254, 160, 17, 17, "Add a 4:3 resolution"},
    {"JvSpeedButton2", "TJvSpeedButton", 272, 160, 17, 17, "Remove the selected 4:3 resolution"},
    {"ListBox43", "ListBox", 160, 184, 129, 129, ""},
    {"Label8", "Static", 304, 160, 27, 13, "16:10"},
    {"JvSpeedButton5", "TJvSpeedButton", 398, 160, 17, 17, "Add a 16:10 resolution"},
    {"JvSpeedButton6", "TJvSpeedButton", 416, 160, 17, 17, "Remove the selected 16:10 resolution"},
    {"ListBox1610", "ListBox", 304, 184, 129, 129, ""},
    {"Label9", "Static", 448, 160, 21, 13, "16:9"},
    {"JvSpeedButton7", "TJvSpeedButton", 542, 160, 17, 17, "Add a 16:9 resolution"},
    {"JvSpeedButton8", "TJvSpeedButton", 560, 160, 17, 17, "Remove the selected 16:9 resolution"},
    {"ListBox169", "ListBox", 448, 184, 129, 129, ""},
    {"Label10", "Static", 592, 160, 30, 13, "Other"},
    {"JvSpeedButton9", "TJvSpeedButton", 686, 160, 17, 17, "Add an Other resolution"},
    {"JvSpeedButton10", "TJvSpeedButton", 704, 160, 17, 17, "Remove the selected Other resolution"},
    {"ListBoxXX", "ListBox", 592, 184, 129, 129, ""},
    {"Image3", "Static", 16, 322, 53, 31, "Donate"},
    {"Label11", "Static", 80, 322, 131, 13, "Created by Tornwell"},
    {"Image4", "Static", 224, 325, 15, 10, "National web portal"},
    {"Label5", "Static", 80, 338, 118, 15, "Homesite and support"},
    {"Button1", "Button", 648, 328, 75, 25, "Save"},
};

// The keyboard focus order, from the first control to the last.
const char* const kFocusOrder[] = {"Button1",     "JvComboBoxDevices", "ListBox54", "ListBox43",
                                   "ListBox1610", "ListBox169",        "ListBoxXX"};

// GetWindowRect answers in screen coordinates. MapWindowPoints with a null source window converts
// from the screen to the parent's client area, treating the RECT as two points, hence the count of
// 2.
RECT ClientRectOf(HWND control, HWND parent) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The font still belongs to the control, so it is only described here and not deleted. A control
// that reports no font leaves the structure zeroed, and the comparisons of face and height then
// fail.
LOGFONTA FontOf(HWND control) {
    LOGFONTA font{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

// The client rectangle starts at 0,0, so its right and bottom are the width and height. Having
// neither a maximize box nor a sizing frame is what keeps the user from resizing a layout of fixed
// positions.
TEST_F(MainWindow, WindowFrameAndClientAreaAt96Dpi) {
    HWND form = Form().Handle();
    RECT client{};
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, 737);
    EXPECT_EQ(client.bottom, 369);
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(form, GWL_STYLE));
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_EQ(ClassOf(form), "TForm1");
    // A window class may name a system colour in place of a brush handle; Win32 wants the colour
    // index plus one there, so that index 0 is not mistaken for no brush.
    EXPECT_EQ(GetClassLongPtrA(form, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
}

TEST_F(MainWindow, EveryControlStandsWhereTheLayoutSays) {
    for (const ControlRow& row : kExpectedLayout) {
        SCOPED_TRACE(row.name);
        HWND control = Named(row.name);
        // Everything below needs the handle, so a missing control ends the test here, while a
        // wrong figure is only noted and the remaining rows are still checked.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(ClassOf(control), row.windowClass);
        const RECT rect = ClientRectOf(control, Form().Handle());
        EXPECT_EQ(rect.left, row.left);
        EXPECT_EQ(rect.top, row.top);
        ExpectWidth(control, rect.right - rect.left, row.width);
        EXPECT_EQ(rect.bottom - rect.top, row.height);
        // The combo box row is left out of the text comparison; what its items show is covered by
        // the drawing test further down.
        if (std::string_view(row.windowClass) != "ComboBox") {
            EXPECT_EQ(TextOf(control), row.text);
        }
    }
}

// What holds for the layout as a whole: every control lies inside the client
// area, and no two overlap, but for the rule, whose only drawn part is its
// top line, which nothing may cover.
TEST_F(MainWindow, EveryControlLiesInsideTheClientAreaAndNoneOverlaps) {
    HWND form = Form().Handle();
    RECT client{};
    GetClientRect(form, &client);
    std::vector<std::pair<std::string, RECT>> drawn;
    int children = 0;
    // Walks the direct children in Z order. Hidden ones are counted too, so a control that is
    // created but never shown still breaks the count.
    for (HWND child = GetWindow(form, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) ++children;
    EXPECT_EQ(children, static_cast<int>(std::size(kExpectedLayout)));  // nothing unseen beside them
    for (const ControlRow& row : kExpectedLayout) {
        RECT rect = ClientRectOf(Named(row.name), form);
        SCOPED_TRACE(row.name);
        EXPECT_GE(rect.left, 0);
        EXPECT_GE(rect.top, 0);
        EXPECT_LE(rect.right, client.right);
        EXPECT_LE(rect.bottom, client.bottom);
        // Cut down only after the bounds checks, which thus see the full 17 pixels. Left at full
        // height the rule would reach from 144 to 161 and hit the buttons and labels that start at
        // 160; as a line it covers 144 to 146.
        if (std::string_view(row.name) == "Bevel1") rect.bottom = rect.top + 2;  // the etched line
        drawn.emplace_back(row.name, rect);
    }
    // Starting j at i + 1 compares each pair once and no control with itself.
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        for (std::size_t j = i + 1; j < drawn.size(); ++j) {
            RECT both{};
            // IntersectRect gives zero when the common area is empty. Right and bottom edges are
            // exclusive, so rectangles that merely touch do not count as overlapping.
            EXPECT_FALSE(IntersectRect(&both, &drawn[i].second, &drawn[j].second))
                << drawn[i].first << " overlaps " << drawn[j].first;
        }
    }
}

struct FontRow {
    const char* name;
    // Negative as in LOGFONT, where that means the character height in pixels without the internal
    // leading. At 96 DPI, 8 points give 8 * 96 / 72 = 10.67, rounded to -11; 9 points give -12 and
    // 24 points -32.
    LONG height;
    LONG weight;
    bool underline;
    BYTE charset;
};

// Label5 differs from the other rows in both size and character set, so it cannot share a font
// with Label4 although both are underlined.
TEST_F(MainWindow, FontsOfTheControls) {
    const FontRow rows[] = {
        {"Label1", -32, FW_BOLD, false, EASTEUROPE_CHARSET},
        {"Label2", -11, FW_NORMAL, false, EASTEUROPE_CHARSET},
        {"Label3", -11, FW_NORMAL, false, EASTEUROPE_CHARSET},
        {"Label4", -11, FW_NORMAL, true, EASTEUROPE_CHARSET},
        {"Label5", -12, FW_NORMAL, true, ANSI_CHARSET},
        {"Label11", -11, FW_NORMAL, false, EASTEUROPE_CHARSET},
        {"JvComboBoxDevices", -11, FW_NORMAL, false, EASTEUROPE_CHARSET},
        {"ListBox54", -11, FW_NORMAL, false, EASTEUROPE_CHARSET},
        {"Button1", -11, FW_NORMAL, false, EASTEUROPE_CHARSET},
    };
    for (const FontRow& row : rows) {
        SCOPED_TRACE(row.name);
        const LOGFONTA font = FontOf(Named(row.name));
        EXPECT_STREQ(font.lfFaceName, "Segoe UI");
        EXPECT_EQ(font.lfHeight, row.height);
        EXPECT_EQ(font.lfWeight, row.weight);
        EXPECT_EQ(font.lfUnderline != 0, row.underline);
        EXPECT_EQ(font.lfCharSet, row.charset);
    }
}

TEST_F(MainWindow, TextColoursAndHandCursors) {
    struct Row {
        const char* name;
        COLORREF colour;
        bool hand;
    };
    // The two text links show the link colour and the hand. Image3 and Image4 can be clicked as
    // well but keep the ordinary text colour, and JvImage1 has neither, so colour and cursor have
    // to be decided separately.
    const Row rows[] = {
        {"Label3", RGB(128, 0, 0), false},
        {"Label4", GetSysColor(COLOR_HOTLIGHT), true},
        {"Label5", GetSysColor(COLOR_HOTLIGHT), true},
        {"Label2", GetSysColor(COLOR_WINDOWTEXT), false},
        {"Label11", GetSysColor(COLOR_WINDOWTEXT), false},
        {"Image3", GetSysColor(COLOR_WINDOWTEXT), true},
        {"Image4", GetSysColor(COLOR_WINDOWTEXT), true},
        {"JvImage1", GetSysColor(COLOR_WINDOWTEXT), false},
    };
    HWND form = Form().Handle();
    HDC dc = GetDC(form);
    // A system cursor loaded with a null instance is shared: the same handle comes back each time,
    // so it can be compared with == below and must not be destroyed.
    const HCURSOR hand = LoadCursorA(nullptr, MAKEINTRESOURCEA(32649));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HWND control = Named(row.name);
        // Sends what a static control sends its parent before painting. The answer wanted here is
        // not the returned brush but the text colour the form leaves set in the device context.
        SendMessageA(form, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
        EXPECT_EQ(GetTextColor(dc), row.colour);
        // Clears the cursor first, or the hand set for one row would still be there for the next
        // and pass for its own.
        SetCursor(nullptr);
        const LRESULT handled =
            SendMessageA(form, WM_SETCURSOR, reinterpret_cast<WPARAM>(control), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        // Both parts count: a nonzero answer stops further processing of the message, and the
        // cursor must really be the hand. A row without the hand passes if either part is missing.
        EXPECT_EQ(handled != 0 && GetCursor() == hand, row.hand);
    }
    ReleaseDC(form, dc);
}

TEST_F(MainWindow, ControlStyles) {
    const auto styleOf = [&](const char* name) {
        return static_cast<DWORD>(GetWindowLongPtrA(Named(name), GWL_STYLE));
    };
    const DWORD combo = styleOf("JvComboBoxDevices");
    // The combo box type is a number in the low two bits, not a set of flags. CBS_DROPDOWNLIST is
    // 3, which shares bits with CBS_SIMPLE (1) and CBS_DROPDOWN (2), so the masked value has to be
    // compared as a whole.
    EXPECT_EQ(combo & 0x3u, static_cast<DWORD>(CBS_DROPDOWNLIST));
    EXPECT_TRUE(combo & CBS_OWNERDRAWFIXED);
    // A sorting combo box would reorder the adapters, and tests pick an adapter by its position.
    EXPECT_FALSE(combo & CBS_SORT);
    EXPECT_EQ(SendMessageA(Named("JvComboBoxDevices"), CB_GETITEMHEIGHT, 0, 0), 16);
    for (const char* list : {"ListBox54", "ListBox43", "ListBox1610", "ListBox169", "ListBoxXX"}) {
        SCOPED_TRACE(list);
        // Entries are matched by position between the list box and the window's own list, so the
        // control must not sort by itself. Single selection fits the one ItemIndex each list
        // keeps.
        EXPECT_FALSE(styleOf(list) & LBS_SORT);
        EXPECT_FALSE(styleOf(list) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
        EXPECT_TRUE(styleOf(list) & WS_TABSTOP);
        EXPECT_EQ(SendMessageA(Named(list), LB_GETITEMHEIGHT, 0, 0), 13);
    }
    for (const char* name :
         {"JvSpeedButton1", "JvSpeedButton2", "JvSpeedButton9", "JvSpeedButton10", "Label4", "Image3"}) {
        EXPECT_FALSE(styleOf(name) & WS_TABSTOP) << name;
    }
    // The static type is also a number under a mask, so it is compared for equality and not tested
    // bit by bit.
    EXPECT_EQ(styleOf("Bevel1") & SS_TYPEMASK, static_cast<DWORD>(SS_OWNERDRAW));
    // The save list is the window's own, not a control.
    EXPECT_EQ(Named("ListBoxAll"), nullptr);
}

// Draws item 1 of the adapter list into a bitmap as the combo box would ask
// for it, and gives the colour of one pixel.
COLORREF DrawnDeviceItemPixel(TForm1& form, UINT state, int x, int y) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's device context, not from the memory one: a fresh memory context holds
    // a one-pixel monochrome bitmap, and a bitmap compatible with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT all{0, 0, 200, 16};
    // A new bitmap's contents are undefined. Filling it first means that a pixel the window leaves
    // unpainted reads as black and not as chance data.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HWND combo = form.Control(form1::JvComboBoxDevices);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(combo));
    item.itemID = 1;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hwndItem = combo;
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 200, 16};
    // Owner drawing is asked of the parent, not of the combo box, so the message goes to the form
    // with the control's ID as wParam.
    SendMessageA(form.Handle(), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    const COLORREF pixel = GetPixel(dc, x, y);
    // The pixel is read while the bitmap is still selected. The bitmap must then be taken out of
    // the context before it is deleted, because GDI does not delete a selected one.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixel;
}

// Whether any pixel of the column `x` of the drawn item has the colour.
bool ColumnHasColour(TForm1& form, UINT state, int x, COLORREF colour) {
    // Each pixel costs a complete new drawing, 16 for one column. Only an exact colour counts, so
    // the blended edge pixels of smoothed text do not match.
    for (int y = 0; y < 16; ++y) {
        if (DrawnDeviceItemPixel(form, state, x, y) == colour) return true;
    }
    return false;
}

TEST_F(MainWindow, AdapterItemsAreDrawnOnTheirBackgroundOrTheSelectionColour) {
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // Pixel 199,15 is the bottom right corner of the 200 by 16 item, far from the short adapter
    // name, so it shows the background alone.
    EXPECT_EQ(DrawnDeviceItemPixel(Form(), 0, 199, 15), window);
    EXPECT_EQ(DrawnDeviceItemPixel(Form(), ODS_SELECTED, 199, 15), highlight);
    // The text starts 2 pixels from the left edge: columns 0 and 1 stay background.
    EXPECT_FALSE(ColumnHasColour(Form(), 0, 0, GetSysColor(COLOR_WINDOWTEXT)));
    EXPECT_FALSE(ColumnHasColour(Form(), 0, 1, GetSysColor(COLOR_WINDOWTEXT)));
    bool textDrawn = false;
    // Looks through columns 2 to 11 and stops at the first hit, because which column holds a pixel
    // in the full text colour depends on how the font is rendered.
    for (int x = 2; x < 12 && !textDrawn; ++x)
        textDrawn = ColumnHasColour(Form(), ODS_SELECTED, x, GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_TRUE(textDrawn);  // "Adapter B" in the selected text colour
    // The focused item gets the dotted focus rectangle along its edges.
    bool dotted = false;
    // The rectangle is dotted, so one given pixel may well lie in a gap. Four neighbours on the
    // top row are tried, and one that differs from the selection colour is enough.
    for (int x = 0; x < 4 && !dotted; ++x)
        dotted = DrawnDeviceItemPixel(Form(), ODS_SELECTED | ODS_FOCUS, x, 0) != highlight;
    EXPECT_TRUE(dotted);
    // The counterpart without ODS_FOCUS: the same top row then keeps the plain selection colour,
    // so the difference found above comes from the focus rectangle.
    EXPECT_EQ(DrawnDeviceItemPixel(Form(), ODS_SELECTED, 1, 0), highlight);
}

// Tab goes round the focus order and lands on nothing else: the last list
// is followed by Save again. Shift+Tab goes the other way.
TEST_F(MainWindow, SaveHasTheFocusAtStartAndTabFollowsTheFocusOrder) {
    ShowMainWindow();
    EXPECT_EQ(GetFocus(), Named(kFocusOrder[0]));
    const std::size_t count = std::size(kFocusOrder);
    // Seven stops take seven presses: step 7 % 7 = 0 expects Button1 again, which checks the wrap
    // from the last list back to the start.
    for (std::size_t step = 1; step <= count; ++step) {
        PressKey(GetFocus(), VK_TAB);
        EXPECT_EQ(GetFocus(), Named(kFocusOrder[step % count])) << "expected " << kFocusOrder[step % count];
    }
    const BYTE up[256] = {};
    BYTE shift[256] = {};
    shift[VK_SHIFT] = 0x80;
    // Sets the calling thread's key table, where the high bit 0x80 means held down. A key message
    // alone carries no Shift, so keyboard navigation learns of it from this table.
    SetKeyboardState(shift);
    PressKey(GetFocus(), VK_TAB);
    // Released again at once, before anything is checked, so that later key presses on this thread
    // are not taken as shifted.
    SetKeyboardState(const_cast<BYTE*>(up));
    EXPECT_EQ(GetFocus(), Named(kFocusOrder[count - 1]));
}

TEST_F(MainWindow, EnterOnTheFocusedSaveButtonSaves) {
    ShowMainWindow();
    ASSERT_EQ(GetFocus(), Named("Button1"));
    PressKey(Named("Button1"), VK_RETURN);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "Information");
}

TEST_F(MainWindow, EnterOrEscapeElsewhereDoNothing) {
    ShowMainWindow();
    SetFocus(Named("ListBox169"));
    PressKey(Named("ListBox169"), VK_RETURN);
    PressKey(Named("ListBox169"), VK_ESCAPE);
    // No box means that Enter did not reach Save from the list, and a window still visible means
    // that Escape did not close it.
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(IsWindowVisible(Form().Handle()));
}

TEST_F(MainWindow, AddAndRemoveButtonsNeverTakeTheFocus) {
    ShowMainWindow();
    SetFocus(Named("ListBox43"));
    HWND button = Named("JvSpeedButton4");
    // The messages go straight to the button at a point inside its 17 by 17 pixels, so the real
    // pointer plays no part. The list must still hold the focus after the full press and release.
    SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(8, 8));
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 8));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(8, 8));
    EXPECT_EQ(GetFocus(), Named("ListBox43"));
}

// How a remove button is pressed.
enum class Press { Click, Mouse, MouseReleasedOutside };

void PressButton(HWND button, Press press) {
    if (press == Press::Click) {
        Click(button);
        return;
    }
    // Coordinates are relative to the button: 8,8 lies inside its 17 by 17 pixels, 40,40 outside.
    // Only the release point differs, since every mouse press starts on the button.
    const LPARAM up = press == Press::Mouse ? MAKELPARAM(8, 8) : MAKELPARAM(40, 40);
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 8));
    SendMessageA(button, WM_LBUTTONUP, 0, up);
}

// Each remove button removes the selected entry of its own list, and only
// that; with nothing selected, or a press released outside the button, it
// removes nothing. A removal leaves no selection, so a second press removes
// nothing more. The registry waits for Save.
TEST_F(MainWindow, RemoveButtonsRemoveTheSelectedEntryOfTheirListOnly) {
    struct Case {
        const char* button;
        AspectClass aspect;
        int select;  // -1: nothing selected
        Press press;
        bool removes;
    };
    // The positions refer to the suggested set and reach the first entry (5:4), the last (16:10,
    // position 5 of six) and one in the middle (16:9, position 3 of seven, "1440x810 60Hz").
    const Case cases[] = {
        {"JvSpeedButton4", AspectClass::Ratio5x4, 0, Press::Click, true},
        {"JvSpeedButton2", AspectClass::Ratio4x3, 1, Press::Click, true},
        {"JvSpeedButton6", AspectClass::Ratio16x10, 5, Press::Mouse, true},
        {"JvSpeedButton8", AspectClass::Ratio16x9, 3, Press::Click, true},
        {"JvSpeedButton10", AspectClass::Other, 1, Press::Mouse, true},
        {"JvSpeedButton8", AspectClass::Ratio16x9, -1, Press::Click, false},
        {"JvSpeedButton10", AspectClass::Other, 0, Press::MouseReleasedOutside, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " selecting " + std::to_string(c.select));
        Notify(Named("Label4"), STN_CLICKED);  // the suggested set: every list has entries
        std::vector<std::vector<std::string>> expected;
        // Taken from the live lists after the refill, in the order of kAspectClasses, and looked
        // up through IndexOf below; the two orders have to agree.
        for (AspectClass aspect : kAspectClasses) expected.push_back(Shown(aspect));
        // A reference into the vector, valid because no list is added after this point. The erase
        // below needs a real position, so a case with removes set must not have select at -1.
        auto& own = expected[IndexOf(c.aspect)];
        if (c.removes) own.erase(own.begin() + c.select);
        // With -1 nothing is picked, and the refill has already left the lists without a
        // selection.
        if (c.select >= 0) PickEntry(Form(), c.aspect, c.select);
        // The second pass compares with the same expectation, so a button that went on to the
        // neighbouring entry would be caught.
        for (int press = 0; press < 2; ++press) {
            PressButton(Named(c.button), c.press);
            for (AspectClass aspect : kAspectClasses) {
                EXPECT_EQ(Shown(aspect), expected[IndexOf(aspect)]);
                EXPECT_EQ(Form().Lists().ListOf(aspect).Entries(), expected[IndexOf(aspect)]);
            }
            // Where nothing is removed the selection must survive: the release outside the button
            // leaves entry 0 of the Other list selected.
            const int selected = c.removes ? -1 : c.select;
            EXPECT_EQ(ListBoxSelection(Form().ListBoxOf(c.aspect)), selected);
            EXPECT_EQ(Form().Lists().ListOf(c.aspect).ItemIndex(), selected);
        }
    }
    // Checked once after all the cases: the four modes stored at the start are still the whole of
    // value 1.
    EXPECT_EQ(StoredModes(registry, "0001", 1).size(), 4u);
}

TEST_F(MainWindow, SelectionFollowsItsEntryWhenTheDialogAddsBeforeIt) {
    // The list is shown sorted, not as stored: "1280x720 60Hz" is at 0 and "1366x768 60Hz" at 1.
    // The new entry goes in at 0 and pushes the picked one to 2.
    PickEntry(Form(), AspectClass::Ratio16x9, 1);  // "1366x768 60Hz"
    Form().AddMode(AspectClass::Ratio16x9, "1024x576 60Hz");
    EXPECT_EQ(Shown(AspectClass::Ratio16x9),
              (std::vector<std::string>{"1024x576 60Hz", "1280x720 60Hz", "1366x768 60Hz", "1920x1080 60Hz"}));
    EXPECT_EQ(ListBoxSelection(Form().ListBoxOf(AspectClass::Ratio16x9)), 2);
    EXPECT_EQ(Form().Lists().ListOf(AspectClass::Ratio16x9).ItemIndex(), 2);
}

TEST_F(MainWindow, SuggestedSetReplacesEveryList) {
    // A selection made beforehand gives the -1 checked below something to clear.
    PickEntry(Form(), AspectClass::Ratio16x9, 0);
    Notify(Named("Label4"), STN_CLICKED);
    // In IndexOf order: 5:4, 4:3, 16:10, 16:9, Other. Entries sort as text and not by size, which
    // the last list shows: "1280x768 60Hz" comes before "720x480 60Hz" because '1' sorts before
    // '7'.
    const std::vector<std::vector<std::string>> expected = {
        {"1024x820 60Hz", "1280x1024 60Hz"},
        {"1024x768 60Hz", "1280x960 60Hz"},
        {"1024x640 60Hz", "1280x800 60Hz", "1440x900 60Hz", "1600x1000 60Hz", "1760x1100 60Hz", "1920x1200 60Hz"},
        {"1024x576 60Hz", "1280x720 60Hz", "1366x768 60Hz", "1440x810 60Hz", "1600x900 60Hz", "1760x990 60Hz",
         "1920x1080 60Hz"},
        {"1280x768 60Hz", "720x480 60Hz"},
    };
    for (AspectClass aspect : kAspectClasses) {
        EXPECT_EQ(Shown(aspect), expected[IndexOf(aspect)]);
        EXPECT_EQ(ListBoxSelection(Form().ListBoxOf(aspect)), -1);
    }
    EXPECT_EQ(StoredModes(registry, "0001", 1).size(), 4u);
}

// A list box that takes no more lines, as one does when memory runs out.
WNDPROC listBoxProcedure = nullptr;
// Stands in front of the list box's real procedure and refuses both ways of adding a line; all
// other messages pass through. The real procedure is kept in a variable of the namespace because a
// window procedure is given no context of its own.
LRESULT CALLBACK FullListBox(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == LB_ADDSTRING || message == LB_INSERTSTRING) return LB_ERRSPACE;
    return CallWindowProcA(listBoxProcedure, window, message, wParam, lParam);
}

TEST_F(MainWindow, ALineAListCannotTakeIsAnErrorAndAnAddedEntryStaysOut) {
    HWND list = Form().ListBoxOf(AspectClass::Ratio16x9);
    const std::vector<std::string> before = Shown(AspectClass::Ratio16x9);
    // The previous procedure is needed twice: to pass the other messages on, and to put the list
    // box back in order further down.
    listBoxProcedure =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FullListBox)));

    // Adding: the entry is neither shown nor in the window's list.
    try {
        // Called directly, AddMode lets the error out to its caller, so the test catches it
        // itself. The same failure behind a click ends in a message box instead.
        Form().AddMode(AspectClass::Ratio16x9, "1024x576 60Hz");
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Unable to insert a line");
    }
    EXPECT_EQ(Shown(AspectClass::Ratio16x9), before);
    // The window's own list is compared as well: an entry left there but not shown would shift
    // every later position against the list box.
    EXPECT_EQ(Form().Lists().ListOf(AspectClass::Ratio16x9).Entries(), before);

    // Filling: the suggested set stops at the list and says why.
    Notify(Named("Label4"), STN_CLICKED);
    ASSERT_EQ(boxes.calls.size(), 1u);
    // The box adds a full stop that the error's own text does not have.
    EXPECT_EQ(boxes.calls[0].text, "Unable to insert a line.");
    EXPECT_EQ(boxes.calls[0].caption, "Quorvane");

    // A list that takes lines again is filled as usual.
    SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listBoxProcedure));
    Notify(Named("Label4"), STN_CLICKED);
    EXPECT_EQ(Shown(AspectClass::Ratio16x9).size(), 7u);
    // Still the one box from the failed filling, so the second filling raised no error.
    EXPECT_EQ(boxes.calls.size(), 1u);
}

TEST_F(MainWindow, PickingAnotherAdapterReloadsAndDropsUnsavedEdits) {
    Notify(Named("Label4"), STN_CLICKED);
    PickDevice(Form(), 0);
    // The suggested set had put two entries here. Only the one stored for "0000" is left, so the
    // lists come from the registry and not from a merge.
    EXPECT_EQ(Shown(AspectClass::Ratio4x3), std::vector<std::string>{"1024x768 60Hz"});
    EXPECT_TRUE(Shown(AspectClass::Ratio16x9).empty());
    PickDevice(Form(), 1);
    EXPECT_EQ(Shown(AspectClass::Ratio16x9).size(), 3u);
    EXPECT_TRUE(Shown(AspectClass::Ratio4x3).empty());
    // A selection the program makes is no change: nothing is reloaded.
    SendMessageA(Named("JvComboBoxDevices"), CB_SETCURSEL, 0, 0);
    // The combo box now names the first adapter while the lists still hold those of the second:
    // CB_SETCURSEL sends the parent no selection change.
    EXPECT_EQ(Shown(AspectClass::Ratio16x9).size(), 3u);
}

TEST_F(MainWindow, WebLinksOpenTheirPages) {
    WebPageRecorder pages;
    Notify(Named("Label5"), STN_CLICKED);
    Notify(Named("Image3"), STN_CLICKED);
    Notify(Named("Image4"), STN_CLICKED);
    // Compared in the order of the clicks, which ties each link to its own page and rules out a
    // second opening.
    EXPECT_EQ(pages.addresses,
              (std::vector<std::string>{std::string(WebAddresses::kHomesite), std::string(WebAddresses::kDonate),
                                        std::string(WebAddresses::kNationalPortal)}));
    EXPECT_NE(pages.addresses[0].find("Quorvane"), std::string::npos);
    EXPECT_NE(pages.addresses[0].find("Tornwell"), std::string::npos);
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(MainWindow, SaveWritesTheListsKeepsTheSaveListAndConfirms) {
    Notify(Named("Label4"), STN_CLICKED);
    Click(Named("Button1"));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].owner, Form().Handle());
    EXPECT_EQ(boxes.calls[0].text, "Custom resolutions saved.\r\rNote: Changes will take effect after re-boot!");
    EXPECT_EQ(boxes.calls[0].caption, "Information");
    EXPECT_EQ(boxes.calls[0].flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    // A value takes eight modes. The suggested set has 2 + 2 + 6 + 7 + 2 = 19, so values 1 and 2
    // are full and value 3 holds the last three.
    EXPECT_EQ(StoredModes(registry, "0001", 3),
              (std::vector<std::string>{"1920x1080 60Hz", "1280x768 60Hz", "720x480 60Hz"}));
    // The save list joins the lists in the order 5:4, 4:3, 16:10, 16:9, Other, so it begins with
    // the first 5:4 entry and ends with the last Other one.
    const std::vector<std::string> saveList = Form().Lists().Saved().Entries();
    ASSERT_EQ(saveList.size(), 19u);
    EXPECT_EQ(saveList.front(), "1024x820 60Hz");
    EXPECT_EQ(saveList.back(), "720x480 60Hz");
    EXPECT_EQ(Shown(AspectClass::Ratio16x9).size(), 7u);  // the lists stay as they were
}

TEST_F(MainWindow, SaveWaitsWhileAnotherProgramSaves) {
    std::promise<void> taken;
    std::atomic<bool> released{false};
    // The mutex has to be held by a second thread: a Win32 mutex belongs to a thread and lets its
    // owner in again, so the test's own thread could not block itself.
    std::thread other([&] {
        const std::optional<HeldMutex> held = TakeSaveMutex(INFINITE);
        taken.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        released = true;  // just before the mutex is let go
    });
    // Without this wait the click could reach the mutex first, and nothing would be tested.
    taken.get_future().wait();
    Notify(Named("Label4"), STN_CLICKED);
    Click(Named("Button1"));
    // The flag is set while the mutex is still held, so a save that really waited cannot return
    // before it is true.
    EXPECT_TRUE(released) << "the save ran while the other one held the mutex";
    // Joined before the first ASSERT: returning from the test with a std::thread still joinable
    // would end the whole process.
    other.join();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "Information");
    EXPECT_EQ(StoredModes(registry, "0001", 3),
              (std::vector<std::string>{"1920x1080 60Hz", "1280x768 60Hz", "720x480 60Hz"}));
}

// Another program holds the save mutex until it is let go.
class OtherProgramSaving {
public:
    // Returns only once the thread holds the mutex, so whatever follows the construction meets a
    // taken one. The wait also keeps the local promise alive, which the thread uses by reference.
    OtherProgramSaving() {
        std::promise<void> taken;
        thread_ = std::thread([this, &taken, release = release_.get_future()] {
            const std::optional<HeldMutex> held = TakeSaveMutex(INFINITE);
            taken.set_value();
            release.wait();
        });
        taken.get_future().wait();
    }
    ~OtherProgramSaving() {
        // Has to come before the join: the thread sleeps until it is released, and joining it
        // first would never return.
        Finish();
        thread_.join();
    }
    void Finish() {
        // May be called repeatedly and from different threads, here by the prober, the test and
        // the destructor. The exchange lets only the first call through, since setting a promise
        // twice throws.
        if (!finished_.exchange(true)) release_.set_value();
    }

private:
    std::promise<void> release_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

TEST_F(MainWindow, SaveWaitsForAnotherProgramWhileTheWindowAnswersAndPaints) {
    struct Case {
        const char* what;
        bool otherFinishesInTime;
        std::string_view message;
        std::vector<std::string> storedAfter;  // value 1
    };
    // The order matters, as both cases share one registry. The save that gives up must leave the
    // four original modes, which can only be seen before the second case overwrites them with the
    // suggested set.
    const Case cases[] = {
        {"the other save outlasts the wait",
         false,
         kOtherProgramSavesText,
         {"1920x1080 60Hz", "1366x768 60Hz", "1280x720 60Hz", "1280x1024 60Hz"}},
        {"the other save ends within the wait",
         true,
         kSavedText,
         {"1024x820 60Hz", "1280x1024 60Hz", "1024x768 60Hz", "1280x960 60Hz", "1024x640 60Hz", "1280x800 60Hz",
          "1440x900 60Hz", "1600x1000 60Hz"}},
    };
    // The limit is a setting outside the fixture, so the previous one is kept and put back after
    // the last case.
    const DWORD previousLimit = SetSaveWaitLimit(3000);
    // A hidden window gets no paint messages, so the painting could not be observed without this.
    ShowMainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.calls.clear();
        Notify(Named("Label4"), STN_CLICKED);
        OtherProgramSaving other;
        WaitProbe probe;
        // The probing needs its own thread because Click does not return until the save has ended
        // or given up, and the window has to be looked at in between.
        std::thread prober = ProbeWhileWaiting(Form().Handle(), probe, [&] {
            // A window thread that waits without the progress window would wait for ever.
            if (c.otherFinishesInTime || !probe.progressShown) other.Finish();
        });
        Click(Named("Button1"));
        // The probe is filled in by the other thread; joining it first makes its results complete
        // and readable without a lock.
        prober.join();
        // In the case that outlasts the wait the mutex is held up to this point, after the save
        // has given up. In the other case this call does nothing.
        other.Finish();
        EXPECT_TRUE(probe.progressShown);
        EXPECT_EQ(probe.progressText, kSaveWaitText);
        EXPECT_TRUE(probe.answered);
        EXPECT_TRUE(probe.painted);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text, c.message);
        EXPECT_EQ(StoredModes(registry, "0001", 1), c.storedAfter);
        EXPECT_EQ(FindWindowA(kProgressWindowClass, nullptr), nullptr) << "the progress window stayed";
        EXPECT_TRUE(IsWindowEnabled(Form().Handle()));
    }
    SetSaveWaitLimit(previousLimit);
}

TEST_F(MainWindow, NothingSavedIsSaidAsSuch) {
    // Deleted after the window has loaded, so the lists and the chosen adapter are still there but
    // the key to save under is gone.
    registry.DeleteKey(AdapterPath("0001"));
    Click(Named("Button1"));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, std::string(kNothingSavedText));
    EXPECT_EQ(boxes.calls[0].caption, "Information");
    // This box shares its caption with the successful save; the text and the error icon tell them
    // apart.
    EXPECT_EQ(boxes.calls[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

TEST_F(MainWindow, FailedWriteIsShownAsAnErrorAndTheWindowGoesOn) {
    // Makes the first write fail, and only that one, so the second click below goes through
    // without further preparation.
    registry.FailNth(MemoryRegistry::Operation::Set, 1, win32::kAccessDenied);
    Click(Named("Button1"));
    ASSERT_EQ(boxes.calls.size(), 1u);
    // The message names the value being written, here number 1. After the closing quote no full
    // stop is added, unlike the list box error above.
    EXPECT_EQ(boxes.calls[0].text, "Failed to set data for 'DALNonStandardModesBCD1'");
    EXPECT_EQ(boxes.calls[0].caption, "Quorvane");
    EXPECT_EQ(boxes.calls[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    Click(Named("Button1"));  // the next action runs as usual
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[1].caption, "Information");
}

// A window whose load stopped halfway: value 1 can be read, value 2 cannot. It replaces the base
// SetUp without calling it, so there is only the one adapter, "0000".
class PartlyLoaded : public MainWindow {
protected:
    void SetUp() override {
        AddAdapter(registry, "0000", "Adapter A");
        StoreModes(registry, "0000", 1, {"1920x1080 60Hz"});
        StoreModes(registry, "0000", 2, {"1280x720 60Hz"});
        // Overwrites the value just stored with one of string type, which the load cannot take as
        // modes.
        registry.SetString(AdapterPath("0000"), ModeValueName(2), "not binary");
        // Chosen before Start, because the box about the load appears while the program starts.
        boxes.answer = IDOK;
        Start();
        ASSERT_EQ(boxes.calls.size(), 1u);  // the load's error
        // Cleared so that each test counts only the boxes it causes itself.
        boxes.calls.clear();
    }
};

TEST_F(PartlyLoaded, SaveAsksFirstAndNoSavesNothing) {
    boxes.answer = IDNO;
    Click(Named("Button1"));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, std::string(kIncompleteLoadQuestion));
    // MB_DEFBUTTON2 makes No the default, so pressing Enter without reading does not overwrite
    // what could not be loaded.
    EXPECT_EQ(boxes.calls[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
    const auto value2 = registry.GetValue(AdapterPath("0000"), ModeValueName(2));
    ASSERT_TRUE(value2.has_value());
    // The type shows it best: a save would have replaced the string value or deleted it.
    EXPECT_EQ(value2->type, win32::kRegSz);  // untouched
}

TEST_F(PartlyLoaded, YesSavesAndConfirms) {
    boxes.answer = IDYES;
    Click(Named("Button1"));
    // The question comes first and the confirmation second.
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[1].text, "Custom resolutions saved.\r\rNote: Changes will take effect after re-boot!");
    EXPECT_EQ(StoredModes(registry, "0000", 1), std::vector<std::string>{"1920x1080 60Hz"});
    // The single loaded mode fits into value 1, so the save removes the unreadable value 2 and
    // leaves nothing stale behind it.
    EXPECT_FALSE(registry.GetValue(AdapterPath("0000"), ModeValueName(2)).has_value());
    // Once saved, the stored values are the lists: no more question.
    boxes.calls.clear();
    Click(Named("Button1"));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "Information");
}

TEST_F(PartlyLoaded, AFullLoadOfAnotherSelectionNeedsNoQuestion) {
    // With the unreadable value gone, the next load is complete. Picking the only adapter again is
    // what makes the window load anew.
    registry.DeleteValue(AdapterPath("0000"), ModeValueName(2));
    boxes.answer = IDOK;
    PickDevice(Form(), 0);
    Click(Named("Button1"));
    // One box, and it is the confirmation: the mark of an incomplete load has gone with the
    // reload, without a save in between.
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "Information");
}

TEST_F(MainWindow, DpiChangeScalesEveryPositionSizeAndFontAndBackAgain) {
    HWND form = Form().Handle();
    RECT suggested{10, 10, 1200, 700};
    // The message carries the new DPI in both halves of wParam, for X and Y, and points to a
    // proposed window rectangle in lParam.
    SendMessageA(form, kWmDpiChanged, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT client{};
    GetClientRect(form, &client);
    // MulDiv rounds to the nearest whole number: 737 * 1.5 = 1105.5 gives 1106, and 369 * 1.5 =
    // 553.5 gives 554. The proposed rectangle is 1190 by 690, so the client area follows the
    // layout and not the proposal.
    EXPECT_EQ(client.right, MulDiv(737, 144, 96));
    EXPECT_EQ(client.bottom, MulDiv(369, 144, 96));
    for (const ControlRow& row : kExpectedLayout) {
        SCOPED_TRACE(row.name);
        const RECT rect = ClientRectOf(Named(row.name), form);
        // Position and size are each rounded on their own, so a 17 pixel button becomes 26 wide
        // wherever it stands.
        EXPECT_EQ(rect.left, MulDiv(row.left, 144, 96));
        EXPECT_EQ(rect.top, MulDiv(row.top, 144, 96));
        ExpectWidth(Named(row.name), rect.right - rect.left, MulDiv(row.width, 144, 96));
        // A combo box takes its closed height from its item height plus borders, so it does not
        // simply become 22 * 1.5 = 33. The item height is checked below instead.
        if (std::string_view(row.windowClass) != "ComboBox") {
            EXPECT_EQ(rect.bottom - rect.top, MulDiv(row.height, 144, 96));
        }
    }
    EXPECT_EQ(FontOf(Named("Label1")).lfHeight, -48);
    // Halves round away from zero for negative numbers too: -16.5 becomes -17.
    EXPECT_EQ(FontOf(Named("Label2")).lfHeight, MulDiv(-11, 144, 96));
    EXPECT_EQ(SendMessageA(Named("JvComboBoxDevices"), CB_GETITEMHEIGHT, 0, 0), 24);

    // Going back must give the exact figures for 96 DPI, so a rounding left over from the larger
    // size would show here.
    SendMessageA(form, kWmDpiChanged, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, 737);
    EXPECT_EQ(client.bottom, 369);
    const RECT combo = ClientRectOf(Named("JvComboBoxDevices"), form);
    EXPECT_EQ(combo.bottom - combo.top, 22);
    EXPECT_EQ(FontOf(Named("Label5")).lfHeight, -12);
}

}  // namespace
}  // namespace quorvane::test
