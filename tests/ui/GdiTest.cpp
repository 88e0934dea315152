// The device-context scopes give the DC back on every path, also when the
// drawing inside them raises (the speed button's paint draws a picture that
// may raise). ReleaseDC answers 1 for a DC still held and 0 for one already
// given back.
#include "ui/Gdi.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvane {
namespace {

constexpr const char* kClass = "QuorvaneGdiTest";

class DcScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kClass;
        RegisterClassA(&windowClass);  // a cache DC for each GetDC and BeginPaint
        window_ = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr, GetModuleHandleA(nullptr),
                                  nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override { DestroyWindow(window_); }

    // The DC a scope held while drawing inside it raised.
    template <class Scope>
    HDC HeldWhileDrawingRaised() {
        HDC held = nullptr;
        try {
            const Scope scope(window_);
            held = scope.Get();
            throw std::runtime_error("the picture cannot be drawn");
        } catch (const std::runtime_error&) {
        }
        return held;
    }

    HWND window_ = nullptr;
};

TEST_F(DcScopeTest, ADcStillHeldIsReleasedOnlyOnce) {
    // What an unscoped BeginPaint left behind before: the DC is still held.
    PAINTSTRUCT paint{};
    HDC raw = BeginPaint(window_, &paint);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(ReleaseDC(window_, raw), 1);
    EXPECT_EQ(ReleaseDC(window_, raw), 0);
}

TEST_F(DcScopeTest, PaintDcEndsThePaintWhenDrawingRaises) {
    HDC held = HeldWhileDrawingRaised<PaintDc>();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(ReleaseDC(window_, held), 0);
}

TEST_F(DcScopeTest, WindowDcIsReleasedWhenDrawingRaises) {
    HDC held = HeldWhileDrawingRaised<WindowDc>();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(ReleaseDC(window_, held), 0);
}

}  // namespace
}  // namespace quorvane
