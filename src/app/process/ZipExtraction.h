#pragma once
// Extracts a zip archive from the web into a folder, in this process, trusting nothing the archive
// says about itself. The sizes an archive declares can lie, so every limit is held against what
// is really decompressed and written:
//   - an entry that grows past `ratioExemptBytes` may not be more than `maximumRatio` times the
//     compressed bytes read for it (a zip bomb stops after a megabyte or so);
//   - the whole archive, once past `totalRatioExemptBytes`, may not unpack to more than
//     `maximumTotalRatio` times its own size: a bomb of many entries, each small enough to be
//     exempt from the entry rule, is refused before anything is written when its entries say how
//     large they are, and as soon as it writes more than that when they lie;
//   - at most `maximumEntries` entries, counted before a single file is written;
//   - the bytes written, counted in whole blocks of the file system so that many small files count
//     for what they take, stay within `maximumBytes` and leave `minimumFreeFraction` of the file
//     system free (at most `largestFreeReserve`: a large disk keeps a fixed amount instead);
//   - everything within `timeLimit`, and a set `cancelled` flag stops at the next block.
// Only plain files and folders are written, and only at names inside the folder: symbolic and hard
// links, devices, absolute names and names with a ".." component are left out. A file is never
// opened through a link. When extraction stops short, what it wrote is removed again.
//
// Everything here blocks: call it off the main thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace app {

struct ExtractionLimits {
    uint64_t maximumBytes = uint64_t(2) << 30;
    uint64_t maximumEntries = 100000;
    double maximumRatio = 100;
    uint64_t ratioExemptBytes = uint64_t(1) << 20;
    // A project unpacks to a few times its archive (images do not compress, code three to five
    // times), so twenty times leaves room for the most compressible of them.
    double maximumTotalRatio = 20;
    uint64_t totalRatioExemptBytes = uint64_t(16) << 20;
    double minimumFreeFraction = 0.10;
    uint64_t largestFreeReserve = uint64_t(1) << 30;
    std::chrono::milliseconds timeLimit { std::chrono::seconds(120) };
};

struct ExtractionResult {
    enum class Outcome {
        // Every acceptable entry was written.
        Extracted,
        // A limit was reached (the detail says which); nothing is left in the folder.
        Refused,
        // Not a readable zip archive, or a file could not be written; nothing is left.
        Failed,
        // The flag was set; nothing is left.
        Cancelled,
    };
    Outcome outcome = Outcome::Failed;
    std::string detail;
    // The entries the archive lists.
    uint64_t entries = 0;
    // The bytes of file data written (before the folder was emptied again, for a stop).
    uint64_t bytesWritten = 0;
    // The names left out: links, special files, absolute names and names with "..".
    std::vector<std::string> leftOut;
};

// Extracts `archive` into `folder`, which must exist.
ExtractionResult extractZip(const std::filesystem::path& archive, const std::filesystem::path& folder, const ExtractionLimits& limits,
                            const std::atomic<bool>* cancelled = nullptr);

} // namespace app
