#pragma once
// The commands that work on the running display system: restart an
// adapter's driver, list the modes it offers now with the state of each
// stored resolution, and try a resolution with a way back. They need the
// live system: with --registry or --hive they stop with exit code 2.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "cli/CommandsShared.h"

namespace quorvane::cli {

inline constexpr int kDefaultTrySeconds = 15;
inline constexpr int kMaxTrySeconds = 3600;

struct TryOptions {
    int seconds = kDefaultTrySeconds;  // --seconds N
    bool keep = false;                 // --keep
    // Whether stdin is a terminal (someone can answer); the process's own when unset.
    std::function<bool()> isTerminal;
    // One line typed within `seconds`, or nullopt when none came (or input
    // ended); reads stdin when unset.
    std::function<std::optional<std::string>(int seconds)> readAnswer;
    // The wait without a terminal; sleeps when unset.
    std::function<void(int seconds)> wait;
};

// Stops with exit code 2 unless `command` can reach the live display system:
// not with --registry or --hive, and not on a build without one (unless the
// options stand one in).
void RequireLiveSystem(const CommandOptions& options, const std::string& command);
// The live display system, or the one the options stand in.
std::unique_ptr<DisplaySystem> OpenDisplay(const CommandOptions& options);

void Restart(const CommandOptions& options, std::ostream& out, std::ostream& err);
void Modes(const CommandOptions& options, std::ostream& out, std::ostream& err);
void Try(const CommandOptions& options, const std::string& mode, const TryOptions& tryOptions, std::ostream& out);

}  // namespace quorvane::cli
