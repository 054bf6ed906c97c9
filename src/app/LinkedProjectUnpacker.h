#pragma once
// Unpacks a downloaded zip archive and copies the project folder it holds into a folder of the
// user's. Archives come from the web, so nothing in them is trusted: the archive's declared size and
// entry count are checked before anything is written, `unzip` runs with its standard input closed
// and is stopped at a time limit, and the copy leaves out every symbolic link, so that a link to a
// file elsewhere on the machine never ends up inside the user's project.
//
// Everything here blocks: call it off the main thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace app {

struct UnpackLimits {
    // The sum of the entries' uncompressed sizes the archive may declare.
    uint64_t maximumBytes = uint64_t(2) << 30;
    uint64_t maximumEntries = 100000;
    // How long listing and extracting may take, each.
    std::chrono::seconds timeLimit { 120 };
};

struct UnpackResult {
    enum class Outcome {
        // The project was copied to `project`.
        Copied,
        // The archive held no project folder.
        NoProject,
        // The archive could not be unpacked (not a zip, too large, too slow, no unzip).
        UnzipFailed,
        // The project was found but could not be copied.
        CopyFailed,
        // The user cancelled before the project was copied: nothing was copied.
        Cancelled,
    };
    Outcome outcome = Outcome::UnzipFailed;
    std::filesystem::path project;
    // For the failures: what went wrong, for the log and the alert.
    std::string detail;
};

class LinkedProjectUnpacker {
public:
    // The `unzip` program to run (looked up on PATH when relative).
    std::string unzipProgram = "unzip";
    UnpackLimits limits;

    // Extracts `archive` into `unpackFolder` (which must exist and be empty), finds the project
    // folder (the last folder named "*.vorlen" in the walk, symbolic links not followed) and copies
    // it into `destinationFolder` under its own name, or under "Name (1).vorlen", "Name (2).vorlen"…
    // when that name is taken: nothing of the user's is ever replaced. Once `cancelled` is set
    // (from any thread), the next step does not start.
    UnpackResult unpack(const std::filesystem::path& archive, const std::filesystem::path& unpackFolder,
                        const std::filesystem::path& destinationFolder, const std::atomic<bool>* cancelled = nullptr) const;

    // The last project folder in a walk of `folder`; none when there is none.
    static std::optional<std::filesystem::path> findProject(const std::filesystem::path& folder);
    // Copies `project` into `destinationFolder` at a free name, without symbolic links.
    static UnpackResult copyProject(const std::filesystem::path& project, const std::filesystem::path& destinationFolder);
};

} // namespace app
