#pragma once
// "Resolutions offered now": the monitor on each of the adapter's outputs,
// the modes the outputs offer, and each stored resolution with its state at
// the driver (offered, not yet, not by the driver) beside its verdict on the
// monitors. A system dialog (class #32770) built from a template in memory,
// so that a screen reader reads it as one; it sizes itself to its content,
// and the whole text of the selected entry stands in a line below the list.
#include <windows.h>

#include <string>
#include <vector>

#include "display/DisplaySystem.h"
#include "display/KnownMonitors.h"

namespace quorvane {

struct OfferedModesData {
    std::string adapter;  // its description, for the title
    OfferedNow offered;
    std::vector<KnownMonitor> monitors;
    std::vector<std::string> stored;  // the stored entries in class order
};

namespace offereddialog {
enum Id : int {
    CloseButton = IDCANCEL,
    OfferedList = 100,  // list box: the modes offered now
    StoredList,         // list view (report): resolution, driver, monitor
    OfferedLabel,
    StoredLabel,
    MonitorLabel,
    MonitorLines,  // one line per monitor
    Details,       // read-only: the selected entry in full
};
}  // namespace offereddialog

inline constexpr const char* kOfferedDialogTitle = "Resolutions offered now";

// The three columns of one stored entry.
struct StoredRow {
    std::string entry;
    std::string driver;   // EntryStateText
    std::string monitor;  // MonitorColumn
};
std::vector<StoredRow> StoredRows(const OfferedModesData& data);

// "1920x1080 144Hz: not offered by the driver: 144 Hz is above the monitor's 75 Hz".
std::string DetailsLine(const StoredRow& row);

// "\\.\DISPLAY1: DELL 2408WFP (DELA02B), native ...", one per monitor.
std::vector<std::string> MonitorLinesOf(const std::vector<KnownMonitor>& monitors);

// Sets a dialog's monitor label ("Monitor" or "Monitors") and its monitor
// lines, or that no monitor is known; gives the lines shown.
std::vector<std::string> ShowMonitorLines(HWND dialog, int labelId, int linesId,
                                          const std::vector<KnownMonitor>& monitors);

// Opens the dialog over `owner` and waits until it is closed.
void ShowOfferedModes(HWND owner, const OfferedModesData& data);

}  // namespace quorvane
