/*
 * Builds dialog templates word by word in memory, then measures and places what was created from
 * them. The constructor writes the header and each Item call appends one control, so the order of
 * the writes is the binary layout Windows reads. Every size in the template is zero; once the
 * dialog exists, the functions below turn dialog units and texts into pixels, and SizeAndCentre
 * gives the window its final size.
 */
#include "ui/DialogTemplate.h"

#include <algorithm>

#include "ui/Gdi.h"

namespace quorvane {

DialogTemplate::DialogTemplate(DWORD style, std::u16string_view font, WORD pointSize) {
    // DS_SETFONT announces the point size and font name after the title; without it they would not
    // be read as part of the header.
    Dword(style | DS_SETFONT);
    Dword(0);                                         // extended style
    words_.push_back(0);                              // item count, counted as items are added
    for (int i = 0; i < 4; ++i) words_.push_back(0);  // position and size: set after creation
    words_.push_back(0);                              // no menu
    words_.push_back(0);                              // the dialog class
    words_.push_back(0);                              // no title yet
    words_.push_back(pointSize);
    Text(font);
}

void DialogTemplate::Item(int id, DWORD style, WORD atom, std::u16string_view className) {
    // Each item must start on a DWORD boundary. The header takes 14 words plus the font name's
    // letters: eight letters give 22 and need no padding, seven give 21 and get one zero word.
    if (words_.size() % 2 != 0) words_.push_back(0);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    for (int i = 0; i < 4; ++i) words_.push_back(0);
    words_.push_back(static_cast<WORD>(id));
    if (atom != 0) {
        // 0xFFFF in place of a string says that the next word is a predefined class atom.
        words_.push_back(0xFFFF);
        words_.push_back(atom);
    } else {
        Text(className);
    }
    words_.push_back(0);  // no text
    words_.push_back(0);  // no creation data
    // Word 4 is the item count, right after the two DWORDs of style and extended style.
    ++words_[4];
}

void DialogTemplate::Dword(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
}

void DialogTemplate::Text(std::u16string_view text) {
    for (char16_t c : text) words_.push_back(static_cast<WORD>(c));
    words_.push_back(0);
}

// A horizontal unit is a quarter of the font's average character width: at 6 pixels, 8 units give
// 12. Vertical units are eighths of its height.
int DluX(HWND dialog, int units) {
    RECT rect{0, 0, units, 0};
    MapDialogRect(dialog, &rect);
    return rect.right;
}

int DluY(HWND dialog, int units) {
    RECT rect{0, 0, 0, units};
    MapDialogRect(dialog, &rect);
    return rect.bottom;
}

SIZE TextExtent(HWND dialog, const std::vector<std::string>& texts) {
    const WindowDc windowDc(dialog);
    HDC dc = windowDc.Get();
    // A fresh device context has the system font, so the dialog's own must be selected before
    // measuring.
    const SelectedObject font(dc, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    SIZE most{0, 0};
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    // The height comes from the font, not the texts, so it holds for an empty list too.
    most.cy = metrics.tmHeight;
    for (const std::string& text : texts) {
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        most.cx = std::max(most.cx, size.cx);
    }
    return most;
}

void PlaceControl(HWND dialog, int id, int left, int top, int width, int height) {
    // FALSE leaves out the repaint; moving a control in a visible dialog needs an invalidation
    // afterwards.
    MoveWindow(GetDlgItem(dialog, id), left, top, width, height, FALSE);
}

std::string JoinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

namespace {

// The frame sizes are totals of both sides, caption included.
struct Surroundings {
    RECT work;
    int frameWidth, frameHeight;
};

Surroundings SurroundingsOf(HWND dialog) {
    HMONITOR monitor =
        MonitorFromWindow(GetParent(dialog) != nullptr ? GetParent(dialog) : dialog, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoA(monitor, &info);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE));
    RECT frame{0, 0, 0, 0};
    // An empty client rectangle grows outwards to the frame alone: -8, -31, 8, 8 would give 16
    // wide and 39 high.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return {info.rcWork, frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace

int MostContentWidth(HWND dialog, int margin) {
    const Surroundings around = SurroundingsOf(dialog);
    // With a work area 1920 wide, a frame of 16 and a margin of 12, this leaves 1880.
    return (around.work.right - around.work.left) - around.frameWidth - 2 * margin;
}

void SizeAndCentre(HWND dialog, int clientWidth, int clientHeight) {
    const Surroundings around = SurroundingsOf(dialog);
    const RECT& work = around.work;
    const int width = clientWidth + around.frameWidth;
    const int height = clientHeight + around.frameHeight;
    // A width of 536 in a work area of 1920 starts 692 from its left edge. A dialog larger than
    // the area starts at its edge, which keeps the caption reachable.
    const int left = work.left + std::max(0, (static_cast<int>(work.right - work.left) - width) / 2);
    const int upper = work.top + std::max(0, (static_cast<int>(work.bottom - work.top) - height) / 2);
    SetWindowPos(dialog, nullptr, left, upper, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace quorvane
