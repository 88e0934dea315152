/*
 * Runs a trial switch of one output and makes sure there is a way back. Start checks the mode,
 * notes the former one and switches; Keep writes the setting, while Revert or the destructor
 * returns. All ways back go through GoBack, and running_ tells whether one is still owed.
 */
#include "display/ModeTrial.h"

#include <utility>

#include "model/Error.h"

namespace quorvane {

std::string DispChangeText(long code) {
    switch (code) {
    case dispchange::kSuccessful: return "done";
    case dispchange::kRestart: return "the computer must be restarted for this mode";
    case dispchange::kFailed: return "the display driver failed the mode";
    case dispchange::kBadMode: return "the mode is not supported";
    case dispchange::kNotUpdated: return "the setting could not be written";
    case dispchange::kBadFlags: return "invalid flags";
    case dispchange::kBadParam: return "invalid parameter";
    case dispchange::kBadDualView: return "the system is DualView capable";
    default: break;
    }
    return "display change result " + std::to_string(code);
}

ModeTrial::ModeTrial(DisplaySettings& settings, std::vector<DisplayMode> offered)
    : settings_(settings), offered_(std::move(offered)) {}

ModeTrial::~ModeTrial() {
    if (!running_) return;
    try {
        // An exception leaving a destructor would end the program, so it is swallowed below; a
        // failure code is ignored too.
        GoBack();
    } catch (...) {
        // Nothing more can be done here; nothing was written, so the stored setting returns at the next start.
    }
}

long ModeTrial::GoBack() {
    // Cleared before the attempts, so a failed return is reported once and not tried again by the
    // destructor.
    running_ = false;
    long code = settings_.Switch(former_);
    if (code == dispchange::kSuccessful) return code;
    // The fallback asks for the stored setting, which may differ from the former mode if that was
    // itself only temporary.
    code = settings_.RestoreStored();
    return code;
}

void ModeTrial::Start(const DisplayMode& wanted) {
    if (running_) throw Error("A resolution is already being tried");
    // From here on the driver's own mode is used, not the wanted one, as the two may differ
    // slightly in refresh rate.
    const std::optional<DisplayMode> mode = FindOffered(offered_, wanted);
    if (!mode) {
        throw Error(ModeTextOf(wanted) +
                    " is not offered by the display driver now. Restart the driver after "
                    "saving, then try again");
    }
    // Read before anything changes: without a former mode GoBack would have nothing to return to.
    const std::optional<DisplayMode> current = settings_.Current();
    if (!current) throw Error("The current resolution of the display cannot be read, so there would be no way back");
    const long test = settings_.Test(*mode);
    if (test != dispchange::kSuccessful) {
        throw Error("The display driver refuses " + ModeTextOf(*mode) + " (" + DispChangeText(test) +
                    "). Nothing was changed");
    }
    former_ = *current;
    switched_ = *mode;
    // Set together with both modes before the switch, so that the destructor still goes back if
    // Switch throws.
    running_ = true;
    const long code = settings_.Switch(*mode);
    if (code == dispchange::kSuccessful) return;
    const long back = GoBack();
    throw Error("Switching to " + ModeTextOf(*mode) + " failed (" + DispChangeText(code) + ")" +
                (back == dispchange::kSuccessful ? "; the former resolution is back"
                                                 : "; going back failed too (" + DispChangeText(back) + ")"));
}

void ModeTrial::Keep() {
    if (!running_) throw Error("No resolution is being tried");
    // The trial stays on until the write succeeds; if Persist throws, the destructor still returns
    // to the former mode.
    const long code = settings_.Persist(switched_);
    if (code == dispchange::kSuccessful) {
        running_ = false;
        return;
    }
    const long back = GoBack();
    throw Error("Keeping " + ModeTextOf(switched_) + " failed (" + DispChangeText(code) + ")" +
                (back == dispchange::kSuccessful ? "; the former resolution " + ModeTextOf(former_) + " is back"
                                                 : "; going back failed too (" + DispChangeText(back) + ")"));
}

void ModeTrial::Revert() {
    // Does nothing after Keep, after an earlier Revert or before Start, so callers may call it on
    // every way out.
    if (!running_) return;
    const long back = GoBack();
    if (back != dispchange::kSuccessful) {
        throw Error("Going back to " + ModeTextOf(former_) + " failed (" + DispChangeText(back) +
                    "). The stored resolution returns when you sign in again");
    }
}

}  // namespace quorvane
