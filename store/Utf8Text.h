#pragma once
// The registry's ANSI (Windows-1252) texts in UTF-8, as hivex takes names and
// JSON takes strings. Portable: the command-line tool builds it on Windows too.
#include <string>
#include <string_view>

namespace quorvane {

std::string Utf8FromAnsi(std::string_view ansi);

}  // namespace quorvane
