#pragma once
// Reading a "vorlen://" link: its web address (every "vorlen://" replaced by "http://"), whether it
// names a zip archive (the address ends with ".zip", letter case counting) or a gist (the address
// contains the gist host), the gist's user and id (the last two path components), and the file
// name an archive is saved under. Links come from web pages: any text must be handled.

#include <optional>
#include <string>
#include <vector>

namespace app {

enum class LinkKind { Zip, Gist, Other };

std::string webAddressForLink(const std::string& link);
LinkKind classifyWebAddress(const std::string& webAddress, const std::string& gistHost);

// The components of the address's path (after the host, before any query or fragment), as
// written (still percent-encoded).
std::vector<std::string> webAddressPathComponents(const std::string& webAddress);

struct GistReference {
    std::string user;
    std::string id;
};
// The user and id of a gist address; none when its path has fewer than two components or the id
// is nine characters or shorter.
std::optional<GistReference> gistReference(const std::string& webAddress);

// The last path component, percent-decoded; "download.zip" when that would be no file name of
// its own (empty, ".", "..", or holding "/" or NUL once decoded).
std::string archiveFileName(const std::string& webAddress);

} // namespace app
