/*
 * Proposes resolutions for each monitor from its EDID and the entries already stored, then either
 * reports them or adds them to the stored lists. Source names are checked first, before anything
 * is opened. Reporting goes through ProposeFor, once per adapter or once for EDID files alone, and
 * JSON is collected into one list. Adding goes through EditLists, which calls back with each
 * adapter's lists. Both paths filter the result of ProposeModes by the chosen sources.
 */
#include "cli/ProposeCommand.h"

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <unordered_set>

#include "cli/CliError.h"
#include "cli/CommandsEdit.h"
#include "cli/DisplayCommands.h"
#include "cli/Json.h"
#include "cli/MonitorCommands.h"
#include "cli/TerminalText.h"
#include "model/Proposal.h"

namespace quorvane::cli {
namespace {

using nlohmann::json;

// The sources --from names, each once, in their own order; all without --from.
std::vector<ProposalSource> ChosenSources(const std::vector<std::string>& names) {
    if (names.empty()) return {kProposalSources.begin(), kProposalSources.end()};
    std::vector<ProposalSource> chosen;
    for (const std::string& name : names) {
        const std::optional<ProposalSource> source = ProposalSourceFromName(name);
        if (!source) {
            throw CliError(ErrorKind::BadInput, "--from '" + name +
                                                    "' is no source of proposals; use listed, in_range, faster "
                                                    "or scaled, separated by commas");
        }
        chosen.push_back(*source);
    }
    std::vector<ProposalSource> ordered;
    // Walking the constant list rather than the names gives a fixed order and drops repeats: three
    // names with one given twice make two sources.
    for (ProposalSource source : kProposalSources) {
        if (std::find(chosen.begin(), chosen.end(), source) != chosen.end()) ordered.push_back(source);
    }
    return ordered;
}

json ProposalJson(const Proposal& proposal, const KnownMonitor& monitor, const DeviceEntry* device) {
    json reasons = json::array();
    for (const std::string& reason : proposal.verdict.reasons) reasons.push_back(AnsiToJsonText(reason));
    return {{"adapter", device != nullptr ? AdapterJson(*device) : json(nullptr)},
            {"monitor", SystemToJsonText(monitor.output)},
            {"mode", proposal.mode},
            {"list", std::string(InfoOf(proposal.list).columnLabel)},
            {"from", std::string(ProposalSourceName(proposal.from))},
            {"verdict", std::string(VerdictKindName(proposal.verdict.kind))},
            {"reasons", reasons}};
}

void PrintProposals(std::ostream& out, const std::vector<Proposal>& proposals, const KnownMonitor& monitor,
                    const std::string& indent) {
    out << indent << TerminalText(monitor.output, TextFrom::System) << ": " << TerminalText(MonitorLine(monitor))
        << "\n";
    // Without an EDID there is nothing to derive proposals from, so only the heading is printed,
    // not "nothing to propose".
    if (!monitor.edid) return;
    if (proposals.empty()) out << indent << "  nothing to propose\n";
    for (const Proposal& proposal : proposals) {
        std::string label(InfoOf(proposal.list).columnLabel);
        // The label is cut or padded to exactly 7 characters and the source name below to 10. The
        // mode is never cut, as its width grows with it: 14 characters are padded to 17, while 20
        // become 22.
        label.resize(7, ' ');
        std::string mode = proposal.mode;
        mode.resize(std::max<std::size_t>(mode.size() + 2, 17), ' ');
        std::string from(ProposalSourceName(proposal.from));
        from.resize(10, ' ');
        out << indent << "  " << label << mode << from << proposal.verdict.Summary() << "\n";
    }
}

// One adapter's proposals on each of its monitors (device null: --edid alone).
void ProposeFor(const CommandOptions& options, const std::vector<ProposalSource>& sources,
                const std::vector<KnownMonitor>& monitors, const AspectLists& stored, const DeviceEntry* device,
                std::ostream& out, json& list) {
    const std::string indent = device != nullptr ? "  " : "";
    if (device != nullptr && !options.json) {
        out << "Adapter " << device->DeviceKey << ": " << TerminalText(device->Description) << "\n";
        if (monitors.empty()) out << "  no monitor known\n";
    }
    for (const KnownMonitor& monitor : monitors) {
        std::vector<Proposal> proposals;
        // A monitor without an EDID keeps an empty list: it still gets a heading in text but
        // leaves no trace in JSON.
        if (monitor.edid) proposals = ProposalsFrom(ProposeModes(*monitor.edid, stored), sources);
        if (!options.json) {
            PrintProposals(out, proposals, monitor, indent);
            continue;
        }
        for (const Proposal& proposal : proposals) list.push_back(ProposalJson(proposal, monitor, device));
    }
}

// propose --add: each adapter's proposals on its monitors go into their
// lists through the same edit as `add` (lock, backup, 64-value rule,
// messages); what was added is said once the edit went through.
void AddProposals(const CommandOptions& options, const std::vector<ProposalSource>& sources, std::ostream& out,
                  std::ostream& err) {
    // Tested only without EDID files, so that with them proposals can also be added to an offline
    // registry.
    if (options.edidFiles.empty()) RequireLiveMonitors(options, "propose --add");
    // Collects the report during the edit and prints it after EditLists returns. If the edit
    // raises an error, no line claims that something was added.
    std::ostringstream added;
    EditLists(options, out, err, [&](const DeviceEntry& device, AspectLists& lists) {
        const std::vector<KnownMonitor> monitors = MonitorsForEdit(options, device, err);
        EntriesPerClass fresh;
        // Lives inside the callback, so each adapter starts afresh. The lists are not filled until
        // the loops end, so two monitors can propose the same mode; the first one keeps it and is
        // named in the report.
        std::unordered_set<std::string> seen;
        for (const KnownMonitor& monitor : monitors) {
            if (!monitor.edid) continue;
            for (const Proposal& proposal : ProposalsFrom(ProposeModes(*monitor.edid, lists), sources)) {
                if (!seen.insert(proposal.mode).second) continue;
                fresh[IndexOf(proposal.list)].push_back(proposal.mode);
                added << Named(device) << ": " << proposal.mode << " under " << InfoOf(proposal.list).columnLabel
                      << " (" << ProposalSourceName(proposal.from) << ", "
                      << TerminalText(monitor.output, TextFrom::System) << ")\n";
            }
        }
        if (monitors.empty()) err << "quorvane-cli: " << Named(device) << ": no monitor known, nothing to propose\n";
        return InsertPerClass(lists, fresh);
    });
    // A position of zero means that no line was collected, and then no heading is printed. With
    // --dry-run the same lines appear under "Would add:".
    if (!options.json && added.tellp() > 0) out << (options.dryRun ? "Would add:\n" : "Added:\n") << added.str();
}

}  // namespace

void Propose(const CommandOptions& options, const ProposeOptions& propose, std::ostream& out, std::ostream& err) {
    const std::vector<ProposalSource> sources = ChosenSources(propose.from);
    if (propose.add) {
        AddProposals(options, sources, out, err);
        return;
    }
    // Adding has returned above, so here these options would have no effect; they are refused
    // rather than ignored.
    if (options.dryRun || options.force)
        throw CliError(ErrorKind::BadInput, "--dry-run and --force go with propose --add");
    json list = json::array();
    const bool offline = options.source.registryFile || options.source.hiveFile;
    // EDID files together with an offline registry take the other branch, so that the entries
    // stored there are taken into account.
    if (!options.edidFiles.empty() && !offline) {
        // --edid alone: no registry, nothing stored.
        ProposeFor(options, sources, MonitorsOfFiles(options.edidFiles), AspectLists{}, nullptr, out, list);
    } else {
        JudgedAdapters judged(options, "propose");
        const std::vector<DeviceEntry>& devices = judged.Devices();
        bool unread = false;
        for (const DeviceEntry& device : devices) {
            // After a stopped load the lists are short, so a mode stored in a value that was not
            // reached may still be proposed. The line on `err` tells the user so.
            const Loaded loaded = Load(judged.Source(), device);
            if (loaded.Stopped()) {
                err << "quorvane-cli: " << Named(device) << ": reading stopped at " << loaded.fault
                    << "; proposed is what the values read before it leave out\n";
                unread = true;
            }
            if (!options.json && &device != &devices.front()) out << "\n";
            ProposeFor(options, sources, judged.MonitorsOf(device), loaded.lists, &device, out, list);
        }
        // Written before the error is raised, so the proposals found are kept. The return below
        // prevents the list from being written a second time at the end.
        if (options.json) out << DumpJson({{"proposals", list}});
        if (unread) throw CliError(ErrorKind::System, "not every stored resolution could be read");
        return;
    }
    if (options.json) out << DumpJson({{"proposals", list}});
}

}  // namespace quorvane::cli
