#pragma once
// File operations the application needs beyond std::filesystem: whole-file reads and writes (an
// atomic write never leaves a half-written file behind, even when the process dies mid-way), a
// recursive copy, and the user's Trash.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace foundation {

namespace fs = std::filesystem;

enum class WriteMode {
    // Writes over the file in place.
    InPlace,
    // Writes a temporary file beside the target, flushes it to disk and renames it over the target,
    // so that readers see either the old or the new content, never a truncated one.
    Atomic,
};

class FileManager {
public:
    // The whole content of a regular file, or none when it cannot be read.
    static std::optional<std::string> readFile(const fs::path& path);

    // Writes `bytes` to `path`; answers false with `error` set when the file could not be written
    // completely. An atomic write that fails leaves the previous file untouched.
    static bool writeFile(const fs::path& path, std::string_view bytes, WriteMode mode, std::error_code& error);

    // Creates the folder; with `intermediate`, also its missing parents. An existing folder is
    // success.
    static bool createDirectory(const fs::path& path, bool intermediate, std::error_code& error);

    // Copies a file, or a folder with everything in it, to `destination`, which must not exist.
    static bool copyItem(const fs::path& source, const fs::path& destination, std::error_code& error);

    // Moves the item to the user's Trash (GIO). Answers false with `message` when the file
    // system offers no Trash for it or the move failed; the item is then left where it was.
    static bool trashItem(const fs::path& path, std::string& message);

    // A new folder with a unique name under the system temporary folder.
    static std::optional<fs::path> makeUniqueTemporaryDirectory(std::string_view prefix);
};

} // namespace foundation
