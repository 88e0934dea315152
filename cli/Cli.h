#pragma once
// The command line of quorvane-cli: parses the arguments (without the
// program name), runs the command, reports an error in one line on `err`
// and gives the exit code: 0 done, 1 registry or file error, 2 bad usage or input.
#include <ostream>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace quorvane::cli {

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The same, with every registry opened by `openSource` in place of the one
// the options name: a caller (the fuzzing target) stands in a registry of its own.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const decltype(CommandOptions::openSource)& openSource);
// The same, with the present adapters told by `presentAdapters` in place of
// SetupAPI's display devices.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const decltype(CommandOptions::openSource)& openSource, const PresentAdapters& presentAdapters);

}  // namespace quorvane::cli
