#pragma once
// What the dialogs that show rows in a report list view share ("Resolutions
// offered now", "Resolutions for this monitor"): a system dialog built from
// a template in memory, the adapter's monitors at the top, the rows in a
// list, the selected row in full in a read-only box under it (and as the
// row's tooltip), the buttons at the bottom right, sized to its content.
//
// A dialog derives from ReportDialog, fills and places its own controls in
// Initialize (with the placing helpers below) and answers its buttons in
// OnCommand; the rows' details, tooltips and the dialog's running are here.
#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ui/DialogTemplate.h"

namespace quorvane {

class ReportDialog {
public:
    ReportDialog(const ReportDialog&) = delete;
    ReportDialog& operator=(const ReportDialog&) = delete;

protected:
    // `listId` the list view of the rows, `detailsId` the box under it.
    ReportDialog(int listId, int detailsId) : listId_(listId), detailsId_(detailsId) {}
    virtual ~ReportDialog() = default;

    // Opens the dialog made from `layout` over `owner` and waits until it is
    // closed; gives EndDialog's result. Raises Error "The dialog of `what`
    // cannot be opened (error N)".
    INT_PTR Run(HWND owner, const DialogTemplate& layout, const std::string& what);

    virtual std::size_t RowCount() const = 0;
    // A row in full: the text under the list while it is selected, and its tooltip.
    virtual std::string RowDetails(std::size_t row) const = 0;
    // What the box under the list says where the list has no row.
    virtual std::string NoRowDetails() const { return {}; }
    // Fills and places the controls, sets the focus (the dialog is attached).
    virtual void Initialize(HWND dialog) = 0;
    // A button or Enter/Esc (IDOK, IDCANCEL).
    virtual void OnCommand(HWND dialog, int id) = 0;
    // A row's state changed, after a newly selected row was shown in full.
    virtual void OnRowStateChanged(HWND /*dialog*/, const NMLISTVIEW& /*change*/) {}

    // Shows row `row` in full under the list; for -1 nothing, or
    // NoRowDetails where the list has no row.
    void ShowDetails(HWND dialog, int row) const;
    HWND List(HWND dialog) const { return GetDlgItem(dialog, listId_); }

private:
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    bool OnNotify(HWND dialog, NMHDR* header);

    int listId_;
    int detailsId_;
    std::string tip_;  // the text of the last tooltip asked for
};

// A report dialog's template (list views loaded), starting with the monitor
// label and lines; the dialog adds its own items, with these styles for its
// list of rows and the box under it.
DialogTemplate ReportDialogTemplate(int monitorLabelId, int monitorLinesId);
inline constexpr DWORD kReportListStyle = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP;
inline constexpr DWORD kDetailsStyle =
    ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP;

// The sizes a report dialog is laid out with, in pixels: the margin round
// the content, a line of text, a control's two edges, a vertical scroll bar.
struct ReportMetrics {
    int margin = 0;
    int line = 0;
    int edge = 0;
    int scroll = 0;
};
ReportMetrics MetricsOf(HWND dialog);

// The height of a list view (report) showing `rows` rows, edges included.
int ReportListHeight(HWND list, int rows, const ReportMetrics& metrics);

// Places the monitor label and its `lines` lines at the top of the content
// (`content` wide); gives the top of what comes next.
int PlaceMonitorLines(HWND dialog, int labelId, int linesId, std::size_t lines, const ReportMetrics& metrics,
                      int content);

// Places, under the list that ends at `listBottom`, the box for the selected
// row (`detailsLines` lines high) and under it the buttons, {id, width} from
// the right; then gives the dialog its size.
void PlaceDetailsAndButtons(HWND dialog, int detailsId, int detailsLines,
                            const std::vector<std::pair<int, int>>& buttonsFromRight, const ReportMetrics& metrics,
                            int content, int listBottom);

}  // namespace quorvane
