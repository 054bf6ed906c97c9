#pragma once
// Unpacks a downloaded zip archive and puts the project folder it holds into a folder of the
// user's. Archives come from the web, so nothing in them is trusted: extraction runs in this
// process under the limits of ZipExtraction.h (real bytes written, compression ratio, entry count,
// free disk space, time), and neither it nor the copy writes a symbolic link, so that a link to a
// file elsewhere on the machine never ends up inside the user's project.
//
// Everything here blocks: call it off the main thread.

#include "app/process/ZipExtraction.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace app {

struct UnpackResult {
    enum class Outcome {
        // The project was copied to `project`.
        Copied,
        // The archive held no project folder.
        NoProject,
        // The archive could not be unpacked (not a zip, over a limit, too slow).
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
    ExtractionLimits limits;

    // Extracts `archive` into `unpackFolder` (which must exist and be empty), finds the project
    // folder (the last folder named "*.vorlen" in the walk, symbolic links not followed) and moves
    // it (copies it, from another file system) into `destinationFolder` under its own name, or
    // under "Name (1).vorlen", "Name (2).vorlen"… when that name is taken: nothing of the user's is
    // ever replaced. Once `cancelled` is set (from any thread), extraction stops at its next block
    // and the next step does not start. An extraction that stops leaves `unpackFolder` empty.
    UnpackResult unpack(const std::filesystem::path& archive, const std::filesystem::path& unpackFolder,
                        const std::filesystem::path& destinationFolder, const std::atomic<bool>* cancelled = nullptr) const;

    // The last project folder in a walk of `folder`; none when there is none.
    static std::optional<std::filesystem::path> findProject(const std::filesystem::path& folder);
    // Copies `project` into `destinationFolder` at a free name, without symbolic links. With
    // `mayMove`, a project on the destination's file system is moved instead (it takes no more
    // room); a copy is refused when it would leave less than `minimumFreeFraction` of the
    // destination's file system free.
    static UnpackResult copyProject(const std::filesystem::path& project, const std::filesystem::path& destinationFolder,
                                    bool mayMove = false, double minimumFreeFraction = 0);
};

} // namespace app
