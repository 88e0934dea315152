/*
 * Finds an exception's kind by a dynamic cast; one that is no Error counts as System.
 */
#include "cli/ExitCodes.h"

namespace quorvane::cli {

int ExitCodeOf(const std::exception& error) {
    const auto* failure = dynamic_cast<const Error*>(&error);
    return ExitCodeFor(failure != nullptr ? failure->Kind() : ErrorKind::System);
}

}  // namespace quorvane::cli
