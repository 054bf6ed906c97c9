/*
 * Reads a file system's size through statvfs and works out how much of it a write may use. The
 * reserve is the smaller of a share of the total size and a fixed cap, and both the writable
 * amount and the wording for users are derived from it.
 */
#include "platform/foundation/FreeSpace.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>

namespace foundation {

std::optional<FreeSpace> freeSpaceAt(const std::filesystem::path& path)
{
    struct statvfs disk {};
    if (::statvfs(path.c_str(), &disk) != 0)
        return std::nullopt;
    // Block counts are in fragments; the preferred I/O size stands in only when the fragment size
    // is zero.
    const uint64_t unit = disk.f_frsize ? disk.f_frsize : disk.f_bsize;
    FreeSpace space;
    space.totalBytes = uint64_t(disk.f_blocks) * unit;
    space.availableBytes = uint64_t(disk.f_bavail) * unit;
    space.blockBytes = std::max<uint64_t>(1, disk.f_bsize ? disk.f_bsize : unit);
    return space;
}

uint64_t freeSpaceReserve(const FreeSpace& space, double fraction, uint64_t largest)
{
    if (fraction <= 0)
        return 0;
    const double share = std::ceil(static_cast<double>(space.totalBytes) * std::min(fraction, 1.0));
    return std::min<uint64_t>(static_cast<uint64_t>(share), largest);
}

uint64_t writableBytes(const FreeSpace& space, double fraction, uint64_t largest)
{
    const uint64_t reserve = freeSpaceReserve(space, fraction, largest);
    // Unsigned subtraction would wrap to a huge number if less than the reserve is available.
    return space.availableBytes > reserve ? space.availableBytes - reserve : 0;
}

std::string describeFreeSpaceReserve(const FreeSpace& space, double fraction, uint64_t largest)
{
    const uint64_t reserve = freeSpaceReserve(space, fraction, largest);
    // The cap is named only when the share exceeds it: 10% of 100 GiB is 10 GiB, so "1 GiB of the
    // disk".
    if (reserve == largest && static_cast<double>(space.totalBytes) * fraction > static_cast<double>(largest)) {
        const double mebibytes = static_cast<double>(largest) / (1 << 20);
        if (largest % (uint64_t(1) << 30) == 0)
            return std::to_string(largest >> 30) + " GiB of the disk";
        return std::to_string(std::lround(mebibytes)) + " MiB of the disk";
    }
    return std::to_string(std::lround(fraction * 100)) + "% of the disk";
}

} // namespace foundation
