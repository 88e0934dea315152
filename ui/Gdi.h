#pragma once
// Owners for GDI objects and device contexts: the object is deleted, or the
// device context released, when its owner lets go of it. Stock objects are
// never handed to these owners.
#include <windows.h>

#include "model/UniqueHandle.h"

namespace quorvane {

using FontHandle = UniqueHandle<NullHandleTraits<HFONT, DeleteObject>>;
using BitmapHandle = UniqueHandle<NullHandleTraits<HBITMAP, DeleteObject>>;
using BrushHandle = UniqueHandle<NullHandleTraits<HBRUSH, DeleteObject>>;
// A memory device context (CreateCompatibleDC), deleted with its owner.
using MemoryDc = UniqueHandle<NullHandleTraits<HDC, DeleteDC>>;

// Selects an object into a device context for one scope and puts the
// previous one back when the scope ends.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() { SelectObject(dc_, previous_); }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// The device context of a window (GetDC) for one scope; released when the
// scope ends, on every path.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc() {
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
    }
    [[nodiscard]] HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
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
