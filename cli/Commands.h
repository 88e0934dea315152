#pragma once
// The tool's commands on stored resolutions. Each opens the registry it is
// pointed at, works through the store as the window does (EnumerateDevices,
// and the edit session of store/EditSession.h for loading and saving),
// prints its answer to `out` and raises CliError on failure. Warnings go to
// `err`. The commands that change the lists do so through EditLists
// (cli/CommandsEdit.h).
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandsShared.h"

namespace quorvane::cli {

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
