/*
 * Draws the program's pictures at whatever size the caller's rectangle has. DrawPicture picks the
 * best stored size; an exact match is copied straight from its bitmap, with a colour key where the
 * artwork is transparent. Any other size is turned into premultiplied pixels, resampled once and
 * blended over the background. Loaded bitmaps and scaled images stay in static maps until the
 * program ends, so repeated painting does not load or scale again.
 */
#include "ui/Pictures.h"

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "ui/Gdi.h"
#include "ui/Resample.h"

namespace quorvane {
namespace {

constexpr const char* kProgramIconName = "MAINICON";
constexpr int kLargestIconSize = 256;

// One size of a picture: a bitmap resource, or (identifier 0) the icon's
// 256-pixel image.
struct Source {
    int bitmapId;
    SIZE size;
};

// Only the first `count` sources are real; the rest of the array is zero. ChooseSourceSize relies
// on the ascending order.
struct Artwork {
    Picture picture;
    bool transparent;
    std::array<Source, 3> sources;  // smallest first
    std::size_t count;
};

// Each size must equal that of the bitmap resource itself, because DrawPicture compares it with
// the target to decide whether the bitmap can be copied unscaled.
constexpr std::array<Artwork, 5> kArtwork{{
    {Picture::Logo, true, {{{IDB_LOGO, {128, 128}}, {0, {kLargestIconSize, kLargestIconSize}}}}, 2},
    {Picture::Donate, true, {{{IDB_DONATE, {53, 31}}, {IDB_DONATE_150, {80, 47}}, {IDB_DONATE_200, {106, 62}}}}, 3},
    {Picture::Flag, false, {{{IDB_FLAG, {15, 10}}, {IDB_FLAG_150, {23, 15}}, {IDB_FLAG_200, {30, 20}}}}, 3},
    {Picture::Plus, true, {{{IDB_PLUS, {9, 9}}, {IDB_PLUS_150, {14, 14}}, {IDB_PLUS_200, {18, 18}}}}, 3},
    {Picture::Minus, true, {{{IDB_MINUS, {9, 9}}, {IDB_MINUS_150, {14, 14}}, {IDB_MINUS_200, {18, 18}}}}, 3},
}};

const Artwork& ArtworkOf(Picture picture) {
    for (const Artwork& art : kArtwork) {
        if (art.picture == picture) return art;
    }
    // A value without an entry falls back on the first one, the logo.
    return kArtwork.front();
}

// The bitmap, loaded once from the program's resources and kept until the
// program ends; null when the program has no such resource.
HBITMAP ResourceBitmap(int id) {
    static std::map<int, BitmapHandle> loaded;
    auto found = loaded.find(id);
    if (found == loaded.end()) {
        // LR_CREATEDIBSECTION keeps the resource's own colour depth, which PixelsOf needs to tell
        // whether there can be alpha. A failed load is stored as null too and is not tried again.
        auto* bitmap = static_cast<HBITMAP>(
            LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        found = loaded.emplace(id, BitmapHandle(bitmap)).first;
    }
    return found->second.Get();
}

// The pixels of a bitmap as premultiplied 32-bit pixels. With `keyed`, the
// pixels of its bottom-left colour become transparent; otherwise a bitmap
// without alpha (all zero) is opaque.
std::optional<PixelImage> PixelsOf(HBITMAP bitmap, bool keyed) {
    BITMAP info{};
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
        return std::nullopt;
    }
    // Four bytes per pixel, so rows need no padding: 53 by 31 pixels take 6572 bytes.
    PixelImage image{info.bmWidth, info.bmHeight,
                     std::vector<std::uint8_t>(static_cast<std::size_t>(info.bmWidth) * info.bmHeight * 4)};
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = info.bmWidth;
    format.bmiHeader.biHeight = -info.bmHeight;  // rows from the top
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    const MemoryDc screen(CreateCompatibleDC(nullptr));
    if (GetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(info.bmHeight), image.bgra.data(), &format,
                  DIB_RGB_COLORS) == 0) {
        return std::nullopt;
    }
    // Only a 32-bit bitmap can carry alpha, and many leave that byte at zero throughout; taken
    // literally, such a picture would be invisible.
    const bool hasAlpha = info.bmBitsPixel == 32 && [&] {
        for (std::size_t at = 3; at < image.bgra.size(); at += 4) {
            if (image.bgra[at] != 0) return true;
        }
        return false;
    }();
    // Rows run from the top, so the last row starts at (height - 1) * width * 4, which is 6360 for
    // 53 by 31. The key is copied because the loop below overwrites the pixels, this one included.
    const std::size_t bottomLeft = static_cast<std::size_t>(info.bmHeight - 1) * info.bmWidth * 4;
    const std::array<std::uint8_t, 3> key{image.bgra[bottomLeft], image.bgra[bottomLeft + 1],
                                          image.bgra[bottomLeft + 2]};
    for (std::size_t at = 0; at < image.bgra.size(); at += 4) {
        std::uint8_t* pixel = &image.bgra[at];
        if (!hasAlpha) pixel[3] = 255;
        // The key is compared before the colours are multiplied by alpha, while they still have
        // their original values. The 127 rounds to the nearest value: 200 at alpha 128 gives 25727
        // / 255 = 100, and alpha 255 leaves a colour unchanged.
        if (keyed && pixel[0] == key[0] && pixel[1] == key[1] && pixel[2] == key[2]) pixel[3] = 0;
        for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>((pixel[c] * pixel[3] + 127) / 255);
    }
    return image;
}

// The icon's 256-pixel image as premultiplied pixels.
std::optional<PixelImage> LargestIconPixels() {
    // A shared icon belongs to the system and must not be destroyed here.
    auto* icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), kProgramIconName, IMAGE_ICON,
                                               kLargestIconSize, kLargestIconSize, LR_SHARED));
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) return std::nullopt;
    // GetIconInfo creates both bitmaps for the caller, so the mask needs an owner as well, though
    // only the colours are read.
    BitmapHandle color(info.hbmColor);
    BitmapHandle mask(info.hbmMask);
    return PixelsOf(color.Get(), false);
}

// Draws premultiplied pixels at `target`, blended over what is there.
void BlendPixels(HDC dc, const PixelImage& image, const RECT& target) {
    // Only the target's top left corner is used; the extent is the image's own, so the image must
    // already have the target's size.
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = image.width;
    format.bmiHeader.biHeight = -image.height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    BitmapHandle section(CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!section || bits == nullptr) return;
    std::copy(image.bgra.begin(), image.bgra.end(), static_cast<std::uint8_t*>(bits));
    GdiFlush();
    // Destruction runs in reverse order: the selection goes first, then the DC, then the bitmap,
    // which GDI would not delete while a DC still holds it.
    const MemoryDc source(CreateCompatibleDC(dc));
    SelectedObject selected(source.Get(), section.Get());
    // AC_SRC_ALPHA expects colours already multiplied by their alpha, as PixelsOf makes them; 255
    // adds no further fading.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // gdi32's own entry points: msimg32, which offers the same under the
    // names without "Gdi", is no known system DLL.
    GdiAlphaBlend(dc, target.left, target.top, image.width, image.height, source.Get(), 0, 0, image.width, image.height,
                  blend);
}

// Draws a bitmap of the target's size as it is.
void DrawAsItIs(HDC dc, HBITMAP bitmap, const RECT& target, bool transparent) {
    const MemoryDc source(CreateCompatibleDC(dc));
    SelectedObject selected(source.Get(), bitmap);
    const int width = target.right - target.left;
    const int height = target.bottom - target.top;
    if (transparent) {
        // The same bottom-left key as in PixelsOf. It is found by the target's height, which is
        // why the bitmap must have exactly that size.
        const COLORREF key = GetPixel(source.Get(), 0, height - 1);
        GdiTransparentBlt(dc, target.left, target.top, width, height, source.Get(), 0, 0, width, height, key);
    } else {
        BitBlt(dc, target.left, target.top, width, height, source.Get(), 0, 0, SRCCOPY);
    }
}

}  // namespace

HICON ProgramIcon(HINSTANCE instance) {
    // LR_SHARED leaves the icon with the system, so the caller must not destroy it.
    const int size = GetSystemMetrics(SM_CXICON);
    return static_cast<HICON>(LoadImageA(instance, kProgramIconName, IMAGE_ICON, size, size, LR_SHARED));
}

// Gives the first source at least as wide as the target, as shrinking loses less than enlarging,
// or else the largest. With widths 9, 14 and 18, a target of 10 gives index 1 and one of 24 gives
// index 2. Heights play no part, and an empty span gives 0, which is then no valid index.
std::size_t ChooseSourceSize(std::span<const SIZE> sizes, int width) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i].cx >= width) return i;
    }
    return sizes.empty() ? 0 : sizes.size() - 1;
}

bool DrawPicture(HDC dc, Picture picture, const RECT& target) {
    const Artwork& art = ArtworkOf(picture);
    const int width = target.right - target.left;
    const int height = target.bottom - target.top;
    // An empty target has nothing to draw and counts as success; false is kept for a picture that
    // could not be loaded.
    if (width <= 0 || height <= 0) return true;
    std::array<SIZE, 3> sizes{};
    for (std::size_t i = 0; i < art.count; ++i) sizes[i] = art.sources[i].size;
    // The span ends at art.count, or a target wider than the logo's 256 pixels would choose the
    // empty third source.
    const Source& source = art.sources[ChooseSourceSize(std::span(sizes.data(), art.count), width)];
    if (source.bitmapId != 0 && source.size.cx == width && source.size.cy == height) {
        HBITMAP bitmap = ResourceBitmap(source.bitmapId);
        if (bitmap == nullptr) return false;
        DrawAsItIs(dc, bitmap, target, art.transparent);
        return true;
    }
    // A size of its own: scaled from the chosen source, cached per size.
    static std::map<std::pair<int, std::pair<int, int>>, PixelImage> scaled;
    // Width and height are both in the key, since the target may stretch the picture. Every size
    // drawn stays in memory, while a failure is not cached here.
    const auto key = std::make_pair(static_cast<int>(picture), std::make_pair(width, height));
    auto found = scaled.find(key);
    if (found == scaled.end()) {
        const auto pixels =
            source.bitmapId != 0 ? PixelsOf(ResourceBitmap(source.bitmapId), art.transparent) : LargestIconPixels();
        if (!pixels) return false;
        found = scaled.emplace(key, ResampleArea(*pixels, width, height)).first;
    }
    BlendPixels(dc, found->second, target);
    return true;
}

}  // namespace quorvane
