#pragma once
// File operations the application needs beyond std::filesystem: whole-file reads and writes (an
// atomic write never leaves a half-written file behind, even when the process dies mid-way), a
// recursive copy, and the user's Trash.

#include <filesystem>
#include <functional>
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
    // so that readers see either the old or the new content, never a truncated one. A symbolic
    // link is written through: the file it points to gets the content and the link stays. The
    // temporary file is named ".TARGET.writing-XXXXXX" and is locked while its writer lives.
    Atomic,
};

class FileManager {
public:
    // The whole content of a regular file, or none when it cannot be read.
    static std::optional<std::string> readFile(const fs::path& path);
    // The same, with `error` saying why when the file cannot be read. Only a regular file (links
    // followed) is read: a folder, a named pipe, a socket or a device is skipped with a log line,
    // so that a read never waits for a writer that may never come.
    static std::optional<std::string> readFile(const fs::path& path, std::error_code& error);
    // Opens a regular file for reading as `readFile` does (anything else is skipped and logged),
    // for a reader that streams it; answers the descriptor, which the caller closes, or -1 with
    // `error` set.
    static int openRegularFile(const fs::path& path, std::error_code& error);
    // Whether `path` is a regular file (links followed), for a reader that opens the file itself
    // (the toolkit, an image decoder) and would wait on a named pipe there: something else at
    // the path is logged as `readFile` logs it; a missing file answers false without a line.
    static bool checkRegularFile(const fs::path& path);

    // Writes `bytes` to `path`; answers false with `error` set when the file could not be written
    // completely. An atomic write that fails leaves the previous file untouched.
    static bool writeFile(const fs::path& path, std::string_view bytes, WriteMode mode, std::error_code& error);

    // Creates the folder; with `intermediate`, also its missing parents. An existing folder is
    // success.
    static bool createDirectory(const fs::path& path, bool intermediate, std::error_code& error);

    // Copies a file, or a folder with everything in it, to `destination`, which must not exist.
    static bool copyItem(const fs::path& source, const fs::path& destination, std::error_code& error);

    // Which entries a copy leaves out; called with the source path of each entry below the top.
    using CopyFilter = std::function<bool(const fs::path& entry)>;
    // Copies a file or folder like `copyItem`, leaving out the entries `skip` answers true for.
    // Anything that is not a file, a folder or a link (a named pipe, a device) fails the copy;
    // `failedItem` then names the entry that failed. A failed copy may leave a partial
    // destination behind: copy to a place of your own and move it into place when complete.
    static bool copyItem(const fs::path& source, const fs::path& destination, const CopyFilter& skip, std::error_code& error,
                         fs::path* failedItem = nullptr);

    // Puts `replacement` in place of `destination` in one step when the file system can: the item
    // that was at `destination` is then at `replacement`. When `destination` does not exist,
    // `replacement` is simply renamed. Both must be on one file system.
    static bool exchangeItems(const fs::path& replacement, const fs::path& destination, std::error_code& error);

    // The file an atomic write of this temporary file was for: "app.coffee" for
    // ".app.coffee.writing-a1B2c3". None for any other name.
    static std::optional<std::string> atomicWriteTarget(std::string_view name);
    // The same for the shorter ".TARGET.XXXXXX" that earlier writers used. That shape is not
    // distinctive: trust it only for targets you know you write atomically.
    static std::optional<std::string> legacyAtomicWriteTarget(std::string_view name);
    // Removes a temporary file of an atomic write whose writer is gone (died mid-way). A file that
    // a running writer still holds, or anything that is not a regular file, is kept. Answers
    // whether the file was removed.
    static bool removeAbandonedTemporaryFile(const fs::path& path);

    // Moves the item to the user's Trash (GIO). Answers false with `message` when the file
    // system offers no Trash for it or the move failed; the item is then left where it was.
    static bool trashItem(const fs::path& path, std::string& message);

    // A new folder with a unique name under the system temporary folder.
    static std::optional<fs::path> makeUniqueTemporaryDirectory(std::string_view prefix);
    // A new folder with a unique name ("PREFIX-XXXXXX") in `folder`.
    static std::optional<fs::path> makeUniqueDirectory(const fs::path& folder, std::string_view prefix);
};

} // namespace foundation
