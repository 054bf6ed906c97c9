/*
 * Wraps a GIO directory monitor in an owning object and turns its events into handler calls with
 * plain paths. The factory creates the monitor first and builds the object only if that worked,
 * then connects the signal with the object's raw address as user data. Each event arrives in the
 * static callback, which picks the names to report.
 */
#include "platform/foundation/FileMonitor.h"

#include <gio/gio.h>

namespace foundation {

std::unique_ptr<FileMonitor> FileMonitor::watchFolder(const std::filesystem::path& folder, Handler handler)
{
    GFile* file = g_file_new_for_path(folder.c_str());
    GError* error = nullptr;
    GFileMonitor* monitor = g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
    g_object_unref(file);
    if (!monitor) {
        g_clear_error(&error);
        return nullptr;
    }
    std::unique_ptr<FileMonitor> watcher(new FileMonitor(folder, std::move(handler)));
    watcher->m_monitor = monitor;
    g_file_monitor_set_rate_limit(monitor, 0);
    watcher->m_signal = g_signal_connect(monitor, "changed", G_CALLBACK(&FileMonitor::onChanged), watcher.get());
    return watcher;
}

FileMonitor::~FileMonitor()
{
    if (!m_monitor)
        return;
    // The signal holds a raw pointer to this object, so it is disconnected before the members go
    // away.
    g_signal_handler_disconnect(m_monitor, m_signal);
    g_file_monitor_cancel(m_monitor);
    g_object_unref(m_monitor);
}

void FileMonitor::onChanged(GFileMonitor*, void* file, void* otherFile, int event, void* self)
{
    auto* watcher = static_cast<FileMonitor*>(self);
    auto report = [watcher](void* entry) {
        if (!entry)
            return;
        char* path = g_file_get_path(G_FILE(entry));
        if (!path)
            return;
        // The path is copied so that GLib's string is freed before the handler runs.
        std::filesystem::path changed(path);
        g_free(path);
        watcher->m_handler(changed);
    };
    switch (static_cast<GFileMonitorEvent>(event)) {
    case G_FILE_MONITOR_EVENT_CHANGED:
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_DELETED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
    case G_FILE_MONITOR_EVENT_MOVED_OUT:
        report(file);
        break;
    // With move watching on, a rename inside the folder is one event carrying both the old and the
    // new name.
    case G_FILE_MONITOR_EVENT_RENAMED:
        report(file);
        report(otherFile);
        break;
    default:
        break;
    }
}

} // namespace foundation
