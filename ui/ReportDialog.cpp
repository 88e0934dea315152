/*
 * Runs a modal dialog from a template in memory and routes its messages to the object behind it.
 * Run passes the object as the creation parameter, Proc stores it in the dialog's DWLP_USER slot
 * at WM_INITDIALOG, and later messages fetch it from there. OnNotify keeps the details box and the
 * tooltip in step with the list. The free functions lay the dialog out from the top down:
 * PlaceMonitorLines gives the position where the list can start, and PlaceDetailsAndButtons
 * continues from the list's bottom.
 */
#include "ui/ReportDialog.h"

#include "model/Error.h"
#include "ui/Application.h"
#include "ui/ModalDialog.h"
#include "ui/ReportList.h"

namespace quorvane {
namespace {

constexpr UINT kShownMessage = WM_APP + 1;

}  // namespace

INT_PTR ReportDialog::Run(HWND owner, const DialogTemplate& layout, const std::string& what) {
    const INT_PTR result =
        DialogBoxIndirectParamA(InstanceOf(owner), layout.Get(), owner, Proc, reinterpret_cast<LPARAM>(this));
    // -1 is the system's own failure value, so a dialog must not end itself with -1 as its result.
    if (result == -1) {
        throw Error("The dialog of " + what + " cannot be opened (error " + std::to_string(GetLastError()) + ")");
    }
    return result;
}

void ReportDialog::ShowDetails(HWND dialog, int row) const {
    const std::size_t rows = RowCount();
    // The sign is tested before the cast, which would turn -1 into a huge index. With three rows,
    // -1 or 3 empties the box; NoRowDetails is used only when there are no rows at all.
    const std::string text = row >= 0 && static_cast<std::size_t>(row) < rows
                                 ? RowDetails(static_cast<std::size_t>(row))
                             : rows == 0 ? NoRowDetails()
                                         : "";
    SetDlgItemTextA(dialog, detailsId_, text.c_str());
}

bool ReportDialog::OnNotify(HWND dialog, NMHDR* header) {
    if (static_cast<int>(header->idFrom) != listId_) return false;
    if (header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
        if ((change->uChanged & LVIF_STATE) == 0) return true;
        // Moving the selection reports both the row left and the row entered; only the latter
        // refills the box. A mere focus change leaves it alone.
        if ((change->uNewState & LVIS_SELECTED) != 0 && (change->uOldState & LVIS_SELECTED) == 0) {
            ShowDetails(dialog, change->iItem);
        }
        OnRowStateChanged(dialog, *change);
        return true;
    }
    if (header->code == LVN_GETINFOTIPA || header->code == LVN_GETINFOTIPW) {
        // The row in full as the list view's tooltip.
        const int row = InfoTipRow(header);
        // -1 also stands for a request without room for text, so AnswerInfoTip is not reached with
        // an empty buffer.
        if (row < 0 || static_cast<std::size_t>(row) >= RowCount()) return true;
        tip_ = RowDetails(static_cast<std::size_t>(row));
        AnswerInfoTip(header, tip_);
        return true;
    }
    return false;
}

INT_PTR CALLBACK ReportDialog::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        reinterpret_cast<ReportDialog*>(lParam)->Initialize(dialog);
        // Posted rather than called, so that it is handled after WM_INITDIALOG has returned.
        PostMessageA(dialog, kShownMessage, 0, 0);
        return FALSE;  // the focus is set
    }
    auto* self = reinterpret_cast<ReportDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, while the slot is still
    // zero.
    if (self == nullptr) return FALSE;
    switch (message) {
    case kShownMessage: NotifyDialogShown(dialog); return TRUE;
    case WM_COMMAND: self->OnCommand(dialog, LOWORD(wParam)); return TRUE;
    case WM_NOTIFY: return self->OnNotify(dialog, reinterpret_cast<NMHDR*>(lParam)) ? TRUE : FALSE;
    default: return FALSE;
    }
}

DialogTemplate ReportDialogTemplate(int monitorLabelId, int monitorLinesId) {
    // The list view class has to be registered before the dialog is created, or creating its list
    // would fail and the dialog with it.
    LoadCommonControls(ICC_LISTVIEW_CLASSES);
    DialogTemplate layout(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME, u"Segoe UI", 8);
    layout.Item(monitorLabelId, SS_LEFT | SS_NOPREFIX, kStaticAtom);
    layout.Item(monitorLinesId, SS_LEFT | SS_NOPREFIX, kStaticAtom);
    return layout;
}

ReportMetrics MetricsOf(HWND dialog) {
    return {DluX(dialog, 7), static_cast<int>(TextExtent(dialog, {"Xy"}).cy), 2 * GetSystemMetrics(SM_CXEDGE),
            GetSystemMetrics(SM_CXVSCROLL)};
}

int ReportListHeight(HWND list, int rows, const ReportMetrics& metrics) {
    // -1 for both dimensions makes the list use its current size for the estimate. The result
    // packs the width in the low word and the height in the high word.
    return HIWORD(ListView_ApproximateViewRect(list, -1, -1, rows)) + metrics.edge;
}

// With a margin of 10, lines of 15, gaps of 3 and 11 pixels and two monitor lines, the label is at
// 10, the lines are at 28 and 30 high, and the result is 69.
int PlaceMonitorLines(HWND dialog, int labelId, int linesId, std::size_t lines, const ReportMetrics& metrics,
                      int content) {
    int top = metrics.margin;
    PlaceControl(dialog, labelId, metrics.margin, top, content, metrics.line);
    top += metrics.line + DluY(dialog, 2);
    const int height = metrics.line * static_cast<int>(lines);
    PlaceControl(dialog, linesId, metrics.margin, top, content, height);
    return top + height + DluY(dialog, 7);
}

void PlaceDetailsAndButtons(HWND dialog, int detailsId, int detailsLines,
                            const std::vector<std::pair<int, int>>& buttonsFromRight, const ReportMetrics& metrics,
                            int content, int listBottom) {
    int top = listBottom + DluY(dialog, 4);
    const int detailsHeight = metrics.line * detailsLines + metrics.edge + DluY(dialog, 2);
    PlaceControl(dialog, detailsId, metrics.margin, top, content, detailsHeight);
    top += detailsHeight + DluY(dialog, 7);
    const int buttonHeight = DluY(dialog, 14);
    int right = metrics.margin + content;
    // Works leftwards from the content's right edge. With a margin of 10, content of 400, a gap of
    // 6 and two buttons 80 wide, the first is placed at 330 and the second at 244.
    for (const auto& [id, width] : buttonsFromRight) {
        PlaceControl(dialog, id, right - width, top, width, buttonHeight);
        right -= width + DluX(dialog, 4);
    }
    top += buttonHeight + metrics.margin;
    SizeAndCentre(dialog, content + 2 * metrics.margin, top);
}

}  // namespace quorvane
