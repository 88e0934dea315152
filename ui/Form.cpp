/*
 * Builds a window from a table of control rows drawn up at 96 DPI, keeps it to scale when the DPI
 * changes and answers the messages such windows share. Create or CreateDialogWindow makes the
 * window; then Populate reads its DPI, works out the places, makes the controls and applies the
 * layout. A change of DPI runs Places and ApplyLayout again on the same controls. Messages come in
 * through WindowProc or DialogWindowProc and reach HandleMessage, which hands commands, closing
 * and owner drawing to OnCommand, OnClose and OnDrawItem and passes what it does not answer to
 * defaultProc_.
 */
#include "ui/Form.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "model/Error.h"
#include "ui/Dpi.h"
#include "ui/HighContrast.h"
#include "ui/OwnedWindow.h"
#include "ui/SpeedButton.h"
#include "ui/WindowClass.h"

namespace quorvane {
namespace {

struct KindStyle {
    const char* className;
    DWORD style;
    DWORD exStyle;
};

KindStyle StyleOf(const ControlSpec& row) {
    switch (row.kind) {
    // Without SS_NOTIFY a static control is transparent to the mouse: it would report no clicks,
    // and WM_SETCURSOR would not name it, so a clickable row would not get its hand pointer
    // either.
    case ControlKind::Label: return {"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | (row.clickable ? SS_NOTIFY : 0u), 0};
    case ControlKind::Picture: return {"STATIC", SS_OWNERDRAW | (row.clickable ? SS_NOTIFY : 0u), 0};
    case ControlKind::Rule:
        // Clipped by the controls above it, so that a label reaching into it stays whole.
        return {"STATIC", SS_OWNERDRAW | WS_CLIPSIBLINGS, 0};
    case ControlKind::DropDown:
        return {"COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP, 0};
    case ControlKind::SpeedButton: return {kSpeedButtonClass, 0, 0};
    case ControlKind::List:
        // LBS_NOINTEGRALHEIGHT keeps the list at the height the layout gives it; otherwise it
        // would shrink itself to a whole number of rows.
        return {"LISTBOX", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::PushButton: return {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::Edit: return {"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::Progress: return {PROGRESS_CLASSA, PBS_MARQUEE, 0};
    case ControlKind::Note: return {"STATIC", SS_LEFT | SS_NOPREFIX, 0};
    }
    return {"STATIC", 0, 0};
}

// The width of a label's text in its font, measured in a device context of
// the display.
int TextWidth(HDC dc, HFONT font, const std::string& text) {
    RECT extent{};
    SelectedObject selectFont(dc, font);
    // DT_CALCRECT measures without drawing. DT_NOPREFIX counts an ampersand as a character, in
    // step with the SS_NOPREFIX style the labels are made with.
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return extent.right - extent.left;
}

// Where a control is within its parent's client area.
RECT PlaceOf(HWND control) {
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// Asks the control itself, so whatever answers WM_GETDLGCODE as a push button counts as one,
// whether or not it is the default button at the moment.
bool IsPushButton(HWND control) {
    const LRESULT code = SendMessageA(control, WM_GETDLGCODE, 0, 0);
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

}  // namespace

Form::Form(std::span<const ControlSpec> layout, int clientWidth, int clientHeight)
    : layout_(layout), clientWidth_(clientWidth), clientHeight_(clientHeight) {}

// DialogWindowProc clears hwnd_ when its window goes, so a dialog window that is already destroyed
// is not destroyed a second time here.
Form::~Form() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

std::string Form::TextOf(HWND window) {
    // One more than the length, for the terminating zero: "Keep" needs 5 characters. The length
    // reported may be larger than the text, so the string is then cut to the number of characters
    // actually copied.
    std::string text(static_cast<std::size_t>(std::max(0, GetWindowTextLengthA(window))) + 1, '\0');
    const int length = GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(0, length)));
    return text;
}

// Entry i of controls_ belongs to row i of layout_. The second bound matters while CreateControls
// is still filling the list: a row not reached yet falls through to GetDlgItem. Once the window is
// gone the kept handles are stale, so null is given instead.
HWND Form::Control(int id) const {
    // The handles kept at creation: no search among the window's children.
    for (std::size_t i = 0; i < layout_.size() && i < controls_.size(); ++i) {
        if (layout_[i].id == id) return hwnd_ != nullptr ? controls_[i] : nullptr;
    }
    return GetDlgItem(hwnd_, id);
}

HWND Form::ControlNamed(std::string_view name) const {
    for (const ControlSpec& row : layout_) {
        if (row.name == name) return Control(row.id);
    }
    return nullptr;
}

const ControlSpec* Form::SpecOf(HWND control) const {
    // Ids are unique only among the children of one window, so a window with another parent is
    // turned away even if its id equals one of the layout's.
    if (control == nullptr || GetParent(control) != hwnd_) return nullptr;
    const int id = GetDlgCtrlID(control);
    for (const ControlSpec& row : layout_) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

void Form::RegisterFormClass(HINSTANCE instance, const char* className, HICON icon) {
    // A system colour given in place of a brush has to be its index plus one.
    RegisterWindowClass(instance,
                        {className, WindowProc, CS_DBLCLKS, icon, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)});
}

void Form::Create(HINSTANCE instance, const char* className, std::string_view title, DWORD style, DWORD exStyle,
                  HWND owner) {
    const std::string titleText(title);
    // Made at its size for the system's DPI, which is the window's own
    // unless its monitor has another; the layout then has no size to change.
    const RECT frame = WindowRectForClient(clientWidth_, clientHeight_, style, exStyle, WindowDpi(nullptr));
    // The result is not taken here: hwnd_ is set by way of WindowProc, which gets this form as the
    // creation parameter, and Populate raises an error if it is still null.
    CreateWindowExA(exStyle, className, titleText.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, frame.right,
                    frame.bottom, owner, nullptr, instance, this);
    Populate(instance, title);
}

void Form::CreateDialogWindow(HINSTANCE instance, std::string_view title, DWORD style, DWORD exStyle, HWND owner) {
    const std::string titleText(title);
    // Made with no size, as ApplyLayout in Populate gives the frame its size once the window's DPI
    // is known.
    HWND window = CreateWindowExA(exStyle, "#32770", titleText.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                                  owner, nullptr, instance, nullptr);
    if (window != nullptr) {
        // The dialog class's procedure stays below this window's handling.
        hwnd_ = window;
        // The form is stored before the procedure is exchanged, because DialogWindowProc finds it
        // through this value and treats a window without it as a plain dialog.
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        defaultProc_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Form::DialogWindowProc)));
    }
    Populate(instance, title);
}

// The order matters: the places and fonts depend on dpi_, the controls are made at the places, and
// ApplyLayout expects a control for each row. The same places serve both steps, so controls made
// at the right spot are not moved again.
void Form::Populate(HINSTANCE instance, std::string_view title) {
    if (hwnd_ == nullptr) throw Error("Cannot create the window " + std::string(title));
    dpi_ = WindowDpi(hwnd_);
    const std::vector<RECT> places = Places();
    CreateControls(instance, places);
    ApplyLayout(places);
}

// The order of the rows becomes the tab order of the controls, so moving a row in the table
// changes how Tab walks through the window.
void Form::CreateControls(HINSTANCE instance, std::span<const RECT> places) {
    controls_.clear();
    for (std::size_t i = 0; i < layout_.size(); ++i) {
        const ControlSpec& row = layout_[i];
        const RECT& place = places[i];
        const KindStyle kind = StyleOf(row);
        const std::string text(row.text);
        HWND control = CreateWindowExA(kind.exStyle, kind.className, text.c_str(),
                                       WS_CHILD | WS_VISIBLE | kind.style | row.extraStyle, place.left, place.top,
                                       place.right - place.left, place.bottom - place.top, hwnd_,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), instance, nullptr);
        // Controls made before the failure are children of the window and go when it is destroyed.
        if (control == nullptr) throw Error("Cannot create the control " + std::string(row.name));
        controls_.push_back(control);
    }
}

// Fonts are kept by the address of their FontSpec, not by its contents, and are made for the dpi_
// of the moment. The cache therefore has to be emptied when the DPI changes, or text would stay at
// the old size.
HFONT Form::FontFor(const FontSpec* wanted) {
    for (const auto& [key, font] : fonts_) {
        if (key == wanted) return font.Get();
    }
    LOGFONTA logFont{};
    // A negative height asks for the height of the characters rather than of the whole line cell:
    // 11 at 144 DPI is 16.5, rounded to 17 and passed as -17.
    logFont.lfHeight = -ScaleToDpi(wanted->height, dpi_);
    logFont.lfWeight = wanted->weight;
    logFont.lfUnderline = wanted->underline ? TRUE : FALSE;
    logFont.lfCharSet = wanted->charset;
    logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logFont.lfQuality = DEFAULT_QUALITY;
    logFont.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    // Copies at most one character less than the field holds; the structure was zeroed, so the
    // name stays terminated.
    wanted->face.copy(logFont.lfFaceName, sizeof logFont.lfFaceName - 1);
    fonts_.emplace_back(wanted, FontHandle(CreateFontIndirectA(&logFont)));
    return fonts_.back().second.Get();
}

std::vector<RECT> Form::Places() {
    // One device context for every label, each label's text measured once.
    const WindowDc dc(hwnd_);
    std::vector<RECT> places;
    places.reserve(layout_.size());
    for (const ControlSpec& row : layout_) {
        int width = ScaleToDpi(row.width, dpi_);
        int height = ScaleToDpi(row.height, dpi_);
        if (row.kind == ControlKind::DropDown) {
            // A combo box takes the height of its open list as part of its own, so the place
            // reaches further down than the closed field that is seen.
            height += ScaleToDpi(kComboItemHeight, dpi_) * kComboDropRows + 2;  // the dropped-down list
        } else if (row.kind == ControlKind::Label) {
            // Like a label that sizes itself: a font wider than the one the
            // layout was made with widens the label rather than clip its text.
            // Before the controls are made, their text is the layout's.
            const std::string text = controls_.empty() ? std::string(row.text) : TextOf(Control(row.id));
            width = std::max(width, TextWidth(dc.Get(), FontFor(row.font), text));
        }
        // Position and size are scaled separately, and the far edges follow from them. The Keep
        // button at 146, 76 with 75 x 25 becomes 219, 114 with 113 x 38 at 144 DPI, so it ends at
        // 332, 152.
        const int left = ScaleToDpi(row.left, dpi_);
        const int top = ScaleToDpi(row.top, dpi_);
        places.push_back({left, top, left + width, top + height});
    }
    return places;
}

void Form::ApplyLayout(std::span<const RECT> places) {
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_EXSTYLE));
    const RECT frame = WindowRectForClient(clientWidth_, clientHeight_, style, exStyle, dpi_);
    RECT window{};
    GetWindowRect(hwnd_, &window);
    if (window.right - window.left != frame.right || window.bottom - window.top != frame.bottom) {
        SetWindowPos(hwnd_, nullptr, 0, 0, frame.right, frame.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Where the frame drawn differs from the one computed (its metrics lag
    // behind a change of DPI), the client area still gets its exact size.
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int missingWidth = ScaleToDpi(clientWidth_, dpi_) - client.right;
    const int missingHeight = ScaleToDpi(clientHeight_, dpi_) - client.bottom;
    // If 480 pixels were wanted and the client area has 476, the frame is made 4 wider; a negative
    // difference narrows it in the same way.
    if (missingWidth != 0 || missingHeight != 0) {
        SetWindowPos(hwnd_, nullptr, 0, 0, frame.right + missingWidth, frame.bottom + missingHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (std::size_t i = 0; i < layout_.size(); ++i) {
        const ControlSpec& row = layout_[i];
        const RECT& place = places[i];
        HWND control = Control(row.id);
        // No redraw per control, as the whole window is invalidated at the end.
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(row.font)), FALSE);
        if (row.kind == ControlKind::DropDown) {
            const int item = ScaleToDpi(kComboItemHeight, dpi_);
            // Index -1 sets the height of the closed field, index 0 that of the rows in the list.
            SendMessageA(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item);
            SendMessageA(control, CB_SETITEMHEIGHT, 0, item);
        } else if (row.kind == ControlKind::List) {
            SendMessageA(control, LB_SETITEMHEIGHT, 0, ScaleToDpi(kListItemHeight, dpi_));
        }
        // A control made at its place stays there.
        const RECT now = PlaceOf(control);
        // A drop-down's window rectangle covers its closed field while its place includes the
        // list, so the two differ and its size is set again.
        if (!EqualRect(&place, &now)) {
            SetWindowPos(control, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // Runs after every control has its font and place, and also during creation, before Create or
    // CreateDialogWindow has returned.
    OnLayoutApplied();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Form::CenterOnScreen() {
    RECT window{};
    GetWindowRect(hwnd_, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& screen = monitor.rcMonitor;
    // The monitor's own origin is added because only the primary one starts at 0, 0: a window 400
    // wide on a monitor 1920 wide that starts at 1920 goes to 1920 + 760 = 2680.
    SetWindowPos(hwnd_, nullptr, screen.left + (screen.right - screen.left - width) / 2,
                 screen.top + (screen.bottom - screen.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::RestoreFocus() {
    HWND target = focus_;
    // The control remembered may have been destroyed or disabled since; the first tab stop then
    // takes the focus.
    if (target == nullptr || !IsWindow(target) || !IsWindowEnabled(target)) {
        target = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
    }
    if (target != nullptr) SetFocus(target);
}

COLORREF Form::ColorOf(TextColor color) const {
    switch (color) {
    case TextColor::Maroon:
        if (HighContrastOn()) break;  // the user's colours only
        return RGB(128, 0, 0);
    case TextColor::HotLight: return GetSysColor(COLOR_HOTLIGHT);
    case TextColor::WindowText: break;
    }
    return GetSysColor(COLOR_WINDOWTEXT);
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        // On leaving, the focused control is remembered for RestoreFocus. A nonzero high word
        // means the window is minimised, and then no focus is set.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(hwnd_, focus)) focus_ = focus;
        } else if (HIWORD(wParam) == 0) {
            RestoreFocus();
        }
        return 0;
    case WM_SETFOCUS: RestoreFocus(); return 0;
    case DM_GETDEFID: {
        // Enter clicks the push button that has the focus, and nothing else.
        HWND focus = GetFocus();
        // IsDialogMessage asks for this id when Enter is pressed. With 0 as the answer it sends
        // IDOK instead, which the WM_COMMAND case drops.
        if (focus != nullptr && IsChild(hwnd_, focus) && IsPushButton(focus)) {
            return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
        }
        return 0;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // A zero lParam means that no control sent the command, so a real button with one of these
        // ids still gets through to OnCommand.
        if (lParam == 0 && (id == IDOK || id == IDCANCEL)) return 0;  // Enter or Escape elsewhere
        OnCommand(id, HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    }
    // Not passed on, since the default handling would destroy the window; whether it closes is
    // left to OnClose.
    case WM_CLOSE: OnClose(); return 0;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const ControlSpec* row = SpecOf(reinterpret_cast<HWND>(lParam));
        SetTextColor(dc, ColorOf(row != nullptr ? row->color : TextColor::WindowText));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // A system brush, which must not be deleted. Fetched on each call, it follows a change of
        // the system colours.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR: {
        const ControlSpec* row = SpecOf(reinterpret_cast<HWND>(wParam));
        if (row != nullptr && row->clickable && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)));  // IDC_HAND
            return TRUE;
        }
        break;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        const ControlSpec* row = SpecOf(item.hwndItem);
        if (row != nullptr && row->kind == ControlKind::Rule) {
            RECT line = item.rcItem;
            FillRect(item.hDC, &line, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(item.hDC, &line, EDGE_ETCHED, BF_TOP);
        } else {
            OnDrawItem(item);
        }
        return TRUE;
    }
    case WM_MEASUREITEM: {
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // A combo box asks this while it is being created, before CB_SETITEMHEIGHT can be sent, so
        // dpi_ must be set before the controls are made.
        if (item.CtlType == ODT_COMBOBOX) {
            item.itemHeight = static_cast<UINT>(ScaleToDpi(kComboItemHeight, dpi_));
            return TRUE;
        }
        break;
    }
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
    case WM_SETTINGCHANGE:  // high contrast turned on or off, among others
        if (message != WM_SETTINGCHANGE) {
            // Only top-level windows hear of these; the controls need them too.
            for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
                SendMessageA(child, message, wParam, lParam);
            }
        }
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        break;
    case kWmDpiChanged: {
        dpi_ = LOWORD(wParam);
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        // Only the suggested position is used; the size comes from the layout in ApplyLayout, so
        // that rounding does not add up over repeated changes.
        SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Fonts of the previous DPI stay alive until every control has its new one.
        const auto oldFonts = std::move(fonts_);
        // Left empty on purpose, so that FontFor makes each font anew for the DPI just stored.
        fonts_.clear();
        ApplyLayout(Places());
        return 0;
    }
    default: break;
    }
    return CallWindowProcA(defaultProc_, hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Form::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return RouteToOwner<Form>(window, message, wParam, lParam, &Form::hwnd_, &Form::HandleMessage);
}

LRESULT CALLBACK Form::DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* owner = reinterpret_cast<Form*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (owner == nullptr) return DefDlgProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The last message of the window: the link is cut in both directions before it is passed
        // on, so the form no longer uses the handle and a later message finds no form.
        const WNDPROC below = owner->defaultProc_;
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        owner->hwnd_ = nullptr;
        return CallWindowProcA(below, window, message, wParam, lParam);
    }
    // An exception is shown in the error box and the message answered with 0, as none may pass
    // through the system's calls.
    return Guarded(window, LRESULT{0}, [&] { return owner->HandleMessage(message, wParam, lParam); });
}

}  // namespace quorvane
