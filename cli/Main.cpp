// quorvane-cli: the command-line tool. See Cli.h.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "store/files/SafeReplace.h"

// Hands the arguments after the program's name to RunCli; outside Windows,
// RemoveNewFileOnTermination has to be called before any command runs.
int main(int argc, char** argv) {
#ifndef _WIN32
    quorvane::RemoveNewFileOnTermination();
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return quorvane::cli::RunCli(args, std::cout, std::cerr);
}
