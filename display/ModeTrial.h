#pragma once
// Trying a resolution on an adapter's primary output: checked first, then
// switched without writing the setting; kept (the setting written) or
// reverted to the former mode. A trial that is neither kept nor reverted
// goes back when it ends, so every failure and every way out returns to the
// former mode, and nothing is stored before Keep.
#include <optional>
#include <string>
#include <vector>

#include "display/DisplayMode.h"

namespace quorvane {

// ChangeDisplaySettingsEx's results (DISP_CHANGE_...).
namespace dispchange {
inline constexpr long kSuccessful = 0;
inline constexpr long kRestart = 1;
inline constexpr long kFailed = -1;
inline constexpr long kBadMode = -2;
inline constexpr long kNotUpdated = -3;
inline constexpr long kBadFlags = -4;
inline constexpr long kBadParam = -5;
inline constexpr long kBadDualView = -6;
}  // namespace dispchange

// A sentence naming a DISP_CHANGE result, for messages.
std::string DispChangeText(long code);

// One output's display settings.
class DisplaySettings {
public:
    virtual ~DisplaySettings() = default;
    virtual std::optional<DisplayMode> Current() = 0;   // the mode in use now
    virtual long Test(const DisplayMode& mode) = 0;     // CDS_TEST
    virtual long Switch(const DisplayMode& mode) = 0;   // for now only, nothing written
    virtual long Persist(const DisplayMode& mode) = 0;  // CDS_UPDATEREGISTRY
    virtual long RestoreStored() = 0;                   // back to the stored setting
};

class ModeTrial {
public:
    // `offered`: the modes the output offers now.
    ModeTrial(DisplaySettings& settings, std::vector<DisplayMode> offered);
    ModeTrial(const ModeTrial&) = delete;
    ModeTrial& operator=(const ModeTrial&) = delete;
    // Goes back to the former mode when the trial is still on; never throws.
    ~ModeTrial();

    // Checks `wanted` and switches to it. Raises Error, with nothing
    // changed, when it is not offered or the check refuses it; raises when
    // the switch fails, after going back.
    void Start(const DisplayMode& wanted);
    // Writes the mode as the output's setting. A failed write goes back
    // and raises.
    void Keep();
    // Back to the former mode; raises when no way back worked.
    void Revert();

    bool Running() const { return running_; }
    const DisplayMode& Former() const { return former_; }
    const DisplayMode& Switched() const { return switched_; }

private:
    // Back to the former mode, else to the stored setting; the code of the
    // last attempt (kSuccessful when one worked).
    long GoBack();

    DisplaySettings& settings_;
    std::vector<DisplayMode> offered_;
    DisplayMode former_{};
    DisplayMode switched_{};
    bool running_ = false;
};

}  // namespace quorvane
