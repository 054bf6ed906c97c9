/*
 * Takes links apart as plain text, without a full URL parser and without touching the network or
 * the disk. A link is first turned into a web address, which is then classified. The gist and
 * archive readers both build on the same splitting of the path.
 */
#include "app/LinkGrammar.h"

#include <glib.h>

namespace app {

std::string webAddressForLink(const std::string& link)
{
    static const std::string scheme = "vorlen://";
    static const std::string replacement = "http://";
    std::string address = link;
    // The search goes on behind each replacement, so replaced text is not scanned again.
    for (size_t at = address.find(scheme); at != std::string::npos; at = address.find(scheme, at + replacement.size()))
        address.replace(at, scheme.size(), replacement);
    return address;
}

// The ending is tested first, so an address on the gist host that ends with ".zip" is a Zip.
LinkKind classifyWebAddress(const std::string& webAddress, const std::string& gistHost)
{
    if (webAddress.size() >= 4 && webAddress.compare(webAddress.size() - 4, 4, ".zip") == 0)
        return LinkKind::Zip;
    // An empty host would be found in every address, hence the check.
    if (!gistHost.empty() && webAddress.find(gistHost) != std::string::npos)
        return LinkKind::Gist;
    return LinkKind::Other;
}

std::vector<std::string> webAddressPathComponents(const std::string& webAddress)
{
    const std::string address = webAddress.substr(0, webAddress.find_first_of("?#"));
    const auto scheme = address.find("://");
    const auto start = address.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    std::vector<std::string> components;
    if (start == std::string::npos)
        return components;
    std::string current;
    for (size_t i = start; i < address.size(); ++i) {
        if (address[i] == '/') {
            if (!current.empty())
                components.push_back(current);
            current.clear();
        } else {
            current += address[i];
        }
    }
    if (!current.empty())
        components.push_back(current);
    return components;
}

std::optional<GistReference> gistReference(const std::string& webAddress)
{
    const auto components = webAddressPathComponents(webAddress);
    if (components.size() < 2 || components.back().size() <= 9)
        return std::nullopt;
    return GistReference { components[components.size() - 2], components.back() };
}

std::string archiveFileName(const std::string& webAddress)
{
    const auto components = webAddressPathComponents(webAddress);
    std::string name;
    if (!components.empty()) {
        // An escape that decodes to NUL (or a malformed one) gives no text at all.
        gchar* plain = g_uri_unescape_string(components.back().c_str(), nullptr);
        name = plain ? plain : "";
        g_free(plain);
    }
    // Checked after decoding, because "%2E%2E" or "a%2Fb" only then shows itself as ".." or "a/b".
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return "download.zip";
    return name;
}

} // namespace app
