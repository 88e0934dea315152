#pragma once
// A failure the tool reports in one line on stderr, with its exit code.
#include <string>

#include "cli/ExitCodes.h"
#include "model/Error.h"

namespace quorvane::cli {

// `exitCode` is one of the table's (cli/ExitCodes.h): it gives the error's kind.
class CliError : public Error {
public:
    CliError(int exitCode, const std::string& message) : Error(message, ErrorKindFor(exitCode)) {}
};

}  // namespace quorvane::cli
