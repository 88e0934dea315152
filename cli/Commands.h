#pragma once
// The tool's commands. Each opens the registry it is pointed at, works
// through the same store operations as the window (EnumerateDevices,
// LoadCustomModes, SaveCustomModes), prints its answer to `out` and raises
// CliError on failure. Warnings go to `err`.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Backends.h"

namespace quorvane::cli {

struct CommandOptions {
    SourceOptions source;
    std::optional<std::string> adapter;       // --adapter KEY
    std::optional<std::string> adapterMatch;  // --adapter-match TEXT
    bool json = false;                        // --json
    bool dryRun = false;                      // --dry-run
    bool force = false;                       // --force
    // Opens the registry in place of OpenSource when set (tests stand in a
    // registry of their own for the live one).
    std::function<std::unique_ptr<RegistrySource>(const SourceOptions&, bool forWriting)> openSource;
};

void ListAdapters(const CommandOptions& options, std::ostream& out);
void Show(const CommandOptions& options, std::ostream& out, std::ostream& err);
void Add(const CommandOptions& options, const std::vector<std::string>& modes,
         const std::optional<std::string>& classLabel, std::ostream& out, std::ostream& err);
void Remove(const CommandOptions& options, const std::vector<std::string>& modes, std::ostream& out, std::ostream& err);
void Suggest(const CommandOptions& options, std::ostream& out, std::ostream& err);
void Clear(const CommandOptions& options, std::ostream& out, std::ostream& err);
void Export(const CommandOptions& options, const std::filesystem::path& file, std::ostream& out);
void Import(const CommandOptions& options, const std::filesystem::path& file, std::ostream& out, std::ostream& err);

}  // namespace quorvane::cli
