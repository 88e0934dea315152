/*
 * Gathers monitors from EDID files or from the running system and reports on them, judges stored
 * resolutions against them, and computes timings for a mode. Both origins end in the same
 * KnownMonitor type, so printing and judging need not know which one was used. Text goes out as it
 * is produced, while JSON is collected and written as one document at the end. The edit commands
 * use MonitorsForEdit and WarnOfModesBeyond, which turn a failure to read live monitors into a
 * warning where the reporting commands fail.
 */
#include "cli/MonitorCommands.h"

#include <array>
#include <cmath>

#include "cli/CliError.h"
#include "cli/ModeArgument.h"
#include "cli/DisplayCommands.h"
#include "cli/Json.h"
#include "cli/TerminalText.h"
#include "display/DisplayMode.h"
#include "display/EntryState.h"
#include "model/ModeText.h"
#include "model/Timing.h"
#include "store/FileAccess.h"

namespace quorvane::cli {
namespace {

using nlohmann::json;

// Rates in JSON to the thousandth: 59.95, 67.158.
double Rounded(double value) { return std::round(value * 1000.0) / 1000.0; }

// An absent value becomes JSON null, so its key stays in the object and readers need not test
// whether it is there.
template <class T>
json OrNull(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// Writes the same top-level keys for every monitor, with or without an EDID. `device` is null for
// monitors that come from files alone, and "adapter" is then null.
json MonitorJson(const KnownMonitor& monitor, const DeviceEntry* device) {
    json entry{{"adapter", device != nullptr ? AdapterJson(*device) : json(nullptr)},
               {"output", SystemToJsonText(monitor.output)},
               {"description", monitor.description.empty() ? json(nullptr) : json(AnsiToJsonText(monitor.description))},
               {"bad_edid", monitor.badEdid}};
    json modes = json::array();
    if (const std::optional<Edid>& edid = monitor.edid) {
        entry["maker"] = edid->maker;
        entry["product"] = edid->product;
        entry["serial"] = edid->serial;
        entry["name"] = AnsiToJsonText(edid->name);
        entry["edid_version"] = std::to_string(edid->versionMajor) + "." + std::to_string(edid->versionMinor);
        entry["native"] = edid->native ? json{{"width", edid->native->width},
                                              {"height", edid->native->height},
                                              {"refresh", Rounded(edid->native->refresh)},
                                              {"pixel_clock_khz", OrNull(edid->native->pixelClockKHz)}}
                                       : json(nullptr);
        // The range limits' fields are null where only the link is stated.
        const LinkLimit& link = edid->link;
        // Either source of information is enough to write the object: a monitor may state its link
        // without range limits. Only when both are absent is "limits" itself null.
        if (const std::optional<RangeLimits>& limits = edid->limits; limits || link.link) {
            const std::optional<double> clock = limits ? limits->PixelClockLimitMHz() : std::nullopt;
            // Takes a pointer to one of the int fields of RangeLimits, so the test for absent
            // limits is written once for the four ranges. The inner parentheses are needed because
            // .* binds less tightly than the call around it would suggest.
            const auto range = [&](int RangeLimits::*field) { return limits ? json((*limits).*field) : json(nullptr); };
            entry["limits"] = {{"v_min_hz", range(&RangeLimits::vMinHz)},
                               {"v_max_hz", range(&RangeLimits::vMaxHz)},
                               {"h_min_khz", range(&RangeLimits::hMinKHz)},
                               {"h_max_khz", range(&RangeLimits::hMaxKHz)},
                               {"max_pixel_clock_mhz", clock ? json(Rounded(*clock)) : json(nullptr)},
                               {"max_width", limits ? OrNull(limits->maxActivePixels) : json(nullptr)},
                               {"link", link.link ? json(std::string(VideoLinkName(*link.link))) : json(nullptr)},
                               {"max_tmds_clock_mhz", OrNull(link.maxTmdsClockMHz)}};
        } else {
            entry["limits"] = nullptr;
        }
        for (const EdidMode& mode : edid->modes) {
            modes.push_back({{"width", mode.width},
                             {"height", mode.height},
                             {"refresh", Rounded(mode.refresh)},
                             {"interlaced", mode.interlaced},
                             {"native", mode.native},
                             {"from", std::string(ModeSourceText(mode.source))}});
        }
    } else {
        // Fills the keys that the branch above sets from the EDID, so a key added there must be
        // added here too. "modes" is not in the list because it stays an empty array rather than
        // null.
        for (const char* field : {"maker", "product", "serial", "name", "edid_version", "native", "limits"}) {
            entry[field] = nullptr;
        }
    }
    entry["modes"] = modes;
    json warnings = json::array();
    for (const std::string& warning : monitor.warnings) warnings.push_back(AnsiToJsonText(warning));
    entry["warnings"] = warnings;
    return entry;
}

// A monitor without an EDID gets its heading line and its warnings only. `indent` goes before
// every line, so the same layout serves monitors under an adapter heading and monitors of files.
void PrintMonitor(std::ostream& out, const KnownMonitor& monitor, const std::string& indent) {
    out << indent << TerminalText(monitor.output, TextFrom::System) << ": " << TerminalText(MonitorLine(monitor))
        << "\n";
    if (monitor.edid) out << indent << "  link: " << LinkText(monitor.edid->link) << "\n";
    if (monitor.edid && !monitor.edid->modes.empty()) {
        out << indent << "  listed modes:\n";
        for (const EdidMode& mode : monitor.edid->modes) {
            out << indent << "    " << ListedModeText(mode.width, mode.height, mode.refresh)
                << (mode.interlaced ? " interlaced" : "") << " (" << ModeSourceText(mode.source)
                << (mode.native ? ", native" : "") << ")\n";
        }
    }
    for (const std::string& warning : monitor.warnings)
        out << indent << "  warning: " << TerminalText(warning, TextFrom::System) << "\n";
}

// The stored entries of an adapter in class order; a load that stopped is
// said on `err` and makes the command fail in the end.
std::vector<std::string> StoredEntries(RegistrySource& source, const DeviceEntry& device, std::ostream& err,
                                       bool& unread) {
    // A load that stopped still gives the entries it read before the fault, and these are
    // returned. `unread` is set but not cleared here, so a later adapter that loads in full cannot
    // hide the failure of an earlier one.
    const Loaded loaded = Load(source, device);
    if (loaded.Stopped()) {
        err << "quorvane-cli: " << Named(device) << ": reading stopped at " << loaded.fault
            << "; checked is what was read before it\n";
        unread = true;
    }
    return StoredTextsOf(loaded.lists);
}

// The type is written with its namespace because the command function Timing in quorvane::cli
// hides the plain name. The pixel clock and totals go out unchanged; only the two rates are
// rounded.
json TimingJson(const quorvane::Timing& timing) {
    return {{"pixel_clock_khz", timing.pixelClockKHz},
            {"h_total", timing.hTotal},
            {"v_total", timing.vTotal},
            {"h_freq_khz", Rounded(timing.hFreqKHz)},
            {"v_freq_hz", Rounded(timing.vFreqHz)}};
}

}  // namespace

// The test for an offline registry comes before RequireLiveSystem so that the user is told about
// --edid, the way to make such a command work. An EDID file turns off only this first test, not
// the second, so callers that have files do not call this function.
void RequireLiveMonitors(const CommandOptions& options, const std::string& command) {
    if (options.edidFiles.empty() && (options.source.registryFile || options.source.hiveFile)) {
        throw CliError(ErrorKind::BadInput, "'" + command +
                                                "' reads the monitors of the running system; with --registry or "
                                                "--hive give the monitors' EDIDs with --edid FILE");
    }
    RequireLiveSystem(options, command);
}

std::vector<KnownMonitor> LiveMonitors(DisplaySystem& display, const DeviceEntry& device) {
    try {
        return ReadKnownMonitors(display.Monitors(device));
    } catch (const Error& error) {
        // The adapter's name is put in front of the message, since a command may go through
        // several adapters and the error ends it.
        throw InContext(Named(device) + ": ", error);
    }
}

std::vector<KnownMonitor> MonitorsOfFiles(const std::vector<std::string>& files) {
    std::vector<KnownMonitor> monitors;
    for (const std::string& file : files) {
        // This read stands outside the try block, so a file that cannot be read keeps its own
        // error. Only a failure to parse the contents becomes BadInput. Either one ends the loop,
        // and no monitors are returned for the files before it.
        const std::string contents = ReadRegularFile(file, kMaxEdidFileBytes);
        KnownMonitor monitor;
        // The file name takes the place of the output name, so reports show which file a monitor
        // came from.
        monitor.output = file;
        try {
            monitor.edid = ParseEdid(EdidBytesFromFile(contents, file), file);
        } catch (const Error& error) {
            // A file given with --edid that holds no EDID the model reads is
            // the user's input refused.
            throw CliError(ErrorKind::BadInput, error.what());
        }
        // Warnings are copied out of the EDID because the printing functions read them from the
        // monitor, not from its EDID.
        monitor.warnings = monitor.edid->warnings;
        monitors.push_back(std::move(monitor));
    }
    return monitors;
}

void Monitors(const CommandOptions& options, std::ostream& out, std::ostream&) {
    json list = json::array();
    // With EDID files neither the registry nor the display system is opened, and no adapter
    // heading is printed.
    if (!options.edidFiles.empty()) {
        for (const KnownMonitor& monitor : MonitorsOfFiles(options.edidFiles)) {
            if (options.json) {
                list.push_back(MonitorJson(monitor, nullptr));
            } else {
                PrintMonitor(out, monitor, "");
            }
        }
    } else {
        RequireLiveMonitors(options, "monitors");
        std::unique_ptr<RegistrySource> source = Open(options, false);
        const std::vector<DeviceEntry> devices = ChosenAdapters(options, *source);
        const std::unique_ptr<DisplaySystem> display = OpenDisplay(options);
        for (const DeviceEntry& device : devices) {
            const std::vector<KnownMonitor> monitors = LiveMonitors(*display, device);
            if (!options.json) {
                // Compares addresses, which works because `device` is a reference into `devices`.
                // Two adapters get one blank line between them and none before the first.
                if (&device != &devices.front()) out << "\n";
                out << "Adapter " << device.DeviceKey << ": " << TerminalText(device.Description) << "\n";
                if (monitors.empty()) out << "  no monitor\n";
            }
            for (const KnownMonitor& monitor : monitors) {
                if (options.json) {
                    list.push_back(MonitorJson(monitor, &device));
                } else {
                    PrintMonitor(out, monitor, "  ");
                }
            }
        }
    }
    if (options.json) out << DumpJson({{"monitors", list}});
}

// The usage test runs before the registry is opened, and EDID files are read before it too, so bad
// input is reported first. `display_` stays null when files were given, and MonitorsOf relies on
// that to choose its source.
JudgedAdapters::JudgedAdapters(const CommandOptions& options, const std::string& command) {
    if (!options.edidFiles.empty()) {
        files_ = MonitorsOfFiles(options.edidFiles);
    } else {
        RequireLiveMonitors(options, command);
    }
    // Read only: judging changes nothing.
    source_ = Open(options, false);
    devices_ = ChosenAdapters(options, *source_);
    if (options.edidFiles.empty()) display_ = OpenDisplay(options);
}

// With files, every adapter gets the same monitors, as a file does not say which adapter it
// belongs to. Live monitors are read again at each call.
std::vector<KnownMonitor> JudgedAdapters::MonitorsOf(const DeviceEntry& device) const {
    return display_ ? LiveMonitors(*display_, device) : files_;
}

// Judges every stored entry on every monitor, adapter by adapter. Two entries on three monitors
// give six verdicts. Problems with loading go to `err` during the run, and the command fails only
// after all adapters have been reported.
void Check(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    JudgedAdapters judged(options, "check");
    const std::vector<DeviceEntry>& devices = judged.Devices();
    json entries = json::array();
    bool unread = false;
    for (const DeviceEntry& device : devices) {
        const std::vector<std::string> stored = StoredEntries(judged.Source(), device, err, unread);
        const std::vector<KnownMonitor> monitors = judged.MonitorsOf(device);
        if (!options.json) {
            if (&device != &devices.front()) out << "\n";
            out << "Adapter " << device.DeviceKey << ": " << TerminalText(device.Description) << "\n";
            if (monitors.empty()) out << "  no monitor known\n";
            if (stored.empty()) out << "  no custom resolutions stored\n";
        }
        for (const KnownMonitor& monitor : monitors) {
            if (!options.json) {
                out << "  " << TerminalText(monitor.output, TextFrom::System) << ": "
                    << TerminalText(MonitorLine(monitor)) << "\n";
            }
            for (const std::string& mode : stored) {
                const Verdict verdict = JudgeEntry(mode, monitor);
                if (options.json) {
                    json reasons = json::array();
                    for (const std::string& reason : verdict.reasons) reasons.push_back(AnsiToJsonText(reason));
                    entries.push_back({{"adapter", AdapterJson(device)},
                                       {"mode", AnsiToJsonText(mode)},
                                       {"output", SystemToJsonText(monitor.output)},
                                       {"verdict", std::string(VerdictKindName(verdict.kind))},
                                       {"reasons", reasons}});
                    continue;
                }
                std::string shown = mode;
                // Pads to at least 18 characters and keeps two spaces after a longer text.
                // "1920x1080 60Hz" has 14 characters and gets 4 spaces; a text of 20 grows to 22
                // and pushes the verdict to the right instead of being cut.
                shown.resize(std::max<std::size_t>(shown.size() + 2, 18), ' ');
                out << "    " << shown << VerdictKindName(verdict.kind) << ": " << verdict.Summary() << "\n";
            }
        }
        // With no monitor the loop above adds nothing, so each stored entry is written here once
        // with a null output and the Unknown verdict. Otherwise JSON readers would not see these
        // entries at all. The text form has already said that no monitor is known.
        if (monitors.empty() && options.json) {
            for (const std::string& mode : stored) {
                entries.push_back({{"adapter", AdapterJson(device)},
                                   {"mode", AnsiToJsonText(mode)},
                                   {"output", nullptr},
                                   {"verdict", std::string(VerdictKindName(VerdictKind::Unknown))},
                                   {"reasons", json::array({"no monitor known"})}});
            }
        }
    }
    if (options.json) out << DumpJson({{"entries", entries}});
    // Thrown after the output is written, so the user keeps the verdicts that could be given while
    // the exit still reports the failure.
    if (unread) throw CliError(ErrorKind::System, "not every stored resolution could be read");
}

void Timing(const CommandOptions& options, const std::string& mode, std::ostream& out) {
    // Must come before the next line, which dereferences the parsed mode without testing it. It
    // also keeps zero sizes and rates away from the formulas.
    CheckModeArgument(mode);
    const DisplayMode wanted = *DisplayModeOf(mode);
    // The order here is the order of the rows in the text table; the second member is the JSON
    // key.
    constexpr std::array<std::pair<TimingFormula, const char*>, 4> kFormulas{{{TimingFormula::Cvt, "cvt"},
                                                                              {TimingFormula::CvtRb, "cvt_rb"},
                                                                              {TimingFormula::CvtRb2, "cvt_rb2"},
                                                                              {TimingFormula::Gtf, "gtf"}}};
    json report{{"mode", mode}};
    if (!options.json) {
        out << mode << "\n";
        out << "  formula  pixel clock   h total  v total  h rate      v rate\n";
    }
    for (const auto& [formula, field] : kFormulas) {
        std::optional<quorvane::Timing> timing;
        std::string fault;
        // A formula that refuses the mode must not end the command, since the others may still
        // give a timing. Its message is kept for the text row; in JSON the formula's key is null
        // and the message is not shown.
        try {
            timing = ComputeTiming(formula, wanted.width, wanted.height, wanted.refresh);
        } catch (const Error& error) {
            fault = error.what();
        }
        if (options.json) {
            report[field] = timing ? TimingJson(*timing) : json(nullptr);
            continue;
        }
        char line[160];
        const std::string name(TimingFormulaName(formula));
        if (timing) {
            // The clock is stored in kHz and shown in MHz: 148500 becomes 148.500.
            std::snprintf(line, sizeof line, "  %-8s %8.3f MHz  %7d  %7d  %7.2f kHz  %7.3f Hz\n", name.c_str(),
                          timing->pixelClockKHz / 1000.0, timing->hTotal, timing->vTotal, timing->hFreqKHz,
                          timing->vFreqHz);
            out << line;
        } else {
            // Lines up with the rows above, where the name takes 8 columns and one space follows.
            // A name of 3 characters gets 6 spaces, and one of 9 or more still gets one.
            out << "  " << name << std::string(name.size() < 9 ? 9 - name.size() : 1, ' ') << "none: " << fault << "\n";
        }
    }
    if (options.json) out << DumpJson(report);
}

std::vector<KnownMonitor> MonitorsForEdit(const CommandOptions& options, const DeviceEntry& device, std::ostream& err) {
    // Stands outside the try block below, so a bad EDID file stops the edit: the user asked for
    // that file by name.
    if (!options.edidFiles.empty()) return MonitorsOfFiles(options.edidFiles);
    // The running system's monitors say nothing about a registry taken from a file, so there is
    // nothing to judge against.
    if (options.source.registryFile || options.source.hiveFile) return {};
#ifndef _WIN32
    // Outside Windows, live monitors are read only when the options supply openDisplay; without it
    // the result is empty and no warning is given.
    if (!options.openDisplay) return {};
#endif
    try {
        // Opening the display is inside the try block as well, so failing to open it is also just
        // a warning. LiveMonitors is not used here because it would put the adapter's name into a
        // message that already has it.
        return ReadKnownMonitors(OpenDisplay(options)->Monitors(device));
    } catch (const Error& error) {
        err << "quorvane-cli: warning: " << Named(device) << ": its monitors cannot be read (" << error.what()
            << "); nothing was checked against them\n";
        return {};
    }
}

void WarnOfModesBeyond(const CommandOptions& options, const DeviceEntry& device, const std::vector<std::string>& added,
                       std::ostream& err) {
    // Returns before any monitor is read, so an edit that adds nothing gives no warning about
    // unreadable monitors.
    if (added.empty()) return;
    const std::vector<KnownMonitor> monitors = MonitorsForEdit(options, device, err);
    for (const std::string& mode : added) {
        if (!BeyondEveryKnownMonitor(mode, monitors)) continue;
        const std::string why =
            Named(device) + ": " + mode + " is beyond every known monitor (" + MonitorColumn(mode, monitors) + ")";
        // The message promises that nothing was written, so this function has to be called before
        // the edit is saved. The first entry beyond the monitors ends the loop; without --strict
        // each such entry gets its own warning.
        if (options.strict) throw CliError(ErrorKind::BadInput, why + "; --strict: nothing was written");
        err << "quorvane-cli: warning: " << why << "; added all the same (--strict refuses it)\n";
    }
}

}  // namespace quorvane::cli
