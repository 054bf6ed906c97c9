/*
 * Extracts a downloaded archive into a scratch folder, looks there for a project folder and places
 * it under a free name in the destination. unpack runs the steps in order, turns each failure into
 * an UnpackResult and checks the cancel flag before extraction and again before the search.
 * copyProject places the project in two moves: first into a staging folder inside the destination,
 * then by a rename that refuses to replace. No state is kept between calls; limits is read and not
 * changed here.
 */
#include "app/process/LinkedProjectUnpacker.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileManagerExtras.h"
#include "platform/foundation/FreeSpace.h"
#include "platform/foundation/Log.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace app {

namespace fs = std::filesystem;

namespace {

// Leaves project empty, which copyProject reads together with detail to tell whether an outcome
// has been settled.
UnpackResult failure(UnpackResult::Outcome outcome, std::string detail)
{
    UnpackResult result;
    result.outcome = outcome;
    result.detail = std::move(detail);
    return result;
}

bool renameWithoutReplacing(const fs::path& from, const fs::path& to)
{
    // A plain rename would silently replace an empty folder of the same name; with this flag the
    // kernel checks and moves in one step and fails with EEXIST when the name is taken.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// The room `folder`'s files take, in whole blocks of `block` bytes, one more block per entry.
uint64_t roomTaken(const fs::path& folder, uint64_t block)
{
    uint64_t bytes = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error); !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        std::error_code sizeError;
        uint64_t size = walk->is_regular_file(sizeError) ? walk->file_size(sizeError) : 0;
        // A failed file_size returns the largest uintmax_t, which would spoil the sum, so an
        // unreadable size counts as 0.
        if (sizeError)
            size = 0;
        // With 4096-byte blocks a 5000-byte file rounds up to 8192 and adds 4096 for its entry,
        // 12288 in all; a folder or an empty file adds just the 4096. A block of 0 would divide by
        // zero.
        bytes += (size + block - 1) / block * block + block;
    }
    return bytes;
}

// Whether a copy of `project` fits on `folder`'s file system with its free reserve left.
bool roomForCopy(const fs::path& project, const fs::path& folder, double minimumFreeFraction)
{
    // Unknown free space does not forbid the copy: it goes ahead, and a disk that fills up shows
    // as a copy error.
    const std::optional<foundation::FreeSpace> disk = foundation::freeSpaceAt(folder);
    if (!disk)
        return true;
    return roomTaken(project, disk->blockBytes) <= foundation::writableBytes(*disk, minimumFreeFraction);
}

} // namespace

UnpackResult LinkedProjectUnpacker::unpack(const fs::path& archive, const fs::path& unpackFolder, const fs::path& destinationFolder,
                                          const std::atomic<bool>* cancelled) const
{
    const auto wasCancelled = [cancelled] { return cancelled && cancelled->load(); };
    if (wasCancelled())
        return failure(UnpackResult::Outcome::Cancelled, "cancelled");
    ExtractionResult extraction = extractZip(archive, unpackFolder, limits, cancelled);
    // Logged before the outcome is looked at, so the names show up for a failed extraction too.
    for (const std::string& name : extraction.leftOut)
        foundation::logMessage("NRDocumentURLManager", foundation::LogLevelWarning, "Left out of the archive: %s", name.c_str());
    switch (extraction.outcome) {
    case ExtractionResult::Outcome::Extracted:
        break;
    case ExtractionResult::Outcome::Cancelled:
        return failure(UnpackResult::Outcome::Cancelled, "cancelled");
    // Refused and Failed become one outcome for the caller; detail alone keeps them apart.
    case ExtractionResult::Outcome::Refused:
    case ExtractionResult::Outcome::Failed:
        return failure(UnpackResult::Outcome::UnzipFailed, extraction.detail);
    }
    foundation::logMessage("NRDocumentURLManager", foundation::LogLevelMessage, "Successfully unzipped to %s", unpackFolder.c_str());

    // Last look at the flag: copyProject does not receive it, so once placing has begun it runs to
    // its end.
    if (wasCancelled())
        return failure(UnpackResult::Outcome::Cancelled, "cancelled");
    std::optional<fs::path> project = findProject(unpackFolder);
    if (!project)
        return failure(UnpackResult::Outcome::NoProject, "The zip archive did not contain a vorlen project.");
    // With mayMove true the project leaves unpackFolder when a rename can reach the destination;
    // the free-space reserve matters just for a real copy.
    return copyProject(*project, destinationFolder, true, limits.minimumFreeFraction);
}

std::optional<fs::path> LinkedProjectUnpacker::findProject(const fs::path& folder)
{
    std::optional<fs::path> found;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::path& entry = walk->path();
        if (entry.extension() != ".vorlen")
            continue;
        // A link named like a project could point anywhere: only a real folder counts.
        std::error_code statusError;
        if (fs::symlink_status(entry, statusError).type() == fs::file_type::directory)
            found = entry;
    }
    return found;
}

UnpackResult LinkedProjectUnpacker::copyProject(const fs::path& project, const fs::path& destinationFolder, bool mayMove,
                                                double minimumFreeFraction)
{
    std::error_code error;
    if (!foundation::FileManager::createDirectory(destinationFolder, true, error))
        return failure(UnpackResult::Outcome::CopyFailed, "cannot create " + destinationFolder.string() + ": " + error.message());
    // The copy is made in a folder of its own beside the target and moved into place whole, so
    // that a failed copy never leaves a half project under the user's eyes.
    std::optional<fs::path> staging = foundation::FileManager::makeUniqueDirectory(destinationFolder, ".vorlen-incoming");
    if (!staging)
        return failure(UnpackResult::Outcome::CopyFailed, "cannot write in " + destinationFolder.string());
    // The staging folder lies inside the destination, so the later rename to the target stays on
    // one file system.
    const fs::path copy = *staging / project.filename();
    fs::path failedItem;
    const auto skipLinks = [](const fs::path& entry) {
        std::error_code statusError;
        return fs::symlink_status(entry, statusError).type() == fs::file_type::symlink;
    };
    UnpackResult result;
    // rename fails across file systems, and the copy below takes over. When it succeeds, !placed
    // skips both failure branches, and no room check is needed as no file data is added.
    bool placed = mayMove && ::rename(project.c_str(), copy.c_str()) == 0;
    if (!placed && minimumFreeFraction > 0 && !roomForCopy(project, destinationFolder, minimumFreeFraction)) {
        const std::optional<foundation::FreeSpace> disk = foundation::freeSpaceAt(destinationFolder);
        // Adding 0.5 before the cast rounds to the nearest percent: 0.29 * 100 comes out slightly
        // below 29 in a double and would be cut to 28.
        result = failure(UnpackResult::Outcome::CopyFailed, "copying the project would leave less than "
                                                                + (disk ? foundation::describeFreeSpaceReserve(*disk, minimumFreeFraction)
                                                                        : std::to_string(static_cast<int>(minimumFreeFraction * 100 + 0.5)) + "% of the disk")
                                                                + " free");
    } else if (!placed && !foundation::FileManager::copyItem(project, copy, skipLinks, error, &failedItem)) {
        result = failure(UnpackResult::Outcome::CopyFailed, "cannot copy " + (failedItem.empty() ? project : failedItem).string() + ": " + error.message());
    } else {
        // Another program may take the free name between the check and the move: try the next.
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Asked again on every attempt, since the name suggested before may be taken by now.
            const fs::path target = foundation::suggestFilenameAtPath(destinationFolder / project.filename());
            if (renameWithoutReplacing(copy, target)) {
                result.outcome = UnpackResult::Outcome::Copied;
                result.project = target;
                break;
            }
            // Both codes mean that the name is taken, which is worth another try; any other error
            // ends the loop and is reported.
            if (errno != EEXIST && errno != ENOTEMPTY) {
                result = failure(UnpackResult::Outcome::CopyFailed, "cannot move the project to " + target.string() + ": " + std::strerror(errno));
                break;
            }
        }
        // Both fields are still empty only when all 100 attempts met a taken name: a success sets
        // project and a failure sets detail. Without this the default outcome, UnzipFailed, would
        // be returned.
        if (result.project.empty() && result.detail.empty())
            result = failure(UnpackResult::Outcome::CopyFailed, "no free name for " + project.filename().string());
    }
    // Runs after success and failure alike and takes away the staging folder with whatever is left
    // in it. Its own error is dropped, as the result is already settled.
    fs::remove_all(*staging, error);
    return result;
}

} // namespace app
