#pragma once
// Orders version strings the way people read them: runs of digits compare as numbers ("3.10"
// after "3.9"), other characters one by one, and a string that is a prefix of another comes first
// ("13.0" before "13.0.0").

#include <string_view>

namespace import {

// Negative, zero or positive as `a` orders before, with or after `b`.
int compareVersions(std::string_view a, std::string_view b);

// True unless `installed` orders before `minimum`.
inline bool hasMinimumVersion(std::string_view installed, std::string_view minimum) { return compareVersions(installed, minimum) >= 0; }

} // namespace import
