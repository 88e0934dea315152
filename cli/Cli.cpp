#include "cli/Cli.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/DisplayCommands.h"
#include "cli/ProposeCommand.h"
#include "store/RunExport.h"
#include "store/backends/RegFile.h"
#include "store/files/FileLock.h"
#include "store/files/SafeReplace.h"
#include "cli/MonitorCommands.h"
#include "cli/ProposeCommand.h"
#include "cli/TerminalText.h"

namespace quorvane::cli {
namespace {

const char* const kDescription =
    "quorvane-cli: list, back up, restore and edit the custom display resolutions that the display driver "
    "reads from the registry (the values DALNonStandardModesBCD1, 2, ... of each display adapter), with "
    "the same rules as the Quorvane window.";

const char* const kFooter =
    "Registry:\n"
    "  Windows: the live registry (reading needs no elevation; writing needs an elevated prompt).\n"
    "  --registry FILE.reg   a .reg file taken as the whole registry, changed in place (any system).\n"
    "  --hive PATH/TO/SYSTEM an offline Windows SYSTEM hive (Linux build); the original is kept as\n"
    "                        SYSTEM.bak-<time> unless --no-backup.\n"
    "\n"
    "Examples:\n"
    "  quorvane-cli adapters\n"
    "  quorvane-cli show --adapter 0001\n"
    "  quorvane-cli add \"1920x1080 60Hz\" \"2560x1080 75Hz\" --dry-run\n"
    "  quorvane-cli export backup.reg\n"
    "  quorvane-cli import backup.reg --adapter-match Graphics\n"
    "  quorvane-cli restart                       (then: quorvane-cli modes)\n"
    "  quorvane-cli try \"1000x600 60Hz\" --seconds 10\n"
    "  quorvane-cli monitors --edid /sys/class/drm/card0-HDMI-A-1/edid\n"
    "  quorvane-cli check --registry demo.reg --edid monitor.bin --json\n"
    "  quorvane-cli timing \"2560x1080 75Hz\"\n"
    "\n"
    "Exit codes: 0 done, 1 registry or file error, 2 bad usage or bad input (nothing written).";

// Options that name the adapters a command works on.
void AddAdapterOptions(CLI::App& command, CommandOptions& options) {
    auto* key = command.add_option("--adapter", options.adapter,
                                   "The adapter's key as 'adapters' lists it (0000 to 0999); default: the last adapter")
                    ->type_name("KEY");
    auto* match = command.add_option("--adapter-match", options.adapterMatch,
                                     "Every adapter whose description contains TEXT (letter case ignored)")
                      ->type_name("TEXT");
    key->excludes(match);
}

void AddEdidOption(CLI::App& command, CommandOptions& options) {
    command.add_option("--edid", options.edidFiles,
                       "Judge against the monitor of this EDID file (raw bytes, or hex text as edid-decode or xxd -p "
                       "print it) instead of the live monitors; may be given more than once")
        ->type_name("FILE")
        ->allow_extra_args(false);
}

void AddWriteOptions(CLI::App& command, CommandOptions& options) {
    AddAdapterOptions(command, options);
    command.add_flag("--dry-run", options.dryRun, "Show the values that would be deleted and written; write nothing");
    command.add_flag("--force", options.force,
                     "Save even when some stored values cannot be read (they are replaced), or to a hive "
                     "that Windows did not close cleanly");
    command.add_flag("--json", options.json, "Answer in JSON");
}

// An option written with '=' and nothing after it ("--registry="): the parser
// would take the next word (the command) as its value. Empty when there is none.
std::string EmptyAssignment(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg.size() > 3 && arg.starts_with("--") && arg.back() == '=' && arg.find('=') == arg.size() - 1) return arg;
    }
    return {};
}

// The names of the commands, for the message on a word that is none of them.
std::string CommandNames(const CLI::App& app) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands({})) names += (names.empty() ? "" : ", ") + command->get_name();
    return names;
}

// The seconds of --wait: a decimal number from 0 to 86400, or none.
std::optional<double> WaitSeconds(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !(seconds >= 0.0 && seconds <= 86400.0)) return std::nullopt;
    return seconds;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) { return RunCli(args, out, err, {}); }

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& terminalErr,
           const decltype(CommandOptions::openSource)& openSource) {
    // Messages name files, keys and values the tool did not write: none of
    // their control characters reaches the terminal.
    ControlEscapingStream err(terminalErr);
    CLI::App app(kDescription, "quorvane-cli");
    app.footer(kFooter);
    app.require_subcommand(1);
    app.fallthrough();
    app.get_formatter()->column_width(30);

    CommandOptions options;
    options.openSource = openSource;
    options.warnings = &err;
    std::string registryFile;
    std::string hiveFile;
    app.add_option("--registry", registryFile, "Work on a .reg file as the whole registry")->type_name("FILE.reg");
    app.add_option("--hive", hiveFile, "Work on an offline Windows SYSTEM hive (Linux build)")->type_name("SYSTEM");
    app.add_flag("--no-backup", options.source.noBackup, "With --hive: do not keep the original as SYSTEM.bak-<time>");
    std::string waitText;
    app.add_option("--wait", waitText,
                   "How long a writing command waits for another one working on the same registry to finish "
                   "(default 30)")
        ->type_name("SECONDS");

    auto* adapters = app.add_subcommand("adapters", "List the display adapters: key and description, in scan order");
    adapters->add_flag("--json", options.json, "Answer in JSON");

    auto* show = app.add_subcommand("show", "Show an adapter's custom resolutions in the five aspect lists");
    AddAdapterOptions(*show, options);
    show->add_flag("--json", options.json, "Answer in JSON");

    std::vector<std::string> modes;
    std::string classLabel;
    auto* add = app.add_subcommand("add", "Add resolutions (\"1920x1080 60Hz\"), each filed under its aspect class");
    add->add_option("MODE", modes, "WIDTHxHEIGHT RATEHz, quoted, 1 to 4 digits each")->required();
    auto* classOption = add->add_option("--class", classLabel, "File them under this class: 5:4, 4:3, 16:10, 16:9 or Other");
    AddWriteOptions(*add, options);
    AddEdidOption(*add, options);
    add->add_flag("--strict", options.strict,
                  "Refuse (exit 2, nothing written) a resolution beyond every known monitor of the adapter; without "
                  "it a warning is printed and the resolution is added");

    auto* remove = app.add_subcommand("remove", "Remove resolutions");
    remove->add_option("MODE", modes, "WIDTHxHEIGHT RATEHz, as 'show' lists it")->required();
    AddWriteOptions(*remove, options);

    auto* suggest = app.add_subcommand("suggest", "Replace all five lists by the suggested set of 19 resolutions");
    AddWriteOptions(*suggest, options);

    auto* clear = app.add_subcommand("clear", "Remove every custom resolution of the adapter");
    AddWriteOptions(*clear, options);

    std::string file;
    auto* exportCommand = app.add_subcommand(
        "export", "Write the adapter's values to a .reg file that 'reg import' and regedit accept (a backup)");
    exportCommand->add_option("FILE", file, "The .reg file to write; - writes it to standard output")
        ->required()
        ->type_name("FILE.reg");
    AddAdapterOptions(*exportCommand, options);
    exportCommand->add_flag("--force", options.force, "Replace FILE if it exists (a regular file only)");
    exportCommand->add_flag("--json", options.json, "Answer in JSON");

    auto* importCommand = app.add_subcommand(
        "import", "Replace the adapter's resolutions by those of a file made by 'export'; the whole file is "
                  "checked first and refused on any fault");
    importCommand->add_option("FILE", file, "The .reg file to read")->required()->type_name("FILE.reg");
    importCommand->add_flag("--allow-empty", options.allowEmpty,
                            "Import a file that sets no value, removing every resolution (as 'clear' does)");
    AddWriteOptions(*importCommand, options);

    auto* restart = app.add_subcommand(
        "restart", "Restart the adapter's display driver, so that it reads its custom resolutions now (live system, "
                   "administrator rights)");
    AddAdapterOptions(*restart, options);

    auto* modesCommand = app.add_subcommand(
        "modes", "List the modes the adapter's outputs offer now, and for each stored resolution whether it is "
                 "offered (live system)");
    AddAdapterOptions(*modesCommand, options);
    modesCommand->add_flag("--json", options.json, "Answer in JSON");

    auto* monitors = app.add_subcommand(
        "monitors", "Show each monitor of the adapter's outputs: its EDID's maker, name, limits and listed modes (live "
                    "system, or the EDID files given with --edid, which need no registry)");
    AddAdapterOptions(*monitors, options);
    AddEdidOption(*monitors, options);
    monitors->add_flag("--json", options.json, "Answer in JSON");

    auto* check = app.add_subcommand(
        "check", "Whether each monitor of the adapter will show each stored resolution, and why not (the monitors of "
                 "the live system, or of the EDID files given with --edid); changes nothing");
    AddAdapterOptions(*check, options);
    AddEdidOption(*check, options);
    check->add_flag("--json", options.json, "Answer in JSON");

    std::string timingMode;
    ProposeOptions proposeOptions;
    auto* propose = app.add_subcommand(
        "propose", "The resolutions each monitor will show that the lists do not hold yet, and why; --add adds them");
    AddAdapterOptions(*propose, options);
    AddEdidOption(*propose, options);
    propose->add_flag("--json", options.json, "Answer in JSON");
    propose->add_option("--from", proposeOptions.from, "Only these sources: listed, in_range, faster, scaled")
        ->delimiter(',')
        ->type_name("SOURCE,...");
    propose->add_flag("--add", proposeOptions.add, "Add the proposals to their lists, as 'add' does");
    propose->add_flag("--dry-run", options.dryRun, "With --add: show the values that would be written; write nothing");
    propose->add_flag("--force", options.force,
                      "With --add: save even when some stored values cannot be read (they are replaced), or to a hive "
                      "that Windows did not close cleanly");

    auto* timing = app.add_subcommand(
        "timing", "The timings the VESA formulas give a resolution: CVT, CVT reduced blanking v1 and v2, and GTF");
    timing->add_option("MODE", timingMode, "WIDTHxHEIGHT RATEHz, quoted")->required();
    timing->add_flag("--json", options.json, "Answer in JSON");

    std::string tryMode;
    TryOptions tryOptions;
    auto* tryCommand = app.add_subcommand(
        "try", "Switch the adapter's primary display to a resolution it offers, for now; keep it on 'y', else go back "
               "after --seconds (live system)");
    tryCommand->add_option("MODE", tryMode, "WIDTHxHEIGHT RATEHz, quoted")->required();
    tryCommand->add_option("--seconds", tryOptions.seconds,
                           "Go back after N seconds without an answer (default 15)")->type_name("N");
    tryCommand->add_flag("--keep", tryOptions.keep,
                         "Keep the resolution without asking (without a terminal it goes back unless this is given)");
    AddAdapterOptions(*tryCommand, options);

    const auto usageError = [&err](const std::string& message) {
        err << "quorvane-cli: error: " << message << " (see quorvane-cli --help)\n";
        return kExitUsage;
    };
    if (const std::string empty = EmptyAssignment(args); !empty.empty()) {
        return usageError(empty + " gives " + empty.substr(0, empty.size() - 1) + " no value");
    }
    try {
        std::vector<const char*> argv{"quorvane-cli"};
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kExitDone;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return kExitDone;
    } catch (const CLI::ParseError& error) {
        // Help for a command: "quorvane-cli add --help" lands here too.
        if (error.get_exit_code() == 0) {
            out << app.help();
            return kExitDone;
        }
        // A word where the command belongs that is no command.
        if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && app.remaining_size() > 0) {
            return usageError("'" + app.remaining().front() + "' is no command of quorvane-cli; the commands are " +
                              CommandNames(app));
        }
        return usageError(error.what());
    }
    for (const auto& [name, value] : {std::pair{"--registry", &registryFile}, std::pair{"--hive", &hiveFile}}) {
        if (app.get_option(name)->count() > 0 && value->empty()) return usageError(std::string(name) + " names no file");
    }
    double waitSeconds = static_cast<double>(kDefaultLockWait.count());
    if (app.get_option("--wait")->count() > 0) {
        const std::optional<double> seconds = WaitSeconds(waitText);
        if (!seconds) return usageError("--wait takes a number of seconds from 0 to 86400, not '" + waitText + "'");
        waitSeconds = *seconds;
    }
    if (!registryFile.empty()) options.source.registryFile = registryFile;
    if (!hiveFile.empty()) options.source.hiveFile = hiveFile;
    options.source.wait = std::chrono::milliseconds(static_cast<long long>(waitSeconds * 1000.0));

    try {
        if (adapters->parsed()) ListAdapters(options, out);
        if (show->parsed()) Show(options, out, err);
        if (add->parsed()) Add(options, modes, classOption->count() > 0 ? std::optional(classLabel) : std::nullopt, out, err);
        if (remove->parsed()) Remove(options, modes, out, err);
        if (suggest->parsed()) Suggest(options, out, err);
        if (clear->parsed()) Clear(options, out, err);
        if (exportCommand->parsed()) Export(options, file, out);
        if (importCommand->parsed()) Import(options, file, out, err);
        if (restart->parsed()) Restart(options, out, err);
        if (modesCommand->parsed()) Modes(options, out, err);
        if (tryCommand->parsed()) Try(options, tryMode, tryOptions, out);
        if (monitors->parsed()) Monitors(options, out, err);
        if (check->parsed()) Check(options, out, err);
        if (timing->parsed()) Timing(options, timingMode, out);
        if (propose->parsed()) Propose(options, proposeOptions, out, err);
    } catch (const std::exception& error) {
        err << "quorvane-cli: error: " << error.what() << "\n";
        return ExitCodeOf(error);
    }
    return kExitDone;
}

int ExitCodeOf(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const CliError*>(&error)) return failure->ExitCode();
    if (dynamic_cast<const RegFileError*>(&error) || dynamic_cast<const RunFileError*>(&error) ||
        dynamic_cast<const TargetExistsError*>(&error)) {
        return kExitUsage;
    }
    return kExitRegistry;
}

}  // namespace quorvane::cli
