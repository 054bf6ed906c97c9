/*
 * Turns URI list text into local paths and paths back into such text, leaving percent escapes to
 * GLib. Reading takes one line at a time, trims it, and keeps a path only if GLib decodes it and
 * its host is this machine. Writing makes each path absolute first, because GLib refuses to build
 * a URI from a relative one. Neither direction reports the entries it drops.
 */
#include "platform/appkit/UriList.h"

#include <glib.h>

namespace appkit {

namespace {

bool isThisHost(const char* hostname)
{
    if (!hostname || !*hostname)
        return true;
    std::string_view host(hostname);
    return host == "localhost" || host == g_get_host_name();
}

} // namespace

std::vector<std::filesystem::path> filesFromUriList(std::string_view uriList)
{
    std::vector<std::filesystem::path> files;
    while (!uriList.empty()) {
        size_t end = uriList.find('\n');
        std::string_view line = uriList.substr(0, end);
        uriList.remove_prefix(end == std::string_view::npos ? uriList.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        std::string uri(line);
        char* hostname = nullptr;
        // Decodes the percent escapes and refuses an escaped "/" or NUL, which no path can hold.
        char* filename = g_filename_from_uri(uri.c_str(), &hostname, nullptr);
        if (filename && isThisHost(hostname))
            files.emplace_back(filename);
        // `g_free` accepts null, so a failed decode needs no separate path.
        g_free(filename);
        g_free(hostname);
    }
    return files;
}

std::string uriListFromFiles(const std::vector<std::filesystem::path>& files)
{
    std::string list;
    for (const std::filesystem::path& file : files) {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(file, error);
        if (error)
            continue;
        if (char* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr)) {
            list += uri;
            list += "\r\n";
            g_free(uri);
        }
    }
    return list;
}

} // namespace appkit
