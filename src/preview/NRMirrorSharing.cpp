/*
 * Hands mail and addresses over to the desktop through GLib. A launch that fails is logged as a
 * warning and not reported to the caller. Whether mail is available is looked up at each call, so
 * installing or removing the program takes effect without a restart.
 */
#include "preview/NRMirrorSharing.h"

#include "platform/foundation/Log.h"

#include <gio/gio.h>

namespace preview {

namespace {

constexpr const char* kLogDomain = "NRMirrorSharing";

// Gives an empty string when the program is not found; the string GLib allocated is copied, then
// freed.
std::string programOnPath(const char* name)
{
    gchar* found = g_find_program_in_path(name);
    std::string path = found ? found : "";
    g_free(found);
    return path;
}

} // namespace

std::vector<std::string> NRDesktopSharing::sharingServices(const std::string&)
{
    if (programOnPath("xdg-email").empty())
        return {};
    return { kMirrorSharingMail };
}

void NRDesktopSharing::performSharingService(const std::string& service, const std::string& text)
{
    const std::string program = programOnPath("xdg-email");
    if (service != kMirrorSharingMail || program.empty())
        return;
    // No shell is involved: the text stays one argument, blanks included. The list must end with a
    // null pointer.
    const gchar* argv[] = { program.c_str(), "--body", text.c_str(), nullptr };
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
        foundation::logMessage(kLogDomain, foundation::LogLevelWarning, "Could not start xdg-email: %s", error->message);
        g_clear_error(&error);
    }
}

void NRDesktopSharing::openUrl(const std::string& url)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        foundation::logMessage(kLogDomain, foundation::LogLevelWarning, "Could not open %s: %s", url.c_str(), error ? error->message : "no handler");
        g_clear_error(&error);
    }
}

} // namespace preview
