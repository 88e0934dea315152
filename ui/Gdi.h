#pragma once
// Owners for GDI objects and device contexts, on the one owner template
// (model/UniqueHandle.h): the object is deleted, the device context
// released, or the object selected before put back, when its owner lets go
// of it. Stock objects are never handed to these owners.
#include <windows.h>

#include "model/UniqueHandle.h"

namespace quorvane {

using FontHandle = UniqueHandle<NullHandleTraits<HFONT, DeleteObject>>;
using BitmapHandle = UniqueHandle<NullHandleTraits<HBITMAP, DeleteObject>>;
using BrushHandle = UniqueHandle<NullHandleTraits<HBRUSH, DeleteObject>>;
// A memory device context (CreateCompatibleDC), deleted with its owner.
using MemoryDc = UniqueHandle<NullHandleTraits<HDC, DeleteDC>>;

// A device context and the object selected into it before (SelectObject's
// answer), selected back when the owner lets go.
using SelectionTraits = PairHandleTraits<HDC, HGDIOBJ, SelectObject>;

// Selects an object into a device context for one scope and puts the
// previous one back when the scope ends.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : owner_({dc, SelectObject(dc, object)}) {}

private:
    UniqueHandle<SelectionTraits> owner_;
};

// A window and its device context (GetDC), released when the owner lets go.
using WindowDcTraits = PairHandleTraits<HWND, HDC, ReleaseDC>;

// The device context of a window (GetDC) for one scope; released when the
// scope ends, on every path.
class WindowDc {
public:
    explicit WindowDc(HWND window) {
        if (HDC dc = GetDC(window); dc != nullptr) owner_.Reset({window, dc});
    }
    [[nodiscard]] HDC Get() const { return owner_.Get().second; }

private:
    UniqueHandle<WindowDcTraits> owner_;
};

// Painting a window in answer to WM_PAINT (BeginPaint) for one scope;
// EndPaint runs when the scope ends, also when drawing raises.
class PaintDc {
public:
    explicit PaintDc(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    ~PaintDc() { EndPaint(window_, &paint_); }
    [[nodiscard]] HDC Get() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

}  // namespace quorvane
