/*
 * Computes MD5 digests with a GChecksum, either over bytes in memory or over a file read in 64 KiB
 * pieces, so memory use does not grow with the file. Both ways end in finish, which takes over the
 * checksum and frees it.
 */
#include "platform/foundation/Checksum.h"

#include "platform/foundation/FileManager.h"

#include <glib.h>

#include <cerrno>
#include <unistd.h>

namespace foundation {

namespace {
std::string finish(GChecksum* checksum)
{
    // The returned text belongs to the checksum, so it is copied before the free.
    std::string digest = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
    return digest;
}
}

std::string md5Hex(std::string_view bytes)
{
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_MD5);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    return finish(checksum);
}

std::optional<std::string> md5HexOfFile(const std::filesystem::path& path)
{
    std::error_code error;
    const int fd = FileManager::openRegularFile(path, error);
    if (fd < 0)
        return std::nullopt;
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_MD5);
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is repeated; nothing was consumed.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            ::close(fd);
            g_checksum_free(checksum);
            return std::nullopt;
        }
        if (count == 0)
            break;
        g_checksum_update(checksum, reinterpret_cast<const guchar*>(buffer), count);
    }
    ::close(fd);
    return finish(checksum);
}

} // namespace foundation
