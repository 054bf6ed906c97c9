#pragma once
// This launch's backup of a saved project's program in "vorlen/backups": taken every minute while
// the project is open (and when the application must end without asking), written on a background
// queue, keeping the newest five "backup-*.coffee" files and nothing else of the folder touched.

#include "platform/dispatch/Timer.h"
#include "platform/foundation/Lifetime.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

// The time this launch of the application began; names the launch's backup file.
std::chrono::system_clock::time_point applicationLaunchDate();
void setApplicationLaunchDate(std::chrono::system_clock::time_point date);

class Backups {
public:
    using Path = std::filesystem::path;
    static constexpr int kKept = 5;

    // What to back up now: the folder and the program's text, taken on the main thread.
    struct Snapshot {
        Path folder;
        std::string text;
    };
    // `snapshot` answers none when there is nothing to back up (an untitled project, no editor).
    explicit Backups(std::function<std::optional<Snapshot>()> snapshot);
    ~Backups();
    Backups(const Backups&) = delete;
    Backups& operator=(const Backups&) = delete;

    // Backs up every `interval` until `stop`; starting again restarts the interval.
    void start(std::chrono::seconds interval);
    void stop();
    bool isRunning() const { return m_timer != nullptr; }

    // Takes the snapshot now and writes it on a background queue, unless it is the text backed up
    // last; noted as backed up once written.
    void backUpInBackground();
    // Writes `text` now, on this thread. Answers the backup file, none when it could not be written.
    std::optional<Path> backUpNow(const Path& folder, const std::string& text);
    // The text of the last backup written.
    const std::optional<std::string>& lastBackupContent() const { return m_lastContent; }

    // Writes `text` as this launch's backup in `folder` and keeps the newest `kKept`
    // "backup-*.coffee" files. Answers whether the backup was written.
    static bool makeBackup(const Path& folder, const std::string& text);
    // "backup-SECONDS.coffee", the seconds of this launch's start.
    static std::string backupFileName();
    // Whether `name` is that of a backup ("backup-*.coffee"): only these are rotated.
    static bool isBackupFileName(const std::string& name);

private:
    std::function<std::optional<Snapshot>()> m_snapshot;
    std::shared_ptr<dispatch::Timer> m_timer;
    std::optional<std::string> m_lastContent;
    // Timer ticks and ended writes that come after this is gone are dropped.
    foundation::Lifetime m_lifetime;
};

} // namespace app
