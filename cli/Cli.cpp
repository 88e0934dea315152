/*
 * Turns a list of arguments into one command run and an exit code. RunCli wraps the error stream
 * and calls RunCommand, which builds a CLI11 parser from the kCommands table. Each row first binds
 * its options to fields of one shared Parsed object; after parsing, the row whose command was
 * named passes those fields to its command function. Usage errors return before a command runs,
 * exceptions from a command become codes through ExitCodeOf, and output that could not be written
 * turns success into failure at the end.
 */
#include "cli/Cli.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/DisplayCommands.h"
#include "cli/ExitCodes.h"
#include "cli/KeptCommands.h"
#include "cli/ProposeCommand.h"
#include "store/RunExport.h"
#include "store/files/FileLock.h"
#include "store/files/SafeReplace.h"
#include "cli/MonitorCommands.h"
#include "cli/TerminalText.h"

namespace quorvane::cli {
namespace {

const char* const kDescription =
    "quorvane-cli: list, back up, restore and edit the custom display resolutions that the display driver "
    "reads from the registry (the values DALNonStandardModesBCD1, 2, ... of each display adapter), with "
    "the same rules as the Quorvane window.";

// Shown below the option help. Its exit codes are a promise to scripts, so they have to change
// together with what RunCommand and RunCli return.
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
    "  quorvane-cli kept                          (after a driver update: quorvane-cli restore-kept)\n"
    "\n"
    "Exit codes: 0 done, 1 registry or file error, 2 bad usage or bad input (nothing written);\n"
    "restore-kept --check: 0 every kept set in place, 1 one needs restoring (or the check failed).";

// Options that name the adapters a command works on.
void AddAdapterOptions(CLI::App& command, CommandOptions& options) {
    auto* key = command
                    .add_option("--adapter", options.adapter,
                                "The adapter's key as 'adapters' lists it (0000 to 0999); default: the last adapter")
                    ->type_name("KEY");
    auto* match = command
                      .add_option("--adapter-match", options.adapterMatch,
                                  "Every adapter whose description contains TEXT (letter case ignored)")
                      ->type_name("TEXT");
    // CLI11 records an exclusion on both options, so one call is enough. Giving both ends in a
    // parse error, which RunCommand reports as bad usage.
    key->excludes(match);
}

void AddEdidOption(CLI::App& command, CommandOptions& options) {
    // An option bound to a list would otherwise go on taking the words after it. With extra
    // arguments off, each --edid takes one file, so in add --edid monitor.bin "1920x1080 60Hz" the
    // last word is still read as a MODE.
    command
        .add_option("--edid", options.edidFiles,
                    "Judge against the monitor of this EDID file (raw bytes, or hex text as edid-decode or xxd -p "
                    "print it) instead of the live monitors; may be given more than once")
        ->type_name("FILE")
        ->allow_extra_args(false);
}

// Brings the adapter options and --json with it. A command that calls this must not add those
// itself, because CLI11 throws when an option name is added twice to the same command.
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
        // After a bare "--" the words are plain arguments, so one ending in '=' is no option
        // there.
        if (arg == "--") break;
        // The size test leaves out "--=", which names no option. The first '=' must also be the
        // last character: "--registry=" matches, while "--registry=a=" has a value and does not.
        if (arg.size() > 3 && arg.starts_with("--") && arg.back() == '=' && arg.find('=') == arg.size() - 1) return arg;
    }
    return {};
}

// The names of the commands, for the message on a word that is none of them.
std::string CommandNames(const CLI::App& app) {
    std::string names;
    // With an empty filter CLI11 returns every registered command, in the order added; the
    // overload without an argument would return only those that were parsed.
    for (const CLI::App* command : app.get_subcommands({})) names += (names.empty() ? "" : ", ") + command->get_name();
    return names;
}

// What the commands' options fill in.
struct Parsed {
    // All commands bind their flags to this one object. They can share fields because one command
    // runs per call, and a field that the command does not bind keeps its default.
    CommandOptions options;
    std::vector<std::string> modes;  // add, remove
    std::string classLabel;          // add --class
    // Kept so that the run step can ask whether --class was given at all, which the label alone
    // cannot tell. The parser owns the option, so the pointer is good only while the app in
    // RunCommand lives.
    CLI::Option* classOption = nullptr;
    std::string file;                   // export, import
    std::string mode;                   // timing, try
    TryOptions tryOptions;              // try
    ProposeOptions proposeOptions;      // propose
    RestoreKeptOptions restoreOptions;  // restore-kept
    std::string keptName;               // forget
    // Serves forget as classOption serves add: it separates "no set named" from a name that is
    // given.
    CLI::Option* keptNameOption = nullptr;
    // What a command that answers by its exit code (restore-kept --check) gives.
    mutable int exitCode = kExitDone;
};

using Out = std::ostream;

// One command of the tool: its name and description, its options, and what
// it runs once parsed.
struct CommandRow {
    const char* name;
    const char* description;
    // Called for every row before parsing, whichever command the user named, so it may only
    // declare options and must not act on their values. It is a plain function pointer: a lambda
    // here cannot capture, and what it shares with run has to go through Parsed.
    void (*options)(CLI::App& command, Parsed& parsed);
    // Called after a successful parse, for the named command only. Parsed is const here, which is
    // why exitCode is mutable.
    void (*run)(const Parsed& parsed, Out& out, Out& err);
};

void AddJsonOption(CLI::App& command, Parsed& parsed) {
    command.add_flag("--json", parsed.options.json, "Answer in JSON");
}

// The order of the rows is the order of the commands in the help and in the message on an unknown
// command. A new row is enough to register a command, as RunCommand walks the whole table.
const CommandRow kCommands[] = {
    {"adapters", "List the display adapters: key and description, in scan order",
     [](CLI::App& c, Parsed& p) { AddJsonOption(c, p); },
     [](const Parsed& p, Out& out, Out&) { ListAdapters(p.options, out); }},
    {"show", "Show an adapter's custom resolutions in the five aspect lists",
     [](CLI::App& c, Parsed& p) {
         AddAdapterOptions(c, p.options);
         AddJsonOption(c, p);
     },
     [](const Parsed& p, Out& out, Out& err) { Show(p.options, out, err); }},
    {"add", "Add resolutions (\"1920x1080 60Hz\"), each filed under its aspect class",
     [](CLI::App& c, Parsed& p) {
         // Being required, it makes the parser refuse an add without any mode; the form of each
         // mode is not checked at this point.
         c.add_option("MODE", p.modes, "WIDTHxHEIGHT RATEHz, quoted, 1 to 4 digits each")->required();
         p.classOption =
             c.add_option("--class", p.classLabel, "File them under this class: 5:4, 4:3, 16:10, 16:9 or Other");
         AddWriteOptions(c, p.options);
         AddEdidOption(c, p.options);
         c.add_flag("--strict", p.options.strict,
                    "Refuse (exit 2, nothing written) a resolution beyond every known monitor of the adapter; without "
                    "it a warning is printed and the resolution is added");
     },
     [](const Parsed& p, Out& out, Out& err) {
         // Add gets the label only when --class was given; otherwise it gets no value, which is
         // distinct from an empty label.
         Add(p.options, p.modes, p.classOption->count() > 0 ? std::optional(p.classLabel) : std::nullopt, out, err);
     }},
    {"remove", "Remove resolutions",
     [](CLI::App& c, Parsed& p) {
         c.add_option("MODE", p.modes, "WIDTHxHEIGHT RATEHz, as 'show' lists it")->required();
         AddWriteOptions(c, p.options);
     },
     [](const Parsed& p, Out& out, Out& err) { Remove(p.options, p.modes, out, err); }},
    {"suggest", "Replace all five lists by the suggested set of 19 resolutions",
     [](CLI::App& c, Parsed& p) { AddWriteOptions(c, p.options); },
     [](const Parsed& p, Out& out, Out& err) { Suggest(p.options, out, err); }},
    {"clear", "Remove every custom resolution of the adapter",
     [](CLI::App& c, Parsed& p) { AddWriteOptions(c, p.options); },
     [](const Parsed& p, Out& out, Out& err) { Clear(p.options, out, err); }},
    {"export", "Write the adapter's values to a .reg file that 'reg import' and regedit accept (a backup)",
     [](CLI::App& c, Parsed& p) {
         c.add_option("FILE", p.file, "The .reg file to write; - writes it to standard output")
             ->required()
             ->type_name("FILE.reg");
         AddAdapterOptions(c, p.options);
         // The same options.force field as in the writing commands, but here it is about the
         // output file. That is why export declares the flag itself instead of calling
         // AddWriteOptions.
         c.add_flag("--force", p.options.force, "Replace FILE if it exists (a regular file only)");
         AddJsonOption(c, p);
     },
     [](const Parsed& p, Out& out, Out&) { Export(p.options, p.file, out); }},
    {"import",
     "Replace the adapter's resolutions by those of a file made by 'export'; the whole file is "
     "checked first and refused on any fault",
     [](CLI::App& c, Parsed& p) {
         c.add_option("FILE", p.file, "The .reg file to read")->required()->type_name("FILE.reg");
         c.add_flag("--allow-empty", p.options.allowEmpty,
                    "Import a file that sets no value, removing every resolution (as 'clear' does)");
         // Sets CommandOptions::keep, which is separate from the keep field of TryOptions that the
         // try command sets.
         c.add_flag("--keep", p.options.keep,
                    "Make the imported values the adapter's kept set (every save keeps one; with --keep the import "
                    "fails when the copy cannot be kept): 'restore-kept' puts them back after a driver update");
         AddWriteOptions(c, p.options);
     },
     [](const Parsed& p, Out& out, Out& err) { Import(p.options, p.file, out, err); }},
    {"kept",
     "List the kept sets (the copy of each adapter's values taken at every save) and whether each is in place, "
     "missing (a driver update removed it), changed, or its adapter is not found (live registry)",
     [](CLI::App& c, Parsed& p) {
         AddAdapterOptions(c, p.options);
         AddJsonOption(c, p);
     },
     [](const Parsed& p, Out& out, Out& err) { Kept(p.options, out, err); }},
    {"keep", "Keep a copy of the adapter's values as they are now, as a save does (live registry)",
     [](CLI::App& c, Parsed& p) { AddAdapterOptions(c, p.options); },
     [](const Parsed& p, Out& out, Out&) { Keep(p.options, out); }},
    {"forget", "Drop a kept set: the one named (its instance ID, as 'kept' lists it), or the chosen adapter's",
     [](CLI::App& c, Parsed& p) {
         // Not required: without a SET the adapter options decide whose kept set is meant.
         p.keptNameOption = c.add_option("SET", p.keptName, "The kept set's instance ID")->type_name("INSTANCE-ID");
         AddAdapterOptions(c, p.options);
     },
     [](const Parsed& p, Out& out, Out&) {
         Forget(p.options, p.keptNameOption->count() > 0 ? std::optional(p.keptName) : std::nullopt, out);
     }},
    {"restore-kept",
     "Put back the kept sets that a driver update or reinstall removed (a changed one only with --force); "
     "safe to run again and again (live registry)",
     [](CLI::App& c, Parsed& p) {
         AddAdapterOptions(c, p.options);
         // These flags are declared one by one, since AddWriteOptions would add a --json that this
         // command does not offer and describe --force in terms that do not fit here.
         c.add_flag("--dry-run", p.options.dryRun, "Show the values that would be written; write nothing");
         c.add_flag("--force", p.options.force, "Also restore kept sets whose values something else has changed since");
         // The answer comes back as RestoreKept's return value and is stored in Parsed::exitCode,
         // so "needs restoring" can be reported as 1 without throwing an exception.
         c.add_flag("--check", p.restoreOptions.check,
                    "Write nothing; exit 0 when every kept set is in place, 1 when one needs restoring");
         c.add_flag("--install-task", p.restoreOptions.installTask,
                    "Register a scheduled task that runs restore-kept as SYSTEM at start-up and after a device is "
                    "configured (the tool must lie in Program Files)");
         c.add_flag("--remove-task", p.restoreOptions.removeTask, "Remove that scheduled task");
     },
     [](const Parsed& p, Out& out, Out& err) { p.exitCode = RestoreKept(p.options, p.restoreOptions, out, err); }},
    {"restart",
     "Restart the adapter's display driver, so that it reads its custom resolutions now (live system, "
     "administrator rights)",
     [](CLI::App& c, Parsed& p) { AddAdapterOptions(c, p.options); },
     [](const Parsed& p, Out& out, Out& err) { Restart(p.options, out, err); }},
    {"modes",
     "List the modes the adapter's outputs offer now, and for each stored resolution whether it is "
     "offered (live system)",
     [](CLI::App& c, Parsed& p) {
         AddAdapterOptions(c, p.options);
         AddJsonOption(c, p);
     },
     [](const Parsed& p, Out& out, Out& err) { Modes(p.options, out, err); }},
    {"monitors",
     "Show each monitor of the adapter's outputs: its EDID's maker, name, limits and listed modes (live "
     "system, or the EDID files given with --edid, which need no registry)",
     [](CLI::App& c, Parsed& p) {
         AddAdapterOptions(c, p.options);
         AddEdidOption(c, p.options);
         AddJsonOption(c, p);
     },
     [](const Parsed& p, Out& out, Out& err) { Monitors(p.options, out, err); }},
    {"check",
     "Whether each monitor of the adapter will show each stored resolution, and why not (the monitors of "
     "the live system, or of the EDID files given with --edid); changes nothing",
     [](CLI::App& c, Parsed& p) {
         AddAdapterOptions(c, p.options);
         AddEdidOption(c, p.options);
         AddJsonOption(c, p);
     },
     [](const Parsed& p, Out& out, Out& err) { Check(p.options, out, err); }},
    {"propose", "The resolutions each monitor will show that the lists do not hold yet, and why; --add adds them",
     [](CLI::App& c, Parsed& p) {
         AddAdapterOptions(c, p.options);
         AddEdidOption(c, p.options);
         AddJsonOption(c, p);
         // The delimiter splits one argument, so "--from listed,faster" gives two sources. The
         // names are not checked by the parser.
         c.add_option("--from", p.proposeOptions.from, "Only these sources: listed, in_range, faster, scaled")
             ->delimiter(',')
             ->type_name("SOURCE,...");
         c.add_flag("--add", p.proposeOptions.add, "Add the proposals to their lists, as 'add' does");
         // Declared here with their own wording because propose writes only with --add;
         // AddWriteOptions would also add the adapter options and --json a second time.
         c.add_flag("--dry-run", p.options.dryRun, "With --add: show the values that would be written; write nothing");
         c.add_flag("--force", p.options.force,
                    "With --add: save even when some stored values cannot be read (they are replaced), or to a hive "
                    "that Windows did not close cleanly");
     },
     [](const Parsed& p, Out& out, Out& err) { Propose(p.options, p.proposeOptions, out, err); }},
    {"timing", "The timings the VESA formulas give a resolution: CVT, CVT reduced blanking v1 and v2, and GTF",
     [](CLI::App& c, Parsed& p) {
         c.add_option("MODE", p.mode, "WIDTHxHEIGHT RATEHz, quoted")->required();
         AddJsonOption(c, p);
     },
     [](const Parsed& p, Out& out, Out&) { Timing(p.options, p.mode, out); }},
    {"try",
     "Switch the adapter's primary display to a resolution it offers, for now; keep it on 'y', else go back "
     "after --seconds (live system)",
     [](CLI::App& c, Parsed& p) {
         c.add_option("MODE", p.mode, "WIDTHxHEIGHT RATEHz, quoted")->required();
         // The 15 in the text is typed by hand. Without the option TryOptions keeps its own
         // initial value, so the two must be changed together.
         c.add_option("--seconds", p.tryOptions.seconds, "Go back after N seconds without an answer (default 15)")
             ->type_name("N");
         c.add_flag("--keep", p.tryOptions.keep,
                    "Keep the resolution without asking (without a terminal it goes back unless this is given)");
         AddAdapterOptions(c, p.options);
     },
     [](const Parsed& p, Out& out, Out&) { Try(p.options, p.mode, p.tryOptions, out); }},
};

// The seconds of --wait: a decimal number from 0 to 86400, or none.
std::optional<double> WaitSeconds(const std::string& text) {
    // The character test comes first because strtod alone would also take signs, leading blanks,
    // exponents, hexadecimal, "inf" and "nan".
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // The end pointer catches text that passes the character test but is no single number: "1.2.3"
    // stops after "1.2", and "." converts nothing. A number too large for a double comes back as
    // infinity and fails the range test.
    if (end != text.c_str() + text.size() || !(seconds >= 0.0 && seconds <= 86400.0)) return std::nullopt;
    return seconds;
}

// Parses and runs the command; its exit code.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const decltype(CommandOptions::openSource)& openSource, const PresentAdapters& presentAdapters) {
    CLI::App app(kDescription, "quorvane-cli");
    app.footer(kFooter);
    // Exactly one command per call; none at all is a parse error.
    app.require_subcommand(1);
    // Lets the options of the tool itself follow the command, as in "show --registry demo.reg".
    // Commands inherit this setting when they are created, so it has to come before
    // add_subcommand.
    app.fallthrough();
    app.get_formatter()->column_width(30);

    // The parser keeps references to these fields and writes to them during parse, so the object
    // must stay in place until the command has run.
    Parsed parsed;
    CommandOptions& options = parsed.options;
    options.openSource = openSource;
    options.presentAdapters = presentAdapters;
    // Warnings go to the same stream as errors, which RunCli has already wrapped to escape control
    // characters.
    options.warnings = &err;
    // Plain strings first, not the optional paths in options.source, so that an option given with
    // an empty value can be told from one not given.
    std::string registryFile;
    std::string hiveFile;
    app.add_option("--registry", registryFile, "Work on a .reg file as the whole registry")->type_name("FILE.reg");
    app.add_option("--hive", hiveFile, "Work on an offline Windows SYSTEM hive (Linux build)")->type_name("SYSTEM");
    app.add_flag("--no-backup", options.source.noBackup, "With --hive: do not keep the original as SYSTEM.bak-<time>");
    // Taken as text rather than as a number, so that WaitSeconds decides which forms are accepted
    // and the message can quote what was typed.
    std::string waitText;
    app.add_option("--wait", waitText,
                   "How long a writing command waits for another one working on the same registry to finish "
                   "(default 30)")
        ->type_name("SECONDS");
    // Pairs each table row with its parser command, to find after parsing which row to run.
    std::vector<std::pair<const CommandRow*, CLI::App*>> commands;
    for (const CommandRow& row : kCommands) {
        CLI::App* command = app.add_subcommand(row.name, row.description);
        row.options(*command, parsed);
        commands.emplace_back(&row, command);
    }

    const auto usageError = [&err](const std::string& message) {
        err << "quorvane-cli: error: " << message << " (see quorvane-cli --help)\n";
        return kExitUsage;
    };
    // Has to happen before parsing. For "--registry= show" the message reads "--registry= gives
    // --registry no value", whereas the parser would treat "show" as the file.
    if (const std::string empty = EmptyAssignment(args); !empty.empty()) {
        return usageError(empty + " gives " + empty.substr(0, empty.size() - 1) + " no value");
    }
    try {
        // CLI11 skips the first element as the program name. The other pointers refer to the
        // strings in args, which outlive the parse.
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
            // An exit code of 0 marks one of CLI11's success signals, not a fault. help() hands
            // over to the command that was parsed, so the user sees that command's options.
            out << app.help();
            return kExitDone;
        }
        // A word where the command belongs that is no command.
        if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && app.remaining_size() > 0) {
            // CLI11 reports the missing command before the leftover word, so its own text would
            // not name the typing error. For "quorvane-cli shwo" the message names 'shwo' and
            // lists the real commands.
            return usageError("'" + app.remaining().front() + "' is no command of quorvane-cli; the commands are " +
                              CommandNames(app));
        }
        return usageError(error.what());
    }
    for (const auto& [name, value] : {std::pair{"--registry", &registryFile}, std::pair{"--hive", &hiveFile}}) {
        // Without this check, --registry "" would count as not given in the assignments below, and
        // on Windows OpenSource would then turn to the live registry instead of the file the user
        // meant to name.
        if (app.get_option(name)->count() > 0 && value->empty())
            return usageError(std::string(name) + " names no file");
    }
    double waitSeconds = static_cast<double>(kDefaultLockWait.count());
    if (app.get_option("--wait")->count() > 0) {
        const std::optional<double> seconds = WaitSeconds(waitText);
        // An explicit value that cannot be used is refused rather than replaced by the default.
        if (!seconds) return usageError("--wait takes a number of seconds from 0 to 86400, not '" + waitText + "'");
        waitSeconds = *seconds;
    }
    // Set only when a file was named, since OpenSource tests whether the optionals hold a value.
    // Both may be set here; OpenSource refuses the pair.
    if (!registryFile.empty()) options.source.registryFile = registryFile;
    if (!hiveFile.empty()) options.source.hiveFile = hiveFile;
    // Fractions of a second count down to the millisecond: 0.25 becomes 250, and what is left
    // below that is cut off. The upper limit gives 86400000.
    options.source.wait = std::chrono::milliseconds(static_cast<long long>(waitSeconds * 1000.0));

    try {
        for (const auto& [row, command] : commands) {
            // require_subcommand(1) lets one command through, so a single row runs.
            if (command->parsed()) row->run(parsed, out, err);
        }
    } catch (const std::exception& error) {
        // A failure in a command ends here, with the exception's type deciding the exit code. The
        // text may hold names from files or the registry, so it goes through the escaping stream.
        err << "quorvane-cli: error: " << error.what() << "\n";
        return ExitCodeOf(error);
    }
    // Still kExitDone unless restore-kept stored a result of its own.
    return parsed.exitCode;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Passes an empty opener on, which ends up in CommandOptions::openSource.
    return RunCli(args, out, err, {});
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& terminalErr,
           const decltype(CommandOptions::openSource)& openSource) {
    // The overload for callers that supply their own registry; bench/CliBench.cpp runs add and
    // remove through it over one in memory.
    return RunCli(args, out, terminalErr, openSource, {});
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& terminalErr,
           const decltype(CommandOptions::openSource)& openSource, const PresentAdapters& presentAdapters) {
    // Messages name files, keys and values the tool did not write: none of
    // their control characters reaches the terminal.
    ControlEscapingStream err(terminalErr);
    // Held back rather than returned at once, because the state of the output stream can still
    // change it.
    int code = RunCommand(args, out, err, openSource, presentAdapters);
    // Output that did not reach standard output (a full disk, a closed pipe)
    // fails every command, whatever else it did.
    out.flush();
    // The flush comes first because buffered text may fail only when it is really written; before
    // it, the stream could still look good.
    if (!out) {
        err << "quorvane-cli: error: standard output cannot be written: what the command printed is incomplete\n";
        // A command that already failed keeps its own code, so bad usage stays 2; only a success
        // is turned into the system error code.
        if (code == kExitDone) code = ExitCodeFor(ErrorKind::System);
    }
    return code;
}

}  // namespace quorvane::cli
