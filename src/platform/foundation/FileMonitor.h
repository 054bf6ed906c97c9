#pragma once
// Watches one folder for changes to its direct entries (GIO file monitor). Renames count as changes
// of both names, so a program that saves by writing a new file and renaming it over the old one is
// seen like one that writes in place.

#include <filesystem>
#include <functional>
#include <memory>

typedef struct _GFileMonitor GFileMonitor;

namespace foundation {

class FileMonitor {
public:
    // Called on the main loop with the full path of an entry that was written, created, removed,
    // or renamed from or to; once per name involved.
    using Handler = std::function<void(const std::filesystem::path& entry)>;

    // Starts watching; must be called on the main thread. None when the folder cannot be watched.
    static std::unique_ptr<FileMonitor> watchFolder(const std::filesystem::path& folder, Handler handler);
    ~FileMonitor();

    FileMonitor(const FileMonitor&) = delete;
    FileMonitor& operator=(const FileMonitor&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }

private:
    FileMonitor(std::filesystem::path folder, Handler handler) : m_folder(std::move(folder)), m_handler(std::move(handler)) {}
    static void onChanged(GFileMonitor*, void* file, void* otherFile, int event, void* self);

    std::filesystem::path m_folder;
    Handler m_handler;
    GFileMonitor* m_monitor = nullptr;
    unsigned long m_signal = 0;
};

} // namespace foundation
