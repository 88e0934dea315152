#pragma once
// "Resolutions for this monitor": the resolutions each monitor of the
// adapter will show that no list holds yet, one row per proposal with a
// check box: the resolution, the list it goes into, the monitor (where the
// adapter has several) and why. "Add checked" gives the checked rows back to
// the window, which puts them into their lists unsaved, as the add buttons
// do. A system dialog (class #32770) built from a template in memory, sized
// to its content; Space checks a row, Enter adds.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "display/KnownMonitors.h"
#include "model/ClassLists.h"

namespace quorvane {

struct MonitorModesData {
    std::string adapter;  // its description, for the title
    std::vector<KnownMonitor> monitors;
    AspectLists lists;                 // what the window's lists hold now
    std::optional<AspectClass> first;  // the list whose first proposal has the focus (the context menu's)
};

namespace monitordialog {
enum Id : int {
    AddButton = IDOK,
    CancelButton = IDCANCEL,
    MonitorLabel = 100,
    MonitorLines,   // one line per monitor
    ProposalLabel,  // names the list for a screen reader
    ProposalList,   // list view (report, check boxes): resolution, list, [monitor,] why
    Details,        // read-only: the selected row in full
};
}  // namespace monitordialog

inline constexpr const char* kMonitorModesTitle = "Resolutions for this monitor";
inline constexpr const char* kAddCheckedText = "Add checked";

struct ProposalRow {
    std::string mode;
    AspectClass list = AspectClass::Other;
    std::string monitor;  // the monitor's name
    std::string from;     // "listed", "in_range", "faster", "scaled"
    std::string why;      // the verdict's reasons in one line
};

// The proposals for each monitor with a usable EDID against the lists, in
// the monitors' order and in each in class order.
std::vector<ProposalRow> ProposalRows(const MonitorModesData& data);

// The texts of a row's columns: with the monitor column where there are several monitors.
std::vector<std::string> ProposalColumns(const ProposalRow& row, bool withMonitor);

// What the dialog says where it has no row: no monitor with an EDID, or
// every proposal in the lists already.
std::string NoProposalText(const std::vector<KnownMonitor>& monitors);

// Opens the dialog over `owner` and waits until it is closed; gives the rows
// checked when "Add checked" closed it, none otherwise.
std::vector<ProposalRow> ChooseMonitorModes(HWND owner, const MonitorModesData& data);

}  // namespace quorvane
