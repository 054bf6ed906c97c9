#pragma once
// A free file name beside an existing one: "Name.vorlen", then "Name (1).vorlen", "Name (2).vorlen"…

#include <filesystem>

namespace foundation {

// `path` itself when nothing exists there; otherwise the first "<stem> (<n>)<extension>" in the
// same folder, n = 1, 2, 3…, at which nothing exists. The answer never names an existing entry.
std::filesystem::path suggestFilenameAtPath(const std::filesystem::path& path);

} // namespace foundation
