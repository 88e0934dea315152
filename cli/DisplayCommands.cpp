/*
 * Carries out the commands that need the running display driver: restarting it, setting its
 * offered modes beside the stored resolutions, and trying a mode with a way back. Each refuses a
 * registry file or hive first, opens the registry for reading only, chooses its adapters and then
 * opens the display system. A trial switches the screen and then waits for an answer or for time
 * to pass before it keeps the mode or goes back. On Windows a console break during the trial
 * reaches it through a global pointer.
 */
#include "cli/DisplayCommands.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/CliError.h"
#include "cli/ModeArgument.h"
#include "cli/Json.h"
#include "cli/TerminalText.h"
#include "display/DisplayError.h"
#include "display/EntryState.h"
#include "model/ModeText.h"
#include "store/SystemHandles.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quorvane::cli {

void RequireLiveSystem(const CommandOptions& options, const std::string& command) {
    if (options.source.registryFile || options.source.hiveFile) {
        throw CliError(ErrorKind::BadInput, "'" + command +
                                                "' needs the live system: it works on the running display "
                                                "driver, which a .reg file or an offline hive does not have");
    }
#ifndef _WIN32
    // Outside Windows a command gets past this point only with a display stood in through
    // openDisplay.
    if (!options.openDisplay) {
        throw CliError(ErrorKind::BadInput,
                       "'" + command + "' needs the live system of a running Windows; this build has none");
    }
#endif
}

// The commands call RequireLiveSystem first, so its message, which names the command, is the one a
// user meets; the throw below guards any other caller.
std::unique_ptr<DisplaySystem> OpenDisplay(const CommandOptions& options) {
    if (options.openDisplay) return options.openDisplay();
#ifdef _WIN32
    return OpenLiveDisplay();
#else
    throw CliError(ErrorKind::BadInput, "this build has no live display system");
#endif
}

namespace {

// A restart needs an elevated process; say so before trying.
void RequireAdministrator() {
#ifdef _WIN32
    UniqueWinHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return;  // let the restart say what fails
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    // A query that fails leaves known false and refuses nothing. Only a definite answer that the
    // process is not elevated stops the command here.
    const bool known = GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size) != FALSE;
    if (known && elevation.TokenIsElevated == 0) {
        throw CliError(ErrorKind::System,
                       "restarting a display driver needs administrator rights: open a Command Prompt "
                       "with 'Run as administrator' and run quorvane-cli there");
    }
#endif
}

// Decides whether Try asks a question or merely waits, unless the caller supplies its own test.
bool StdinIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

// One line from stdin within `seconds`. The reading thread is left behind
// when no line comes: the process ends soon after.
std::optional<std::string> ReadLineWithin(int seconds) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<std::string> line;
    };
    // Owned jointly by this function and the detached thread. After a timeout the function returns
    // while the thread still waits for input, and the thread's copy of the pointer keeps the mutex
    // and the fields alive for it.
    auto shared = std::make_shared<Shared>();
    std::thread([shared] {
        std::string line;
        // Read without holding the mutex; otherwise the waiting side could not take the lock again
        // to return when the time is up.
        const bool read = static_cast<bool>(std::getline(std::cin, line));
        const std::lock_guard lock(shared->mutex);
        // At the end of input no line is set but finished is, so the caller gets an empty result
        // at once and not after the full time.
        if (read) shared->line = line;
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    // The predicate covers a wakeup without cause and a thread that finished before the wait
    // began. The lock is held again afterwards, so reading line is guarded.
    shared->done.wait_for(lock, std::chrono::seconds(seconds), [&] { return shared->finished; });
    return shared->line;
}

#ifdef _WIN32
// The trial a Ctrl+C or a closed console interrupts: the screen goes back
// before the process ends.
ModeTrial* interruptedTrial = nullptr;

// Windows runs a console handler on a thread of its own and passes it no user data, hence the
// global pointer. The kind of event is ignored, so each one reverts the trial. No exception may
// leave the handler.
BOOL WINAPI GoBackOnBreak(DWORD) {
    if (ModeTrial* trial = interruptedTrial) {
        try {
            trial->Revert();
        } catch (...) {
            // Nothing was stored: the stored setting returns at the next sign-in.
        }
    }
    return FALSE;  // then the default handling ends the process
}

// Keeps GoBackOnBreak in place while a trial runs.
class BreakGoesBack {
public:
    explicit BreakGoesBack(ModeTrial& trial) {
        // Set before the handler is registered, so a break finds the trial as soon as it can
        // arrive; the destructor undoes the two in reverse. There is one pointer, so only one such
        // object may exist at a time.
        interruptedTrial = &trial;
        SetConsoleCtrlHandler(GoBackOnBreak, TRUE);
    }
    BreakGoesBack(const BreakGoesBack&) = delete;
    BreakGoesBack& operator=(const BreakGoesBack&) = delete;
    ~BreakGoesBack() {
        SetConsoleCtrlHandler(GoBackOnBreak, FALSE);
        interruptedTrial = nullptr;
    }
};
#endif

// Trims a copy, so " y \r" becomes "y" and counts as yes. An empty line, a tab around the word or
// a mixed spelling such as "yEs" counts as no, and the screen then goes back.
bool IsYes(std::string answer) {
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
    while (!answer.empty() && answer.front() == ' ') answer.erase(answer.begin());
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

std::string OutputNames(const OfferedNow& offered) {
    std::string names;
    for (const DisplayOutput& output : offered.outputs) names += (names.empty() ? "" : ", ") + output.name;
    return names.empty() ? "no output" : names;
}

// Short identifiers for the JSON answer, beside the readable EntryStateText. A value outside the
// listed cases falls through to "not-offered".
const char* StateId(EntryState state) {
    switch (state) {
    case EntryState::Offered: return "offered";
    case EntryState::NotOfferedYet: return "not-offered-yet";
    case EntryState::NotOffered: break;
    }
    return "not-offered";
}

// The tool's words after "... is not offered by the display driver of <adapter>".
const char* AdviceWords(TrialAdvice advice) {
    // Each text brings its own joint, because it is appended straight after the adapter's name:
    // one starts with a semicolon, another with " yet". Go shares the last text only to complete
    // the switch, as Try asks for words only when the advice is something else.
    switch (advice) {
    case TrialAdvice::AddFirst:
        return "; it is not among the adapter's custom resolutions: add it with 'quorvane-cli add', then restart "
               "the driver";
    case TrialAdvice::RestartFirst: return " yet: restart the driver first ('quorvane-cli restart')";
    case TrialAdvice::Go:
    case TrialAdvice::SeeOffered: break;
    }
    return "; 'quorvane-cli modes' lists what it offers";
}

OfferedNow ReadOffered(DisplaySystem& display, const DeviceEntry& device) {
    try {
        // The driver's error gets the adapter's name in front, so that with several adapters it is
        // clear which one failed.
        return display.Offered(device);
    } catch (const Error& error) {
        throw InContext(Named(device) + ": ", error);
    }
}

}  // namespace

void Restart(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    RequireLiveSystem(options, "restart");
    std::unique_ptr<RegistrySource> source = Open(options, false);
    const std::vector<DeviceEntry> devices = ChosenAdapters(options, *source);
    // Comes after the choice of adapters, so a wrong key is reported before missing rights, and
    // ahead of opening the display system.
    RequireAdministrator();
    const std::unique_ptr<DisplaySystem> display = OpenDisplay(options);
    // With one adapter its own error goes straight to the caller, without the summary that several
    // adapters need.
    if (devices.size() == 1) {
        out << display->Restart(devices.front()).message << "\n";
        return;
    }
    // Several adapters: each one's failure is said and the others are still
    // restarted; the command then fails as a whole.
    bool failed = false;
    for (const DeviceEntry& device : devices) {
        try {
            out << display->Restart(device).message << "\n";
        } catch (const DisplayError& error) {
            // Only a DisplayError lets the loop go on. Any other exception ends the command at
            // once and leaves the remaining adapters without a restart.
            err << "quorvane-cli: error: " << error.what() << "\n";
            failed = true;
        }
    }
    if (failed) throw CliError(ErrorKind::System, "not every display driver could be restarted");
}

void Modes(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    RequireLiveSystem(options, "modes");
    std::unique_ptr<RegistrySource> source = Open(options, false);
    const std::vector<DeviceEntry> devices = ChosenAdapters(options, *source);
    const std::unique_ptr<DisplaySystem> display = OpenDisplay(options);
    nlohmann::json report = nlohmann::json::array();
    bool unread = false;
    for (const DeviceEntry& device : devices) {
        const Loaded loaded = Load(*source, device);
        // A failure here ends the whole command. In JSON form nothing has been printed by then,
        // since the report is written after the loop; in text form the earlier adapters are
        // already shown.
        const OfferedNow offered = ReadOffered(*display, device);
        if (loaded.Stopped()) {
            err << "quorvane-cli: " << Named(device) << ": reading stopped at " << loaded.fault
                << "; shown is what was read before it\n";
            // Remembered and raised only after all adapters are shown, so a partial load still
            // yields its output but the command fails.
            unread = true;
        }
        const std::vector<StoredEntry> entries = StoredEntriesOf(loaded.lists);
        if (options.json) {
            nlohmann::json adapter = AdapterJson(device);
            nlohmann::json outputs = nlohmann::json::array();
            for (const DisplayOutput& output : offered.outputs) {
                outputs.push_back({{"name", output.name}, {"primary", output.primary}});
            }
            nlohmann::json modes = nlohmann::json::array();
            for (const DisplayMode& mode : offered.modes) modes.push_back(ModeTextOf(mode));
            nlohmann::json stored = nlohmann::json::array();
            for (const StoredEntry& entry : entries) {
                const EntryState state = StateOf(offered.modes, entry.mode, offered.times);
                stored.push_back({{"mode", AnsiToJsonText(entry.mode)},
                                  {"class", std::string(InfoOf(entry.aspect).columnLabel)},
                                  {"state", StateId(state)},
                                  {"text", std::string(EntryStateText(state))}});
            }
            adapter["outputs"] = outputs;
            adapter["offered"] = modes;
            adapter["stored"] = stored;
            report.push_back(adapter);
            continue;
        }
        // Compares addresses to leave out the blank line before the first adapter.
        if (&device != &devices.front()) out << "\n";
        out << "Adapter " << device.DeviceKey << ": " << TerminalText(device.Description) << "\n";
        out << "  Offered now by " << TerminalText(OutputNames(offered)) << ":\n";
        if (offered.modes.empty()) out << "    -\n";
        for (const DisplayMode& mode : offered.modes) out << "    " << ModeTextOf(mode) << "\n";
        out << "  Stored resolutions:\n";
        if (entries.empty()) out << "    -\n";
        for (const StoredEntry& entry : entries) {
            std::string shown = entry.mode;
            // Pads the mode to a column of 18 characters but leaves at least two blanks.
            // "1920x1080" has 9 characters, so max(11, 18) gives 18; a text of 17 characters grows
            // to 19.
            shown.resize(std::max<std::size_t>(shown.size() + 2, 18), ' ');
            out << "    " << shown << EntryStateText(StateOf(offered.modes, entry.mode, offered.times)) << "\n";
        }
    }
    // Written before the check below, so a JSON reader gets the complete report even when the
    // command then fails.
    if (options.json) out << DumpJson({{"adapters", report}});
    if (unread) throw CliError(ErrorKind::System, "not every stored resolution could be read");
}

void Try(const CommandOptions& options, const std::string& mode, const TryOptions& tryOptions, std::ostream& out) {
    RequireLiveSystem(options, "try");
    CheckModeArgument(mode);
    // Checked before anything is opened, and also with --keep, where the time is not used.
    if (tryOptions.seconds < 1 || tryOptions.seconds > kMaxTrySeconds) {
        throw CliError(ErrorKind::BadInput, "--seconds " + std::to_string(tryOptions.seconds) +
                                                " is out of range; give 1 to " + std::to_string(kMaxTrySeconds));
    }
    std::unique_ptr<RegistrySource> source = Open(options, false);
    const DeviceEntry device = OneChosenAdapter(options, *source, "try");
    const std::unique_ptr<DisplaySystem> display = OpenDisplay(options);
    const OfferedNow offered = ReadOffered(*display, device);
    // Dereferenced without a test: this depends on CheckModeArgument having refused any text that
    // is not a mode.
    const DisplayMode wanted = *DisplayModeOf(mode);
    // The stored lists are loaded inside the callback, so the registry run is read only if
    // AdviceBeforeTrial asks whether the mode is stored.
    const TrialAdvice advice = AdviceBeforeTrial(offered.modes, mode, offered.times, [&] {
        // Only the lists are taken and a load fault is passed over, so a mode stored beyond the
        // point where loading stopped counts as not stored.
        const AspectLists stored = Load(*source, device).lists;
        bool isStored = false;
        for (AspectClass aspect : kAspectClasses) isStored = isStored || stored.ListOf(aspect).PositionOf(mode) >= 0;
        return isStored;
    });
    // The screen has not been switched yet, so the message can say that nothing was changed.
    if (advice != TrialAdvice::Go) {
        throw CliError(ErrorKind::BadInput, mode + " is not offered by the display driver of " + Named(device) +
                                                AdviceWords(advice) + ". Nothing was changed");
    }
    // Declared outside the try block and before the trial, which is built on a reference to it and
    // must not outlive it.
    std::unique_ptr<DisplaySettings> output;
    try {
        output = display->PrimaryOutput(device);
    } catch (const Error& error) {
        throw InContext(Named(device) + ": ", error);
    }
    ModeTrial trial(*output, offered.modes);
    trial.Start(wanted);
#ifdef _WIN32
    // Declared after the trial and so destroyed before it: the handler is gone before the object
    // it points to.
    const BreakGoesBack breakGoesBack(trial);
#endif
    out << "Switched to " << ModeTextOf(trial.Switched()) << " (was " << ModeTextOf(trial.Former()) << ").\n";
    bool keep = tryOptions.keep;
    if (!keep) {
        const bool terminal = tryOptions.isTerminal ? tryOptions.isTerminal() : StdinIsTerminal();
        if (terminal) {
            // Flushed by hand because the prompt ends without a line break and could otherwise
            // stay in the buffer while the time runs.
            out << "Keep this resolution? [y/N] (going back in " << tryOptions.seconds << " seconds) " << std::flush;
            const std::optional<std::string> answer =
                tryOptions.readAnswer ? tryOptions.readAnswer(tryOptions.seconds) : ReadLineWithin(tryOptions.seconds);
            // Without an answer the cursor still stands behind the prompt, so the line is ended
            // before the next message.
            if (!answer) out << "\n";
            // No answer in time and anything other than a yes both mean going back.
            keep = answer && IsYes(*answer);
        } else {
            // Without a terminal no question is asked and standard input is left alone. The mode
            // stays for the full time and is then reverted.
            out << "Going back in " << tryOptions.seconds << " seconds (--keep keeps the resolution).\n" << std::flush;
            if (tryOptions.wait) {
                tryOptions.wait(tryOptions.seconds);
            } else {
                std::this_thread::sleep_for(std::chrono::seconds(tryOptions.seconds));
            }
        }
    }
    // Reached at once with --keep. Otherwise the answer or the elapsed time has decided, and the
    // trial ends in one of the two ways.
    if (keep) {
        trial.Keep();
        out << "Kept " << ModeTextOf(trial.Switched()) << " as the display's setting.\n";
    } else {
        trial.Revert();
        out << "Back to " << ModeTextOf(trial.Former()) << ".\n";
    }
}

}  // namespace quorvane::cli
