/*
 * Shows, for reading only, the modes offered now beside the stored resolutions with their state at
 * the driver and on the monitors. StoredRows works out the texts once, in the dialog's
 * constructor; Initialize fills both lists, sizes them from their texts and places them side by
 * side above the details. The functions that build and show the monitor lines stand outside the
 * class, since the dialog of proposed resolutions uses ShowMonitorLines too.
 */
#include "ui/OfferedModesDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "ui/Application.h"
#include "ui/DialogTemplate.h"
#include "ui/ReportDialog.h"
#include "ui/ReportList.h"

namespace quorvane {
namespace {

// Bounds on the shared height of the two lists, in rows; longer content scrolls.
constexpr int kLeastRows = 8;
constexpr int kMostRows = 16;
constexpr int kDetailsLines = 3;

// One item per row in the same order, so an item's number is its index in the dialog's rows_. The
// three texts must follow the order of the headers.
void FillStoredList(HWND list, const std::vector<StoredRow>& rows) {
    std::vector<std::vector<std::string>> texts;
    for (const StoredRow& row : rows) texts.push_back({row.entry, row.driver, row.monitor});
    FillReportList(list, {"Resolution", "Driver", "Monitor"}, texts);
}

class OfferedModesDialog : public ReportDialog {
public:
    explicit OfferedModesDialog(const OfferedModesData& data)
        : ReportDialog(offereddialog::StoredList, offereddialog::Details), data_(data), rows_(StoredRows(data)) {}

    void Show(HWND owner, const DialogTemplate& layout) { Run(owner, layout, "the resolutions offered now"); }

private:
    std::size_t RowCount() const override { return rows_.size(); }
    std::string RowDetails(std::size_t row) const override { return DetailsLine(rows_[row]); }

    void Initialize(HWND dialog) override {
        std::string title = std::string(kOfferedDialogTitle) + " - " + data_.adapter;
        // Only the first output is named, even where there are several; the test is needed because
        // front() on an empty vector is undefined.
        if (!data_.offered.outputs.empty()) title += " (" + data_.offered.outputs.front().name + ")";
        SetWindowTextA(dialog, title.c_str());

        const std::vector<std::string> monitorLines =
            ShowMonitorLines(dialog, offereddialog::MonitorLabel, offereddialog::MonitorLines, data_.monitors);
        SetDlgItemTextA(dialog, offereddialog::OfferedLabel, "Offered now");
        SetDlgItemTextA(dialog, offereddialog::StoredLabel, "Stored resolutions");
        SetDlgItemTextA(dialog, offereddialog::CloseButton, "Close");

        HWND offered = GetDlgItem(dialog, offereddialog::OfferedList);
        std::vector<std::string> offeredTexts;
        for (const DisplayMode& mode : data_.offered.modes) offeredTexts.push_back(ModeTextOf(mode));
        // The placeholder gives the list box an item to select and a text to measure when no mode
        // is offered.
        if (offeredTexts.empty()) offeredTexts.push_back("(none)");
        for (const std::string& text : offeredTexts) {
            SendMessageA(offered, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        SendMessageA(offered, LB_SETCURSEL, 0, 0);

        HWND stored = List(dialog);
        FillStoredList(stored, rows_);

        // Sizes from the content.
        const ReportMetrics metrics = MetricsOf(dialog);
        const int gap = DluX(dialog, 4);
        // The list box does not size itself to its items, so its width is the longest text plus
        // border, scroll bar and a gap, and at least 70 dialog units.
        const int offeredWidth = std::max(DluX(dialog, 70), static_cast<int>(TextExtent(dialog, offeredTexts).cx) +
                                                                metrics.edge + metrics.scroll + gap);
        int storedWidth = metrics.edge + metrics.scroll + ColumnsWidth(stored);
        // Both lists get the height that the longer one needs: 5 stored and 12 offered entries
        // make 12 rows, 2 and 3 make 8, and 30 in either makes 16.
        const int rows =
            std::clamp(static_cast<int>(std::max(rows_.size(), offeredTexts.size())), kLeastRows, kMostRows);
        const int listHeight = ReportListHeight(stored, rows, metrics);

        // As wide as the content wants, within the screen's work area.
        const int mostContent = MostContentWidth(dialog, metrics.margin);
        const int monitorWidth = TextExtent(dialog, monitorLines).cx;
        // The monitor lines can ask for more width than the two lists together; the limit of the
        // work area is applied last and overrules every wish.
        const int content =
            std::min(mostContent, std::max({offeredWidth + gap + storedWidth, monitorWidth, DluX(dialog, 260)}));
        // The stored list takes what the offered list and the gap leave, so it grows or shrinks
        // with the content: of 600 pixels, 120 for the offered list and 7 for the gap leave 473.
        // It keeps at least 100 dialog units.
        storedWidth = std::max(DluX(dialog, 100), content - offeredWidth - gap);

        const int margin = metrics.margin;
        // The monitor lines vary in number, so everything below them is placed from the position
        // this returns.
        int top = PlaceMonitorLines(dialog, offereddialog::MonitorLabel, offereddialog::MonitorLines,
                                    monitorLines.size(), metrics, content);
        PlaceControl(dialog, offereddialog::OfferedLabel, margin, top, offeredWidth, metrics.line);
        PlaceControl(dialog, offereddialog::StoredLabel, margin + offeredWidth + gap, top, storedWidth, metrics.line);
        top += metrics.line + DluY(dialog, 2);
        PlaceControl(dialog, offereddialog::OfferedList, margin, top, offeredWidth, listHeight);
        PlaceControl(dialog, offereddialog::StoredList, margin + offeredWidth + gap, top, storedWidth, listHeight);
        PlaceDetailsAndButtons(dialog, offereddialog::Details, kDetailsLines,
                               {{offereddialog::CloseButton, DluX(dialog, 50)}}, metrics, content, top + listHeight);

        if (!rows_.empty()) {
            ListView_SetItemState(stored, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        // -1 stands for no row. The focus then goes to the Close button, as the list has nothing
        // to move through.
        ShowDetails(dialog, rows_.empty() ? -1 : 0);
        SetFocus(rows_.empty() ? GetDlgItem(dialog, offereddialog::CloseButton) : stored);
    }

    void OnCommand(HWND dialog, int id) override {
        // The dialog manager sends IDOK for Enter when it finds no default button, so both
        // identifiers close the dialog. The result carries no choice.
        if (id == IDCANCEL || id == IDOK) EndDialog(dialog, IDCANCEL);
    }

    // A reference: the caller's data must outlive the modal run.
    const OfferedModesData& data_;
    std::vector<StoredRow> rows_;
};

}  // namespace

// Keeps the order of the stored entries and any duplicates. The driver's state is worked out from
// the offered modes and times, the monitor's verdict from the monitors alone.
std::vector<StoredRow> StoredRows(const OfferedModesData& data) {
    std::vector<StoredRow> rows;
    rows.reserve(data.stored.size());
    for (const std::string& entry : data.stored) {
        rows.push_back({entry, std::string(EntryStateText(StateOf(data.offered.modes, entry, data.offered.times))),
                        MonitorColumn(entry, data.monitors)});
    }
    return rows;
}

std::string DetailsLine(const StoredRow& row) { return row.entry + ": " + row.driver + ": " + row.monitor; }

std::vector<std::string> MonitorLinesOf(const std::vector<KnownMonitor>& monitors) {
    std::vector<std::string> lines;
    for (const KnownMonitor& monitor : monitors) lines.push_back(monitor.output + ": " + MonitorLine(monitor));
    return lines;
}

// The returned lines include the fallback text, so a caller that sizes its dialog by them has at
// least one line to count and measure.
std::vector<std::string> ShowMonitorLines(HWND dialog, int labelId, int linesId,
                                          const std::vector<KnownMonitor>& monitors) {
    std::vector<std::string> lines = MonitorLinesOf(monitors);
    if (lines.empty()) lines.push_back("No monitor is known on the adapter's outputs.");
    SetDlgItemTextA(dialog, labelId, monitors.size() > 1 ? "Monitors" : "Monitor");
    SetDlgItemTextA(dialog, linesId, JoinedLines(lines).c_str());
    return lines;
}

void ShowOfferedModes(HWND owner, const OfferedModesData& data) {
    using namespace offereddialog;
    DialogTemplate layout = ReportDialogTemplate(MonitorLabel, MonitorLines);
    layout.Item(OfferedLabel, SS_LEFT | SS_NOPREFIX, kStaticAtom);
    // Without LBS_NOINTEGRALHEIGHT the list box would shrink to a whole number of items, and its
    // bottom edge would no longer meet that of the list view beside it.
    layout.Item(OfferedList, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, kListBoxAtom);
    layout.Item(StoredLabel, SS_LEFT | SS_NOPREFIX, kStaticAtom);
    layout.Item(StoredList, kReportListStyle, 0, u"SysListView32");
    layout.Item(Details, kDetailsStyle, kEditAtom);
    layout.Item(CloseButton, BS_DEFPUSHBUTTON | WS_TABSTOP, kButtonAtom);
    // The temporary dialog object lives until the end of this statement, and so through the whole
    // modal run.
    OfferedModesDialog(data).Show(owner, layout);
}

}  // namespace quorvane
