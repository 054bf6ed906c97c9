#include "app/document/Backups.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace app {

namespace fs = std::filesystem;

namespace {

std::chrono::system_clock::time_point& launchDateStorage()
{
    static std::chrono::system_clock::time_point date = std::chrono::system_clock::now();
    return date;
}
// Taken when the program starts, so that every document of a launch shares it.
const auto g_launchDateAtStart = applicationLaunchDate();

// When the file was made (its birth time where the file system keeps one, else its last change),
// in nanoseconds; none when it cannot be read.
std::optional<int64_t> creationTime(const fs::path& path)
{
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    const statx_timestamp& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return static_cast<int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
}

// Removes all but the newest `kept` backups. Only files named like backups are considered, so
// anything else the user keeps in the folder stays.
void pruneBackups(const fs::path& folder, size_t kept)
{
    struct Backup {
        fs::path path;
        std::optional<int64_t> created;
    };
    std::vector<Backup> backups;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (Backups::isBackupFileName(name) && entry.is_regular_file(error))
            backups.push_back({ entry.path(), creationTime(entry.path()) });
    }
    if (backups.size() <= kept)
        return;
    // Oldest first; a file whose date cannot be read counts as the oldest.
    std::stable_sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) { return a.created.value_or(INT64_MIN) < b.created.value_or(INT64_MIN); });
    for (size_t i = 0; i + kept < backups.size(); ++i)
        fs::remove(backups[i].path, error);
}

} // namespace

std::chrono::system_clock::time_point applicationLaunchDate() { return launchDateStorage(); }
void setApplicationLaunchDate(std::chrono::system_clock::time_point date) { launchDateStorage() = date; }

Backups::Backups(std::function<std::optional<Snapshot>()> snapshot)
    : m_snapshot(std::move(snapshot))
{
}

Backups::~Backups() { stop(); }

void Backups::start(std::chrono::seconds interval)
{
    stop();
    foundation::ObjectHandle<Backups> alive = m_lifetime.handle(this);
    m_timer = dispatch::Timer::scheduled(interval, true, [alive](dispatch::Timer&) {
        if (auto backups = alive.lock())
            backups->backUpInBackground();
    });
}

void Backups::stop()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

std::string Backups::backupFileName()
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(applicationLaunchDate().time_since_epoch()).count();
    return "backup-" + std::to_string(static_cast<int32_t>(seconds)) + ".coffee";
}

bool Backups::isBackupFileName(const std::string& name)
{
    return name.size() > std::string("backup-.coffee").size() && name.starts_with("backup-") && name.ends_with(".coffee");
}

bool Backups::makeBackup(const Path& folder, const std::string& text)
{
    std::error_code error;
    if (!foundation::FileManager::createDirectory(folder, false, error))
        return false;
    if (!foundation::FileManager::writeFile(folder / backupFileName(), text, foundation::WriteMode::Atomic, error))
        return false;
    pruneBackups(folder, kKept);
    return true;
}

std::optional<Backups::Path> Backups::backUpNow(const Path& folder, const std::string& text)
{
    if (!makeBackup(folder, text))
        return std::nullopt;
    m_lastContent = text;
    return folder / backupFileName();
}

void Backups::backUpInBackground()
{
    // The text is taken here, on the main thread, as one consistent snapshot.
    std::optional<Snapshot> snapshot = m_snapshot ? m_snapshot() : std::nullopt;
    if (!snapshot || snapshot->text == m_lastContent)
        return;
    foundation::ObjectHandle<Backups> alive = m_lifetime.handle(this);
    dispatch::globalQueue().async([alive, folder = snapshot->folder, text = snapshot->text] {
        if (!makeBackup(folder, text))
            return; // remembered as not backed up: the next tick tries again
        dispatch::mainQueue().async([alive, text] {
            if (auto backups = alive.lock())
                backups->m_lastContent = text;
        });
    });
}

} // namespace app
