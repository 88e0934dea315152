#pragma once
// The command line of quorvane-cli: parses the arguments (without the
// program name), runs the command, reports an error in one line on `err`
// and gives the exit code: 0 done, 1 registry or file error, 2 bad usage or input.
#include <ostream>
#include <string>
#include <vector>

namespace quorvane::cli {

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace quorvane::cli
