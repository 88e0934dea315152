#include "ui/Pictures.h"

#include <map>

#include "ui/Gdi.h"

namespace quorvane {

HBITMAP PictureBitmap(Picture picture) {
    static std::map<Picture, BitmapHandle> loaded;
    auto found = loaded.find(picture);
    if (found == loaded.end()) {
        auto* bitmap = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr),
                                                       MAKEINTRESOURCEA(static_cast<int>(picture)),
                                                       IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        found = loaded.emplace(picture, BitmapHandle(bitmap)).first;
    }
    return found->second.Get();
}

void DrawPicture(HDC dc, HBITMAP bitmap, const RECT& target, bool transparent) {
    if (bitmap == nullptr) return;
    BITMAP info{};
    if (GetObjectA(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) return;
    const MemoryDc source(CreateCompatibleDC(dc));
    SelectedObject selected(source.Get(), bitmap);
    const int width = target.right - target.left;
    const int height = target.bottom - target.top;
    if (transparent) {
        const COLORREF key = GetPixel(source.Get(), 0, info.bmHeight - 1);
        TransparentBlt(dc, target.left, target.top, width, height, source.Get(), 0, 0, info.bmWidth,
                       info.bmHeight, key);
    } else {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, target.left, target.top, width, height, source.Get(), 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
    }
}

}  // namespace quorvane
