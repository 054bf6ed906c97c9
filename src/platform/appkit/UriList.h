#pragma once
// The "text/uri-list" form in which desktop programs exchange lists of files: one URI per line,
// lines ending in CR LF, "#" starting a comment line.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace appkit {

// The local files a URI list names, in order: "file://" URIs of this host ("file:///…",
// "file://localhost/…" or the host's own name), percent-decoded to the bytes of the path. Other
// URIs, comments, blank lines and URIs that do not decode to a path are skipped.
std::vector<std::filesystem::path> filesFromUriList(std::string_view uriList);

// A URI list of `files` (relative paths are taken from the current folder), each line ending in
// CR LF.
std::string uriListFromFiles(const std::vector<std::filesystem::path>& files);

} // namespace appkit
