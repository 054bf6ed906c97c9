#pragma once
// The room a write must leave on a file system: a download, an unpacked archive or a copied
// project stops short of filling the disk. The reserve is a share of the file system, but never
// more than a fixed amount: a large disk that is nine-tenths full still has ample room for a
// prototype, while a small one keeps its share.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace foundation {

// The most free space a write is asked to leave, whatever the share.
inline constexpr uint64_t kLargestFreeSpaceReserve = uint64_t(1) << 30;

struct FreeSpace {
    // The file system's size and the bytes an unprivileged program may still write to it.
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
    // The size of one block: what a file takes is counted in whole blocks.
    uint64_t blockBytes = 1;
};

// The file system that holds `path`, or none when it cannot be read.
std::optional<FreeSpace> freeSpaceAt(const std::filesystem::path& path);

// The bytes to keep free: `fraction` of the file system, at most `largest`.
uint64_t freeSpaceReserve(const FreeSpace& space, double fraction, uint64_t largest = kLargestFreeSpaceReserve);

// What may still be written before only the reserve is left (0 when it is not there now).
uint64_t writableBytes(const FreeSpace& space, double fraction, uint64_t largest = kLargestFreeSpaceReserve);

// "10% of the disk", or "1 GiB of the disk" where the cap holds: what a refusal says must stay free.
std::string describeFreeSpaceReserve(const FreeSpace& space, double fraction, uint64_t largest = kLargestFreeSpaceReserve);

} // namespace foundation
