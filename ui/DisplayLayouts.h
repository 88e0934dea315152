#pragma once
// The layout of the display dialog with fixed places, in pixels at 96 pixels
// per inch like the main window's: the question after a resolution was
// switched to for a trial.
#include <array>
#include <string_view>

#include "ui/Layout.h"

namespace quorvane {

inline constexpr FontSpec kBoldFormFont{"Segoe UI", 11, FW_BOLD, false, EASTEUROPE_CHARSET};

// "Keep this resolution?": client 320 x 113.
inline constexpr int kKeepDialogClientWidth = 320;
inline constexpr int kKeepDialogClientHeight = 113;
inline constexpr std::string_view kKeepDialogTitle = "Try resolution";
inline constexpr int kKeepSeconds = 15;

namespace keepdialog {
enum Id : int { KeepButton = 100, GoBackButton, Question, Shown, Countdown };
}  // namespace keepdialog

// Focus order: Keep, Go back; "Go back" has the focus at first.
inline constexpr std::array<ControlSpec, 5> kKeepDialogLayout{{
    {keepdialog::KeepButton, "KeepButton", ControlKind::PushButton, 146, 76, 75, 25, "Keep"},
    {keepdialog::GoBackButton, "GoBackButton", ControlKind::PushButton, 229, 76, 75, 25, "Go back"},
    {keepdialog::Question, "Question", ControlKind::Label, 16, 14, 288, 13, "Keep this resolution?", &kBoldFormFont},
    {keepdialog::Shown, "Shown", ControlKind::Label, 16, 34, 288, 13, ""},
    {keepdialog::Countdown, "Countdown", ControlKind::Label, 16, 52, 288, 13, ""},
}};

}  // namespace quorvane
