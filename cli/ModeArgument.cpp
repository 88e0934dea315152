/*
 * Refuses a malformed mode text as bad input; CheckModeArgument also refuses a width or refresh
 * rate of zero.
 */
#include "cli/ModeArgument.h"

#include <string>

#include "cli/CliError.h"
#include "model/ModeText.h"

namespace quorvane::cli {

void CheckModeToRemove(std::string_view mode) {
    if (const std::string fault = ModeTextFault(mode); !fault.empty()) throw CliError(ErrorKind::BadInput, fault);
}

void CheckModeArgument(std::string_view mode) {
    // Has to come first: std::stoi below throws its own exception on text without digits, not a
    // CliError.
    CheckModeToRemove(mode);
    const ModeTextParts parts = SplitModeText(mode);
    for (const auto& [name, digits] : {std::pair{"width", parts.width}, std::pair{"refresh rate", parts.refresh}}) {
        if (std::stoi(digits) == 0) {
            throw CliError(ErrorKind::BadInput,
                           "The " + std::string(name) + " of '" + std::string(mode) + "' must be above zero.");
        }
    }
}

}  // namespace quorvane::cli
