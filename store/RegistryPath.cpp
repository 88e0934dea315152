/*
 * Splits key paths into views of the caller's text, which must outlive them, and folds or compares
 * single names.
 */
#include "store/RegistryPath.h"

#include "model/TextCase.h"

namespace quorvane {

std::string FoldRegistryName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = FoldCase(c);
    return folded;
}

bool SameRegistryName(std::string_view a, std::string_view b) { return EqualIgnoringCase(a, b); }

std::vector<std::string_view> SplitRegistryPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) parts.push_back(path.substr(start, end - start));
        // After the last component end is path.size(), so start passes it and the loop ends.
        start = end + 1;
    }
    return parts;
}

}  // namespace quorvane
