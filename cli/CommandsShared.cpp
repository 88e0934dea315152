/*
 * Turns the command's options into what it works on: a registry source, the adapters chosen from
 * one scan of it, and the lists loaded from an adapter's run. Adapters with an unreadable
 * description travel apart from the usable ones, and become a warning or, if nothing usable is
 * left or one of them was asked for by key, the error. A load that stops midway is not raised
 * here: it comes back as partial lists with a fault text, which the caller has to check before
 * saving or reporting.
 */
#include "cli/CommandsShared.h"

#include "cli/CliError.h"
#include "cli/TerminalText.h"
#include "model/TextCase.h"
#include "store/ModeRun.h"

namespace quorvane::cli {
namespace {

// An empty text counts as blank too, since the search then finds nothing and gives npos.
bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

}  // namespace

std::unique_ptr<RegistrySource> Open(const CommandOptions& options, bool forWriting) {
    // Every description contains the empty text: a blank match would pick every adapter.
    if (options.adapterMatch && IsBlank(*options.adapterMatch)) {
        throw CliError(ErrorKind::BadInput,
                       "--adapter-match '" + *options.adapterMatch +
                           "' is blank and would select every adapter; give a part of an adapter's "
                           "description, as 'quorvane-cli adapters' lists them");
    }
    // A copy is changed because options is const; the command's force flag replaces whatever the
    // source options held.
    SourceOptions source = options.source;
    source.force = options.force;
    if (std::ostream* warnings = options.warnings) {
        // The lambda holds the stream's pointer, not the options, so the stream has to live as
        // long as the source may send notes.
        source.note = [warnings](const std::string& note) { *warnings << "quorvane-cli: warning: " << note << "\n"; };
    }
    return options.openSource ? options.openSource(source, forWriting) : OpenSource(source, forWriting);
}

std::string Named(const DeviceEntry& device) {
    return "adapter " + device.DeviceKey + " (" + TerminalText(device.Description) + ")";
}

namespace {

// Every adapter of the registry, and those whose description cannot be read.
struct AdapterScan {
    std::vector<DeviceEntry> devices;
    std::vector<DeviceFault> faults;
};

AdapterScan ScanAdapters(RegistrySource& source) {
    AdapterScan scan;
    try {
        // A single adapter that cannot be described lands in faults and the scan goes on. An
        // exception means that the listing itself failed, and gets the source's name in front.
        EnumerateDevices(source.Backend(), scan.devices, scan.faults);
    } catch (const Error& error) {
        throw InContext("listing the display adapters in " + source.Describe() + ": ", error);
    }
    return scan;
}

std::string FaultText(const DeviceFault& fault) {
    return "adapter " + fault.DeviceKey + ": its description cannot be read: " + fault.Message;
}

// Returns at least one adapter or raises. ChosenAdapters relies on this when it takes the last
// one.
std::vector<DeviceEntry> UsableAdapters(RegistrySource& source, const AdapterScan& scan, std::ostream* warnings) {
    if (warnings != nullptr) {
        for (const DeviceFault& fault : scan.faults) {
            *warnings << "quorvane-cli: warning: " << FaultText(fault) << "; it is left out\n";
        }
    }
    if (scan.devices.empty()) {
        std::string found = "no display adapter found in " + source.Describe() + " below HKEY_LOCAL_MACHINE\\" +
                            std::string(DisplayClassKey);
        // Comparing addresses finds the first fault, so two of them read "...; adapter 0000: ...,
        // adapter 0001: ...".
        for (const DeviceFault& fault : scan.faults)
            found += (&fault == &scan.faults.front() ? "; " : ", ") + FaultText(fault);
        throw CliError(ErrorKind::System, found);
    }
    return scan.devices;
}

}  // namespace

std::vector<DeviceEntry> Adapters(RegistrySource& source, std::ostream* warnings) {
    return UsableAdapters(source, ScanAdapters(source), warnings);
}

std::string AdapterKeyOf(const std::string& given) {
    // The order of the tests matters: std::stoi is reached only with one to four digits, so it can
    // neither throw nor overflow. "12" becomes the number 12 and then its four-digit key, while
    // "1000" passes the length test and fails the range.
    if (given.empty() || given.size() > 4 || given.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(given) > kLastDeviceNumber) {
        throw CliError(ErrorKind::BadInput, "--adapter '" + given +
                                                "' is no adapter key; keys are 0000 to 0999, as "
                                                "'quorvane-cli adapters' lists them");
    }
    return DeviceKeyOf(std::stoi(given));
}

// The adapters a command works on: --adapter, --adapter-match, or the last
// one, as the window selects it at start.
std::vector<DeviceEntry> ChosenAdapters(const CommandOptions& options, RegistrySource& source) {
    const AdapterScan scan = ScanAdapters(source);
    // A key wins over a match text when both are given. On this path unreadable descriptions of
    // other adapters are not warned about, as they do not affect the choice.
    if (options.adapter) {
        const std::string wanted = AdapterKeyOf(*options.adapter);
        for (const DeviceEntry& device : scan.devices) {
            if (device.DeviceKey == wanted) return {device};
        }
        // Looked up before the general error, so an adapter that exists but cannot be described is
        // not reported as absent.
        for (const DeviceFault& fault : scan.faults) {
            if (fault.DeviceKey == wanted)
                throw CliError(ErrorKind::System, FaultText(fault) + " (in " + source.Describe() + ")");
        }
        throw CliError(ErrorKind::System, "no adapter with the key '" + *options.adapter + "' in " + source.Describe() +
                                              "; 'quorvane-cli adapters' lists them");
    }
    const std::vector<DeviceEntry> devices = UsableAdapters(source, scan, options.warnings);
    if (options.adapterMatch) {
        const std::vector<DeviceEntry> matched = AdaptersMatching(devices, AnsiOfTerminalText(*options.adapterMatch));
        if (matched.empty()) {
            throw CliError(ErrorKind::System, "no adapter's description in " + source.Describe() + " contains '" +
                                                  *options.adapterMatch + "'; 'quorvane-cli adapters' lists them");
        }
        return matched;
    }
    // back() is valid because UsableAdapters never returns an empty list.
    return {devices.back()};
}

DeviceEntry OneChosenAdapter(const CommandOptions& options, RegistrySource& source, const std::string& command) {
    const std::vector<DeviceEntry> devices = ChosenAdapters(options, source);
    // Only a match text can choose several adapters, which is why the message names that option;
    // the empty fallback just avoids reading an unset optional.
    if (devices.size() != 1) {
        throw CliError(ErrorKind::BadInput, "--adapter-match '" + options.adapterMatch.value_or("") + "' matches " +
                                                std::to_string(devices.size()) + " adapters; " + command +
                                                " takes one (use --adapter KEY)");
    }
    return devices.front();
}

std::string ElevationHint() {
    return "writing below HKEY_LOCAL_MACHINE needs administrator rights: open a Command Prompt with "
           "'Run as administrator' and run quorvane-cli there";
}

namespace {

// What stopped the session's load, in plain words; empty when it was whole.
std::string LoadFault(const EditSession& session, const DeviceEntry& device, const LoadedRun& loaded) {
    if (!loaded.Stopped()) return {};
    // A registry read that failed is worded with the adapter's key. Otherwise the run was read but
    // loading stopped within it, and RunFault words that from the loaded values.
    if (session.ReadError()) return "adapter " + device.DeviceKey + ": " + loaded.fault;
    return RunFault(LoadedValues(session.Run()), loaded.fault);
}

}  // namespace

Loaded LoadOf(EditSession& session, const DeviceEntry& device) {
    LoadedRun loaded = session.Load();
    // Worked out before the lists are moved out on the next line, because LoadFault takes the
    // loaded run as a whole.
    const std::string fault = LoadFault(session, device, loaded);
    return Loaded{std::move(loaded.lists), fault};
}

Loaded Load(RegistrySource& source, const DeviceEntry& device) {
    // Read access is enough here, so this also works without the rights that a save would need.
    EditSession session(source.Backend(), device.DeviceKey, EditSession::Access::Read);
    return LoadOf(session, device);
}

void WarnOfStoredForm(const EditSession& session, const DeviceEntry& device, std::ostream& err) {
    const std::vector<NamedValue> loaded = LoadedValues(session.Run());
    // Both sets of notes are built before the first is printed, stray bytes ahead of save changes.
    // The braced list lives until the loop ends, so notes stays valid.
    for (const auto& notes : {StrayByteNotes(loaded), SaveChangeNotes(loaded)}) {
        for (const std::string& note : notes) err << "quorvane-cli: warning: " << Named(device) << ": " << note << "\n";
    }
}

}  // namespace quorvane::cli
