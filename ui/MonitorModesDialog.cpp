/*
 * Turns the proposals for each monitor into rows, shows them in a list with check boxes and
 * returns the rows the user checked. ChooseMonitorModes builds the template without positions and
 * runs the dialog; Initialize then fills the controls, measures their texts and places them.
 * ProposalRows runs once, in the constructor, and the list view's item numbers serve as indices
 * into its result from then on. Checking a row only switches the add button; the choice itself is
 * read from the list when the dialog is accepted.
 */
#include "ui/MonitorModesDialog.h"

#include <commctrl.h>

#include <algorithm>

#include "model/Proposal.h"
#include "ui/Application.h"
#include "ui/DialogTemplate.h"
#include "ui/OfferedModesDialog.h"
#include "ui/ReportDialog.h"
#include "ui/ReportList.h"

namespace quorvane {
namespace {

// Bounds on the list's height in rows, not on its content: 3 proposals still get the height of 8
// rows, and 40 get that of 18.
constexpr int kLeastRows = 8;
constexpr int kMostRows = 18;
constexpr int kDetailsLines = 2;

// "1920x1200 60Hz into 16:10, listed: listed by the monitor (detailed timing)".
std::string DetailsOf(const ProposalRow& row, bool withMonitor) {
    return row.mode + " into " + std::string(InfoOf(row.list).columnLabel) + ", " + row.from +
           (withMonitor ? " for " + row.monitor : "") + ": " + row.why;
}

// rows_ must keep the order in which the list was filled, because RowDetails, AddChecked and the
// initial focus all use an item's number as an index into it.
class MonitorModesDialog : public ReportDialog {
public:
    explicit MonitorModesDialog(const MonitorModesData& data)
        : ReportDialog(monitordialog::ProposalList, monitordialog::Details), data_(data), rows_(ProposalRows(data)) {}

    // The rows checked when "Add checked" closed it, none otherwise.
    std::vector<ProposalRow> Choose(HWND owner, const DialogTemplate& layout) {
        // AddChecked fills chosen_ just before it ends the dialog with IDOK, so chosen_ has a
        // meaning for that result alone.
        return Run(owner, layout, "the resolutions for this monitor") == IDOK ? chosen_ : std::vector<ProposalRow>{};
    }

private:
    bool SeveralMonitors() const { return data_.monitors.size() > 1; }
    std::size_t RowCount() const override { return rows_.size(); }
    std::string RowDetails(std::size_t row) const override { return DetailsOf(rows_[row], SeveralMonitors()); }
    std::string NoRowDetails() const override { return NoProposalText(data_.monitors); }

    int CheckedCount(HWND dialog) const {
        HWND list = List(dialog);
        const int count = ListView_GetItemCount(list);
        int checked = 0;
        for (int row = 0; row < count; ++row) checked += ListView_GetCheckState(list, row) ? 1 : 0;
        return checked;
    }

    void Initialize(HWND dialog) override {
        SetWindowTextA(dialog, (std::string(kMonitorModesTitle) + " - " + data_.adapter).c_str());

        const std::vector<std::string> monitorLines =
            ShowMonitorLines(dialog, monitordialog::MonitorLabel, monitordialog::MonitorLines, data_.monitors);
        SetDlgItemTextA(dialog, monitordialog::ProposalLabel, "Resolutions it will show that no list holds");
        SetDlgItemTextA(dialog, monitordialog::AddButton, kAddCheckedText);
        SetDlgItemTextA(dialog, monitordialog::CancelButton, "Cancel");

        HWND list = List(dialog);
        const bool withMonitor = SeveralMonitors();
        // The headers must match ProposalColumns in number and order; both add the monitor's
        // column under the same condition, after the list's column.
        std::vector<std::string> headers{"Resolution", "List"};
        if (withMonitor) headers.push_back("Monitor");
        headers.push_back("Why");
        std::vector<std::vector<std::string>> texts;
        for (const ProposalRow& row : rows_) texts.push_back(ProposalColumns(row, withMonitor));
        FillReportList(list, headers, texts, LVS_EX_CHECKBOXES);

        // Sizes from the content, within the screen's work area.
        const ReportMetrics metrics = MetricsOf(dialog);
        const int listWidth = metrics.edge + metrics.scroll + ColumnsWidth(list);
        // The widest of the list, the monitor lines and 260 dialog units wins, but the limit of
        // the work area is applied last and so overrules all three. With 500, 620 and 455 pixels
        // and a limit of 600, the content is 600 wide.
        const int content =
            std::min(MostContentWidth(dialog, metrics.margin),
                     std::max({listWidth, static_cast<int>(TextExtent(dialog, monitorLines).cx), DluX(dialog, 260)}));
        const int listHeight =
            ReportListHeight(list, std::clamp(static_cast<int>(rows_.size()), kLeastRows, kMostRows), metrics);

        int top = PlaceMonitorLines(dialog, monitordialog::MonitorLabel, monitordialog::MonitorLines,
                                    monitorLines.size(), metrics, content);
        PlaceControl(dialog, monitordialog::ProposalLabel, metrics.margin, top, content, metrics.line);
        top += metrics.line + DluY(dialog, 2);
        PlaceControl(dialog, monitordialog::ProposalList, metrics.margin, top, content, listHeight);
        const int cancelWidth = DluX(dialog, 50);
        // The add button is never narrower than Cancel; the 12 dialog units leave room around its
        // text.
        const int addWidth =
            std::max(cancelWidth, static_cast<int>(TextExtent(dialog, {kAddCheckedText}).cx) + DluX(dialog, 12));
        PlaceDetailsAndButtons(dialog, monitordialog::Details, kDetailsLines,
                               {{monitordialog::CancelButton, cancelWidth}, {monitordialog::AddButton, addWidth}},
                               metrics, content, top + listHeight);

        // The focus on the first row (of the list the dialog was opened from, where it has one).
        int focused = rows_.empty() ? -1 : 0;
        // Where the requested list has no proposal, the search ends at rows_.end() and the first
        // row keeps the focus. For rows in lists A, A, B and a request for B, the focus goes to
        // row 2.
        if (data_.first) {
            const auto at = std::find_if(rows_.begin(), rows_.end(),
                                         [&](const ProposalRow& row) { return row.list == *data_.first; });
            if (at != rows_.end()) focused = static_cast<int>(at - rows_.begin());
        }
        if (focused >= 0) {
            ListView_SetItemState(list, focused, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ListView_EnsureVisible(list, focused, FALSE);
        }
        ShowDetails(dialog, focused);
        // Disabled until a row is checked; OnRowStateChanged switches it from then on.
        EnableWindow(GetDlgItem(dialog, monitordialog::AddButton), FALSE);
        if (rows_.empty()) {
            // Nothing to add: Enter closes it.
            SendMessageA(dialog, DM_SETDEFID, IDCANCEL, 0);
            SetFocus(GetDlgItem(dialog, monitordialog::CancelButton));
        } else {
            SetFocus(list);
        }
    }

    // Reads the check boxes from the control, which is the only place that holds them, and copies
    // the checked rows in list order.
    void AddChecked(HWND dialog) {
        HWND list = List(dialog);
        chosen_.clear();
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            if (ListView_GetCheckState(list, static_cast<int>(row))) chosen_.push_back(rows_[row]);
        }
        if (chosen_.empty()) return;  // nothing checked: Enter adds nothing and the dialog stays
        EndDialog(dialog, IDOK);
    }

    void OnCommand(HWND dialog, int id) override {
        // The two buttons have the identifiers IDOK and IDCANCEL, which the dialog manager also
        // uses for the keyboard, so Esc ends here just as a click on Cancel does.
        if (id == IDOK) AddChecked(dialog);
        if (id == IDCANCEL) EndDialog(dialog, IDCANCEL);
    }

    void OnRowStateChanged(HWND dialog, const NMLISTVIEW& change) override {
        // A check box is a state image: 1 is unchecked and 2 is checked, kept in bits 12 to 15.
        // Checking a row goes from 0x1000 to 0x2000, whose difference 0x3000 lies within the mask.
        // A mere change of selection or focus leaves these bits alone and needs no recount.
        if (((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK) != 0) {
            EnableWindow(GetDlgItem(dialog, monitordialog::AddButton), CheckedCount(dialog) > 0);
        }
    }

    // A reference, not a copy: the caller's data must live until the dialog has closed.
    const MonitorModesData& data_;
    std::vector<ProposalRow> rows_;
    std::vector<ProposalRow> chosen_;
};

}  // namespace

// Every monitor is judged against the same lists, which do not change between monitors. A
// resolution proposed for two monitors therefore gives two rows, and both can be checked.
std::vector<ProposalRow> ProposalRows(const MonitorModesData& data) {
    std::vector<ProposalRow> rows;
    for (const KnownMonitor& monitor : data.monitors) {
        if (!monitor.edid || monitor.badEdid) continue;
        for (const Proposal& proposal : ProposeModes(*monitor.edid, data.lists)) {
            rows.push_back({proposal.mode, proposal.list, MonitorName(monitor),
                            std::string(ProposalSourceName(proposal.from)), proposal.verdict.Summary()});
        }
    }
    return rows;
}

// The row's `from` has no column of its own; it appears only in the details text.
std::vector<std::string> ProposalColumns(const ProposalRow& row, bool withMonitor) {
    std::vector<std::string> columns{row.mode, std::string(InfoOf(row.list).columnLabel)};
    if (withMonitor) columns.push_back(row.monitor);
    columns.push_back(row.why);
    return columns;
}

// The test for a usable EDID must stay the same as in ProposalRows, or the text would give the
// wrong reason for an empty list. With no monitors at all, any_of is false and the second text is
// given.
std::string NoProposalText(const std::vector<KnownMonitor>& monitors) {
    const bool known = std::any_of(monitors.begin(), monitors.end(),
                                   [](const KnownMonitor& monitor) { return monitor.edid && !monitor.badEdid; });
    return known ? "The lists hold every resolution proposed for the monitor already."
                 : "No monitor with a usable EDID is known on the adapter's outputs: nothing can be proposed.";
}

std::vector<ProposalRow> ChooseMonitorModes(HWND owner, const MonitorModesData& data) {
    using namespace monitordialog;
    // The order of the items is the Tab order, and a label stands directly before the control it
    // names.
    DialogTemplate layout = ReportDialogTemplate(MonitorLabel, MonitorLines);
    layout.Item(ProposalLabel, SS_LEFT | SS_NOPREFIX, kStaticAtom);
    layout.Item(ProposalList, kReportListStyle, 0, u"SysListView32");
    layout.Item(Details, kDetailsStyle, kEditAtom);
    layout.Item(AddButton, BS_DEFPUSHBUTTON | WS_TABSTOP, kButtonAtom);
    layout.Item(CancelButton, BS_PUSHBUTTON | WS_TABSTOP, kButtonAtom);
    return MonitorModesDialog(data).Choose(owner, layout);
}

}  // namespace quorvane
