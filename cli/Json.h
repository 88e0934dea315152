#pragma once
// The tool's answers as JSON, for scripts.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "model/ClassLists.h"
#include "store/ModeRun.h"
#include "store/DeviceList.h"

namespace quorvane::cli {

// Texts from the registry are 8-bit ANSI; JSON wants UTF-8.
std::string AnsiToJsonText(const std::string& ansi);
// A file name as the command line and the system give it (UTF-8 on Linux,
// ANSI on Windows) in UTF-8.
std::string SystemToJsonText(const std::string& text);

// {"key": "0001", "description": "..."}
nlohmann::json AdapterJson(const DeviceEntry& device);
// [{"label": "5:4", "modes": ["1280x1024 60Hz", ...]}, ... "Other"], in class order.
nlohmann::json ListsJson(const AspectLists& lists);
// {"written": [{"name": ..., "type": 3, "data": "19 20 ..."}], "deleted": [names]}: the values
// deleted and not written again.
nlohmann::json PlanJson(const RunReplacement& plan);

// Two hex digits per byte, separated by blanks.
std::string HexBytes(const std::vector<std::uint8_t>& bytes);

// Indented, one value per line, never failing on odd bytes.
std::string DumpJson(const nlohmann::json& json);

}  // namespace quorvane::cli
