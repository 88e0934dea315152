#pragma once
// The layouts of the display dialogs, in pixels at 96 pixels per inch like
// the main window's: the question after a resolution was switched to for a
// trial, and the list of the resolutions offered now.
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

// "Resolutions offered now": client 460 x 262.
inline constexpr int kOfferedDialogClientWidth = 460;
inline constexpr int kOfferedDialogClientHeight = 262;
inline constexpr std::string_view kOfferedDialogTitle = "Resolutions offered now";

namespace offereddialog {
enum Id : int { OfferedList = 100, StoredList, CloseButton, OfferedLabel, StoredLabel };
}  // namespace offereddialog

// Focus order: the offered modes, the stored entries, Close.
inline constexpr std::array<ControlSpec, 5> kOfferedDialogLayout{{
    {offereddialog::OfferedList, "OfferedList", ControlKind::List, 16, 32, 150, 186, ""},
    {offereddialog::StoredList, "StoredList", ControlKind::List, 182, 32, 262, 186, "", &kFormFont,
     TextColor::WindowText, false, LBS_USETABSTOPS},
    {offereddialog::CloseButton, "CloseButton", ControlKind::PushButton, 369, 228, 75, 25, "Close"},
    {offereddialog::OfferedLabel, "OfferedLabel", ControlKind::Label, 16, 14, 150, 13, "Offered now"},
    {offereddialog::StoredLabel, "StoredLabel", ControlKind::Label, 182, 14, 262, 13, "Stored resolutions"},
}};

}  // namespace quorvane
