#include "platform/foundation/Checksum.h"

#include <glib.h>

#include <fstream>

namespace foundation {

namespace {
std::string finish(GChecksum* checksum)
{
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
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_MD5);
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        g_checksum_update(checksum, reinterpret_cast<const guchar*>(buffer), in.gcount());
    if (in.bad()) {
        g_checksum_free(checksum);
        return std::nullopt;
    }
    return finish(checksum);
}

} // namespace foundation
