#include "platform/host/gtk/RecentDocuments.h"

#include "platform/foundation/FileManager.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace host::gtk {

namespace {

bool isProjectFolder(const std::filesystem::path& path)
{
    return path.extension() == ".vorlen";
}

struct ListFile {
    std::filesystem::path path; // empty: the desktop's
    GtkRecentManager* manager = nullptr;
};

ListFile& listFile()
{
    static ListFile list;
    return list;
}

// The list, made on first use; none while its file is there but is no regular file (a named
// pipe, a folder): GTK reads the file as it makes the manager and would wait for a writer on a
// pipe, holding the whole application (the menu bar asks for the list as it is built). Such a file
// is skipped with a log line each time the list is asked for, until a regular file (or none) is
// there.
GtkRecentManager* recentManager()
{
    ListFile& list = listFile();
    if (list.manager)
        return list.manager;
    const std::filesystem::path file = list.path.empty() ? std::filesystem::path(g_get_user_data_dir()) / "recently-used.xbel" : list.path;
    std::error_code error;
    if (std::filesystem::exists(file, error) && !foundation::FileManager::checkRegularFile(file))
        return nullptr;
    list.manager = list.path.empty() ? gtk_recent_manager_get_default()
                                     : GTK_RECENT_MANAGER(g_object_new(GTK_TYPE_RECENT_MANAGER, "filename", file.c_str(), nullptr));
    return list.manager;
}

} // namespace

void RecentDocuments::noteDocument(const std::filesystem::path& folder)
{
    if (!isProjectFolder(folder))
        return;
    // GtkRecentManager reads the desktop's settings, which exist only once GTK has a display.
    if (!gdk_display_get_default())
        return;
    GtkRecentManager* manager = recentManager();
    if (!manager)
        return;
    gchar* uri = g_filename_to_uri(std::filesystem::absolute(folder).lexically_normal().c_str(), nullptr, nullptr);
    if (!uri)
        return;
    GtkRecentData data {};
    data.display_name = nullptr;
    data.description = nullptr;
    data.mime_type = const_cast<gchar*>("inode/directory");
    data.app_name = const_cast<gchar*>(kApplicationName);
    data.app_exec = const_cast<gchar*>("vorlen-davuve %u");
    data.groups = nullptr;
    data.is_private = FALSE;
    gtk_recent_manager_add_full(manager, uri, &data);
    g_free(uri);
}

std::vector<std::filesystem::path> RecentDocuments::recentDocumentURLs()
{
    struct Entry {
        std::filesystem::path path;
        time_t stamp = 0;
    };
    std::vector<Entry> entries;
    GtkRecentManager* manager = recentManager();
    if (!manager)
        return {};
    GList* items = gtk_recent_manager_get_items(manager);
    for (GList* item = items; item; item = item->next) {
        auto* info = static_cast<GtkRecentInfo*>(item->data);
        const char* uri = gtk_recent_info_get_uri(info);
        if (gtk_recent_info_has_application(info, kApplicationName) && uri && g_str_has_prefix(uri, "file://")) {
            gchar* file = g_filename_from_uri(uri, nullptr, nullptr);
            if (file && isProjectFolder(file)) {
                // The time this application last registered it, else the entry's own.
                const char* exec = nullptr;
                unsigned count = 0;
                time_t stamp = 0;
                if (!gtk_recent_info_get_application_info(info, kApplicationName, &exec, &count, &stamp) || stamp <= 0)
                    stamp = gtk_recent_info_get_modified(info);
                entries.push_back({ file, stamp });
            }
            g_free(file);
        }
        gtk_recent_info_unref(info);
    }
    g_list_free(items);
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.stamp > b.stamp; });
    std::vector<std::filesystem::path> paths;
    for (auto& entry : entries)
        paths.push_back(entry.path);
    return paths;
}

void RecentDocuments::useListFile(const std::filesystem::path& file)
{
    ListFile& list = listFile();
    if (list.manager && !list.path.empty())
        g_object_unref(list.manager); // the desktop's belongs to GTK
    list.manager = nullptr;
    list.path = file;
}

} // namespace host::gtk
