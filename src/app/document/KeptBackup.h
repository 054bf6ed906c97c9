#pragma once
// Work a project's backups hold and its program file does not. An application made to end while
// it asked about unsaved edits (a second quit signal, the session ending) writes those edits as
// its launch's backup in "vorlen/backups" and leaves "app.coffee" as last saved. When the project
// next opens, its newest backup is then newer than "app.coffee" and holds another program: the
// user is told of that backup, once, so that the work is not believed lost (and taken before the
// rotation of backups removes the file).

#include "platform/foundation/UserDefaults.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace app {

struct KeptBackup {
    std::filesystem::path file;
    // When the backup was last written.
    std::chrono::system_clock::time_point written;

    // The newest "backup-*.coffee" of `project`'s "vorlen/backups", when it was written after
    // "app.coffee" and its content differs from that file's. A backup named `ownBackupName` (the
    // running launch's, which this launch keeps rewriting and which the user's own choices
    // made) is never one.
    static std::optional<KeptBackup> find(const std::filesystem::path& project, const std::string& ownBackupName);

    // The alert that tells of it: message, informative text naming the file and when it was
    // written (in local time), and the buttons "OK" and kShowButton.
    static constexpr const char* kShowButton = "Show in File Manager";
    std::string message(const std::string& projectName) const;
    std::string informativeText() const;
};

// Which kept backups the user has been told of, kept in the user defaults under kDefaultsKey: a
// backup is known by its path and the time it was written, so a backup written again (with new
// work) is told of again. Entries of backups that are gone are dropped as others are added.
class AnnouncedBackups {
public:
    static constexpr const char* kDefaultsKey = "NRAnnouncedBackups";
    static constexpr size_t kRemembered = 100;

    explicit AnnouncedBackups(foundation::UserDefaults& defaults) : m_defaults(defaults) {}

    bool contains(const KeptBackup& backup) const;
    void add(const KeptBackup& backup);

private:
    foundation::UserDefaults& m_defaults;
};

} // namespace app
