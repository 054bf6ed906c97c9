#pragma once
// Reading the small text files completion ships or finds in a project.

#include <filesystem>
#include <optional>
#include <string>

namespace completion {

// The whole file as bytes; none when it cannot be read (missing, no access, or no regular file:
// a named pipe in a project is skipped with a log line rather than waited on).
std::optional<std::string> readFileText(const std::filesystem::path& path);

} // namespace completion
