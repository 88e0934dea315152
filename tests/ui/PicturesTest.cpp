// The pictures: area-average scaling, the choice of the bitmap for a size,
// and what is drawn at 96, 144 and 192 DPI (bitmaps pixel for pixel; the
// logo from the icon's largest image).
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/Dpi.h"
#include "ui/Pictures.h"
#include "ui/Resample.h"

namespace quorvane {
namespace {

// ---- ResampleArea ----------------------------------------------------------

// One-channel pictures (the value in all four bytes) keep the cases short.
PixelImage Grey(int width, int height, std::vector<std::uint8_t> values) {
    PixelImage image{width, height, {}};
    for (std::uint8_t value : values) image.bgra.insert(image.bgra.end(), {value, value, value, value});
    return image;
}

std::vector<std::uint8_t> Channel(const PixelImage& image, int channel) {
    std::vector<std::uint8_t> values;
    for (std::size_t at = static_cast<std::size_t>(channel); at < image.bgra.size(); at += 4)
        values.push_back(image.bgra[at]);
    return values;
}

struct ResampleCase {
    const char* what;
    PixelImage source;
    int width, height;
    std::vector<std::uint8_t> expected;
};

TEST(Pictures_ResampleArea, EachPixelIsTheMeanOfTheAreaItCovers) {
    const ResampleCase cases[] = {
        {"same size", Grey(2, 2, {0, 100, 200, 255}), 2, 2, {0, 100, 200, 255}},
        {"halved", Grey(2, 2, {0, 100, 200, 100}), 1, 1, {100}},
        {"4 to 2 across", Grey(4, 1, {0, 40, 200, 100}), 2, 1, {20, 150}},
        {"3 to 2: the middle pixel shared", Grey(3, 1, {0, 90, 180}), 2, 1, {30, 150}},
        {"doubled", Grey(1, 2, {10, 50}), 2, 4, {10, 10, 10, 10, 50, 50, 50, 50}},
        {"4 x 4 to 3 x 3 keeps a plain area plain", Grey(4, 4, std::vector<std::uint8_t>(16, 77)), 3, 3,
         std::vector<std::uint8_t>(9, 77)},
    };
    for (const ResampleCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PixelImage result = ResampleArea(c.source, c.width, c.height);
        EXPECT_EQ(result.width, c.width);
        EXPECT_EQ(result.height, c.height);
        EXPECT_EQ(Channel(result, 0), c.expected);
    }
}

TEST(Pictures_ResampleArea, TransparentPixelsAddNoColour) {
    // A red opaque pixel beside a transparent one (premultiplied: all zero).
    PixelImage source{2, 1, {0, 0, 255, 255, 0, 0, 0, 0}};
    const PixelImage result = ResampleArea(source, 1, 1);
    EXPECT_EQ(result.bgra, (std::vector<std::uint8_t>{0, 0, 128, 128}));  // half-covered red, no grey
}

// ---- ChooseSourceSize ------------------------------------------------------

TEST(Pictures_ChooseSourceSize, SmallestAtLeastAsWideElseTheLargest) {
    const std::array<SIZE, 3> sizes{{{9, 9}, {14, 14}, {18, 18}}};
    const struct {
        int width;
        std::size_t expected;
    } cases[] = {{9, 0}, {5, 0}, {11, 1}, {14, 1}, {15, 2}, {18, 2}, {27, 2}};
    for (const auto& c : cases) EXPECT_EQ(ChooseSourceSize(sizes, c.width), c.expected) << c.width;
}

// ---- DrawPicture -------------------------------------------------------------

constexpr COLORREF kBackground = RGB(1, 2, 3);  // no picture uses it

// A 32-bit drawing surface filled with kBackground.
class Canvas {
public:
    Canvas(int width, int height) : dc_(CreateCompatibleDC(nullptr)) {
        BITMAPINFO format{};
        format.bmiHeader = {sizeof format.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        section_ = CreateDIBSection(dc_, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous_ = SelectObject(dc_, section_);
        RECT area{0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(kBackground);
        FillRect(dc_, &area, brush);
        DeleteObject(brush);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() {
        SelectObject(dc_, previous_);
        DeleteObject(section_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }

private:
    HDC dc_;
    HBITMAP section_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// The picture drawn at `width` x `height` on kBackground, pixel by pixel.
std::vector<COLORREF> Drawn(Picture picture, int width, int height) {
    Canvas canvas(width, height);
    RECT area{0, 0, width, height};
    EXPECT_TRUE(DrawPicture(canvas.Dc(), picture, area));
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(canvas.Dc(), x, y));
    }
    return pixels;
}

// A bitmap resource as it should appear: its pixels, with those of its
// bottom-left colour showing the background when the picture is transparent.
std::vector<COLORREF> Expected(int bitmapId, bool transparent, int& width, int& height) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    EXPECT_NE(bitmap, nullptr) << bitmapId;
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    width = info.bmWidth;
    height = info.bmHeight;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    const COLORREF key = GetPixel(dc, 0, height - 1);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF pixel = GetPixel(dc, x, y);
            pixels.push_back(transparent && pixel == key ? kBackground : pixel);
        }
    }
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return pixels;
}

struct BitmapCase {
    Picture picture;
    int bitmapId;
    int dpi;
    int width96, height96;  // the picture's size at 96 DPI
    bool transparent;
};

TEST(Pictures_DrawPicture, AtTheDpiOfABitmapThatBitmapIsDrawnPixelForPixel) {
    const BitmapCase cases[] = {
        {Picture::Logo, IDB_LOGO, 96, 128, 128, true},     {Picture::Donate, IDB_DONATE, 96, 53, 31, true},
        {Picture::Flag, IDB_FLAG, 96, 15, 10, false},      {Picture::Plus, IDB_PLUS, 96, 9, 9, true},
        {Picture::Minus, IDB_MINUS, 96, 9, 9, true},       {Picture::Donate, IDB_DONATE_150, 144, 53, 31, true},
        {Picture::Flag, IDB_FLAG_150, 144, 15, 10, false}, {Picture::Plus, IDB_PLUS_150, 144, 9, 9, true},
        {Picture::Minus, IDB_MINUS_150, 144, 9, 9, true},  {Picture::Donate, IDB_DONATE_200, 192, 53, 31, true},
        {Picture::Flag, IDB_FLAG_200, 192, 15, 10, false}, {Picture::Plus, IDB_PLUS_200, 192, 9, 9, true},
        {Picture::Minus, IDB_MINUS_200, 192, 9, 9, true},
    };
    for (const BitmapCase& c : cases) {
        SCOPED_TRACE("bitmap " + std::to_string(c.bitmapId) + " at " + std::to_string(c.dpi) + " DPI");
        int width = 0, height = 0;
        const auto expected = Expected(c.bitmapId, c.transparent, width, height);
        ASSERT_EQ(width, ScaleToDpi(c.width96, static_cast<UINT>(c.dpi)));
        ASSERT_EQ(height, ScaleToDpi(c.height96, static_cast<UINT>(c.dpi)));
        EXPECT_EQ(Drawn(c.picture, width, height), expected);
    }
}

TEST(Pictures_DrawPicture, TheLogoAbove96DpiComesFromTheIconsLargestImage) {
    // At 192 DPI the logo is 256 pixels: the icon's image itself, blended
    // over the background, not the 128-pixel bitmap blown up.
    HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), "MAINICON", IMAGE_ICON, 256, 256, 0));
    ASSERT_NE(icon, nullptr);
    Canvas expected(256, 256);
    DrawIconEx(expected.Dc(), 0, 0, icon, 256, 256, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
    const auto drawn = Drawn(Picture::Logo, 256, 256);
    int differing = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const COLORREF want = GetPixel(expected.Dc(), x, y);
            const COLORREF got = drawn[static_cast<std::size_t>(y) * 256 + x];
            const bool close = std::abs(GetRValue(want) - GetRValue(got)) <= 2 &&
                               std::abs(GetGValue(want) - GetGValue(got)) <= 2 &&
                               std::abs(GetBValue(want) - GetBValue(got)) <= 2;
            differing += close ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);

    // At 144 DPI (192 pixels) it is scaled down from that image: the corners
    // stay background, the screen's right margin is the icon's blue.
    const auto logo = Drawn(Picture::Logo, 192, 192);
    EXPECT_EQ(logo.front(), kBackground);
    EXPECT_EQ(logo.back(), kBackground);
    const COLORREF screen = logo[75 * 192 + 161];
    EXPECT_GT(GetBValue(screen), GetRValue(screen) + 60);
}

TEST(Pictures_DrawPicture, BetweenTheSizesAPictureIsScaledFromTheNextLarger) {
    // 120 DPI: the plus is 11 pixels, from the 14-pixel bitmap. The green
    // sign stays centred on the background, with no key-colour fringe.
    const auto plus = Drawn(Picture::Plus, 11, 11);
    EXPECT_EQ(plus[0], kBackground);
    EXPECT_EQ(plus[5 * 11 + 5], RGB(0x2E, 0x7D, 0x32));
    for (COLORREF pixel : plus) {
        EXPECT_LE(GetRValue(pixel), 0x2E) << "a pixel paler than the sign: the key colour bled in";
    }
}

}  // namespace
}  // namespace quorvane
