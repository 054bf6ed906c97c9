#include "platform/foundation/FileManagerExtras.h"

#include <string>
#include <system_error>

namespace foundation {

namespace {
bool occupied(const std::filesystem::path& path)
{
    std::error_code error;
    // A dangling symbolic link is an entry too: writing there would follow it.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}
}

std::filesystem::path suggestFilenameAtPath(const std::filesystem::path& path)
{
    if (!occupied(path))
        return path;
    std::filesystem::path folder = path.parent_path();
    std::string stem = path.stem().string();
    std::string extension = path.extension().string();
    // The counter keeps going past any fixed limit, so that the name returned is always free.
    for (unsigned long counter = 1;; ++counter) {
        std::filesystem::path candidate = folder / (stem + " (" + std::to_string(counter) + ")" + extension);
        if (!occupied(candidate))
            return candidate;
    }
}

} // namespace foundation
