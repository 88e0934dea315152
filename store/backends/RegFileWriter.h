#pragma once
// Writing values in the text of a registry file, as regedit writes them.
#include <cstddef>
#include <string>
#include <string_view>

#include "store/RegistryBackend.h"

namespace quorvane::regfile {

std::string ValueNameText(const std::string& name);

// How a value is written: its line end, and whether hex data is wrapped.
struct ValueStyle {
    std::string_view lineEnd = "\r\n";  // inside wrapped data
    std::string_view lastEnd = "\r\n";  // after the value; empty at the end of a file without one
    bool wrap = true;
};

// The line break just before `end` in the file, in UTF-8; empty for none.
std::string LineBreakBefore(std::string_view bytes, bool utf16, std::size_t end);

// A value's lines in UTF-8; strings as they are held (UTF-16LE) or, for
// `ansiData`, text types' hex data in ANSI, as an ANSI file holds it.
void AppendValue(std::string& out, const NamedValue& value, const ValueStyle& style, bool ansiData = false);

}  // namespace quorvane::regfile
