/*
 * Builds the JSON values that the commands print and turns them into text. Descriptions and mode
 * texts are converted from ANSI to UTF-8 on the way in, registry bytes become hex text, and
 * DumpJson writes the finished value with a two-space indent and a closing newline.
 */
#include "cli/Json.h"

#include <cstdio>

#include "store/Utf8Text.h"

namespace quorvane::cli {

std::string AnsiToJsonText(const std::string& ansi) { return Utf8FromAnsi(ansi); }

std::string SystemToJsonText(const std::string& text) {
#ifdef _WIN32
    return Utf8FromAnsi(text);
#else
    return text;
#endif
}

nlohmann::json AdapterJson(const DeviceEntry& device) {
    return {{"key", device.DeviceKey}, {"description", AnsiToJsonText(device.Description)}};
}

nlohmann::json ListsJson(const AspectLists& lists) {
    nlohmann::json classes = nlohmann::json::array();
    for (AspectClass aspect : kAspectClasses) {
        nlohmann::json modes = nlohmann::json::array();
        for (const std::string& mode : lists.ListOf(aspect).Entries()) modes.push_back(AnsiToJsonText(mode));
        classes.push_back({{"label", std::string(InfoOf(aspect).columnLabel)}, {"modes", modes}});
    }
    return classes;
}

nlohmann::json PlanJson(const RunReplacement& plan) {
    nlohmann::json written = nlohmann::json::array();
    for (const NamedValue& value : plan.written) {
        written.push_back({{"name", value.name}, {"type", value.type}, {"data", HexBytes(value.bytes)}});
    }
    return {{"written", written}, {"deleted", plan.DeletedForGood()}};
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    // The bytes 0x05 0xa0 give "05 a0"; no bytes give an empty string.
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        if (i > 0) text.push_back(' ');
        text += pair;
    }
    return text;
}

std::string DumpJson(const nlohmann::json& json) {
    // Without the replace handler, dump throws on a string that is not valid UTF-8, and outside
    // Windows SystemToJsonText passes its text on unchecked.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace quorvane::cli
