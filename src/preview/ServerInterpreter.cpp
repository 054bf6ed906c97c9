#include "preview/ServerInterpreter.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace preview {

namespace {

namespace fs = std::filesystem;

// Whether `file` is a script run through "#!" rather than a program of its own.
bool isScript(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    char start[2] = {};
    return stream.read(start, 2) && start[0] == '#' && start[1] == '!';
}

} // namespace

std::string serverInterpreterOnPath(const std::string& searchPath)
{
    std::optional<fs::path> firstScript;
    size_t from = 0;
    while (from <= searchPath.size()) {
        size_t end = searchPath.find(':', from);
        if (end == std::string::npos)
            end = searchPath.size();
        // An empty entry means the current folder, as for the shell; only absolute folders are
        // looked in, so that where the application was started from does not choose its server.
        const fs::path folder = searchPath.substr(from, end - from);
        from = end + 1;
        if (!folder.is_absolute())
            continue;
        const fs::path candidate = folder / "python3";
        std::error_code error;
        if (!fs::is_regular_file(candidate, error) || access(candidate.c_str(), X_OK) != 0)
            continue;
        if (!isScript(candidate))
            return candidate.string();
        if (!firstScript)
            firstScript = candidate;
    }
    return firstScript ? firstScript->string() : std::string();
}

} // namespace preview
