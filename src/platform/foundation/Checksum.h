#pragma once
// MD5 digests as lower-case hexadecimal text (GLib's GChecksum).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

std::string md5Hex(std::string_view bytes);
// The digest of a file's content read in pieces, or none when the file cannot be read (or is no
// regular file: FileManager::openRegularFile).
std::optional<std::string> md5HexOfFile(const std::filesystem::path& path);

} // namespace foundation
