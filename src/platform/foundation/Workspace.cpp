/*
 * Hands addresses, files and folders to the desktop, through a spawned program or a session bus
 * call, and looks up two of the user's folders. Nothing is kept between calls. Opening ends in
 * openURL, which reports only whether the program started. revealItem tries the bus first and
 * falls back to opening the containing folder, either at once or later from the reply callback.
 * The folder lookups share a helper that checks GLib's configuration file before GLib reads it.
 */
#include "platform/foundation/Workspace.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <gio/gio.h>
#include <glib.h>

#include <memory>

namespace foundation {

namespace {
constexpr const char* kWorkspaceLogDomain = "Workspace";
}

bool Workspace::openURL(const std::string& urlOrPath)
{
    // An embedded null would end the C string early, so xdg-open would get a shorter argument than
    // the caller passed.
    if (urlOrPath.empty() || urlOrPath.find('\0') != std::string::npos)
        return false;
    gchar* program = g_find_program_in_path("xdg-open");
    if (!program) {
        logMessage(kWorkspaceLogDomain, LogLevelWarning, "xdg-open was not found; cannot open %s", urlOrPath.c_str());
        return false;
    }
    // "--" is not understood by xdg-open; an argument that starts with "-" is made a path instead
    // so that it can never be read as an option.
    std::string argument = urlOrPath;
    // For example, "-notes.txt" becomes "./-notes.txt", which names the same file in the current
    // folder.
    if (argument.front() == '-')
        argument = "./" + argument;
    const gchar* argv[] = { program, argument.c_str(), nullptr };
    GError* error = nullptr;
    // Not a child to wait for: GLib reaps it when it ends, and it outlives us if it must.
    const gboolean started = g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                                           static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL
                                                                    | G_SPAWN_STDIN_FROM_DEV_NULL),
                                           nullptr, nullptr, nullptr, &error);
    g_free(program);
    if (!started) {
        logMessage(kWorkspaceLogDomain, LogLevelWarning, "Could not start xdg-open: %s", error ? error->message : "unknown error");
        g_clear_error(&error);
        return false;
    }
    return true;
}

bool Workspace::revealItem(const std::filesystem::path& path)
{
    // A bare name such as "notes.txt" has an empty parent path, so "." takes its place;
    // "/tmp/a.txt" gives "/tmp".
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return openFile(folder);
    }
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);
    const gchar* uris[] = { uri, nullptr };
    // The reply arrives after this function has returned, so the callback gets its own heap copy
    // of the folder; its unique_ptr takes ownership and deletes the copy on both paths.
    auto* parent = new std::filesystem::path(folder);
    // The reply may take up to 5000 milliseconds. The ^as format copies the strings into the
    // variant, so uri can be freed below while the call is still pending.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                           [](GObject* source, GAsyncResult* result, gpointer data) {
                               std::unique_ptr<std::filesystem::path> shownFolder(static_cast<std::filesystem::path*>(data));
                               GError* callError = nullptr;
                               GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &callError);
                               if (reply) {
                                   g_variant_unref(reply);
                                   return;
                               }
                               // A timeout or an absent service ends here too. The result of
                               // openFile is dropped, because the caller has already been given
                               // true.
                               g_clear_error(&callError);
                               openFile(*shownFolder);
                           },
                           parent);
    g_free(uri);
    g_object_unref(bus);
    return true;
}

namespace {

// GLib reads the desktop's folder names from "user-dirs.dirs" and would wait for a writer on a
// named pipe there: such a file is skipped (with a log line) for the usual folders.
const gchar* userSpecialDirectory(GUserDirectory directory)
{
    const std::filesystem::path names = std::filesystem::path(g_get_user_config_dir()) / "user-dirs.dirs";
    std::error_code error;
    // This must come before the GLib lookup, which reads the file. A missing file is no obstacle
    // and goes on to GLib.
    if (std::filesystem::exists(names, error) && !FileManager::checkRegularFile(names))
        return nullptr;
    return g_get_user_special_dir(directory);
}

} // namespace

std::filesystem::path Workspace::downloadsDirectory()
{
    if (const gchar* folder = userSpecialDirectory(G_USER_DIRECTORY_DOWNLOAD); folder && *folder)
        return folder;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

std::filesystem::path Workspace::documentsDirectory()
{
    if (const gchar* folder = userSpecialDirectory(G_USER_DIRECTORY_DOCUMENTS); folder && *folder) {
        std::error_code error;
        // The error_code overload answers false instead of throwing, so a folder that cannot be
        // examined also leads to the home folder.
        if (std::filesystem::is_directory(folder, error))
            return folder;
    }
    return g_get_home_dir();
}

} // namespace foundation
