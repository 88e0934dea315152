#pragma once
// Key paths and names as the registry compares them: components separated by
// backslashes, letters without regard to case.
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The name with ASCII letters in lower case: equal for names that
// SameRegistryName takes as the same.
std::string FoldRegistryName(std::string_view name);

// True when the two names differ at most in ASCII letter case.
bool SameRegistryName(std::string_view a, std::string_view b);

// The components of a key path; "" and "\" separators at the end give none.
// Empty components between separators are dropped.
std::vector<std::string_view> SplitRegistryPath(std::string_view path);

}  // namespace quorvane
