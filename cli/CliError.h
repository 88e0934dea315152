#pragma once
// A failure the tool reports in one line on stderr. Its kind gives the exit
// code (cli/ExitCodes.h), from where the error arises to the tool's end.
#include <string>

#include "model/Error.h"

namespace quorvane::cli {

class CliError : public Error {
public:
    CliError(ErrorKind kind, const std::string& message) : Error(message, kind) {}
};

// `error` with `before` in front of its message and `after` behind it, its
// kind kept: the context a command adds (the adapter, what it was doing).
inline CliError InContext(const std::string& before, const Error& error, const std::string& after = "") {
    return CliError(error.Kind(), before + error.what() + after);
}

}  // namespace quorvane::cli
