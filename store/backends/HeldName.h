#pragma once
// Key and value names as the registry compares them when it holds them in
// UTF-8: without regard to letter case, non-ASCII letters included (Latin,
// Greek, Cyrillic, Armenian and full-width letters, as Windows and Wine
// compare them: "É" and "é" are one name). Bytes that are not UTF-8 (an
// ANSI name) fold as ASCII only.
#include <string>
#include <string_view>

namespace quorvane {

// The name with every letter that has a lower-case form in lower case:
// equal for names the registry takes as the same.
std::string FoldHeldName(std::string_view name);
// The same, appended to `folded`.
void AppendFoldedHeldName(std::string& folded, std::string_view name);

}  // namespace quorvane
