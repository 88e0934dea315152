#pragma once
// A failure the tool reports in one line on stderr, with its exit code.
#include <string>

#include "model/Error.h"

namespace quorvane::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitRegistry = 1;  // the registry, a hive or a file could not be read or written
inline constexpr int kExitUsage = 2;     // bad usage or bad input: nothing was written

class CliError : public Error {
public:
    CliError(int exitCode, const std::string& message) : Error(message), exitCode_(exitCode) {}
    int ExitCode() const { return exitCode_; }

private:
    int exitCode_;
};

// The exit code for any error a command raises: a CliError's own; 2 for a
// .reg or run file with bad content or a file that is not replaced; 1 for every
// other failure of the registry, a hive, a file or a display driver
// (DisplayError).
int ExitCodeOf(const std::exception& error);

}  // namespace quorvane::cli
