/*
 * Picks the one backup of a project worth telling the user about, words the alert for it and
 * remembers what was announced. The newest candidate is chosen first and only then compared with
 * the program file, so an older backup is not offered in its place. Looking up and adding
 * announcements share one JSON array in the user defaults, and both must build the pair of path
 * and write time alike, or a backup would be announced again.
 */
#include "app/document/KeptBackup.h"

#include "app/document/Backups.h"

#include "platform/foundation/FileManager.h"

#include <glib.h>

namespace app {

namespace fs = std::filesystem;

namespace {

std::string quotedName(const std::string& text) { return "\u201C" + text + "\u201D"; }

std::optional<std::chrono::system_clock::time_point> lastWritten(const fs::path& file)
{
    std::error_code error;
    const fs::file_time_type stamp = fs::last_write_time(file, error);
    if (error)
        return std::nullopt;
    // File times may count from another epoch than system_clock; to_sys converts them so that they
    // can be stored and shown as dates.
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(stamp));
}

int64_t nanoseconds(std::chrono::system_clock::time_point time)
{
    // An integer compares exactly after being stored as JSON: 1.5 seconds after the epoch gives
    // 1500000000.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// "14 December 2023 at 09:36", in the local time zone.
std::string localDateAndTime(std::chrono::system_clock::time_point time)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    GDateTime* local = g_date_time_new_from_unix_local(seconds);
    if (!local)
        return "an unknown date";
    // The formatted string is allocated for the caller, and null on failure, which g_free accepts.
    gchar* text = g_date_time_format(local, "%-d %B %Y at %H:%M");
    std::string result = text ? text : "an unknown date";
    g_free(text);
    g_date_time_unref(local);
    return result;
}

} // namespace

std::optional<KeptBackup> KeptBackup::find(const fs::path& project, const std::string& ownBackupName)
{
    std::optional<KeptBackup> newest;
    std::error_code error;
    // With `error` passed, a missing folder gives an empty loop instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(project / "vorlen" / "backups", error)) {
        const std::string name = entry.path().filename().string();
        if (!Backups::isBackupFileName(name) || name == ownBackupName || !entry.is_regular_file(error))
            continue;
        std::optional<std::chrono::system_clock::time_point> written = lastWritten(entry.path());
        if (!written)
            continue;
        // Directory order is unspecified, so between equal times the greater path wins and the
        // choice stays the same on each run.
        if (!newest || *written > newest->written || (*written == newest->written && entry.path() > newest->file))
            newest = KeptBackup { entry.path(), *written };
    }
    if (!newest)
        return std::nullopt;

    const fs::path program = project / "app.coffee";
    // Equal times count as saved. If the program file's time cannot be read, this test is skipped
    // and the contents decide.
    if (std::optional<std::chrono::system_clock::time_point> saved = lastWritten(program); saved && *saved >= newest->written)
        return std::nullopt;
    std::optional<std::string> kept = foundation::FileManager::readFile(newest->file);
    if (!kept || kept == foundation::FileManager::readFile(program))
        return std::nullopt;
    return newest;
}

std::string KeptBackup::message(const std::string& projectName) const
{
    return "Unsaved work of " + quotedName(projectName) + " was kept in a backup.";
}

std::string KeptBackup::informativeText() const
{
    return "The backup " + quotedName(file.filename().string()) + " in the project\u2019s folder \u201Cvorlen/backups\u201D was written on "
        + localDateAndTime(written) + ", after \u201Capp.coffee\u201D was last saved, and holds a different program. "
        + "It is removed once " + std::to_string(Backups::kKept) + " later launches have written backups of this project.";
}

bool AnnouncedBackups::contains(const KeptBackup& backup) const
{
    std::optional<foundation::Json> list = m_defaults.arrayForKey(kDefaultsKey);
    if (!list)
        return false;
    for (const foundation::Json& entry : *list) {
        if (!entry.is_object())
            continue;
        auto file = entry.find("file");
        auto written = entry.find("written");
        // Types are checked before values are read, so a malformed entry is passed over.
        if (file != entry.end() && file->is_string() && *file == backup.file.string() && written != entry.end()
            && written->is_number_integer() && written->get<int64_t>() == nanoseconds(backup.written))
            return true;
    }
    return false;
}

void AnnouncedBackups::add(const KeptBackup& backup)
{
    foundation::Json kept = foundation::Json::array();
    if (std::optional<foundation::Json> list = m_defaults.arrayForKey(kDefaultsKey)) {
        for (const foundation::Json& entry : *list) {
            auto file = entry.is_object() ? entry.find("file") : entry.end();
            // The file's own earlier entry is dropped too, so its path ends up in the list once,
            // with the new time.
            if (!entry.is_object() || file == entry.end() || !file->is_string() || *file == backup.file.string())
                continue;
            // A backup the rotation has removed will not be found again.
            std::error_code error;
            if (fs::exists(file->get<std::string>(), error))
                kept.push_back(entry);
        }
    }
    kept.push_back({ { "file", backup.file.string() }, { "written", nanoseconds(backup.written) } });
    // New entries go last, so the front is the oldest: 101 entries lose the first one.
    while (kept.size() > kRemembered)
        kept.erase(kept.begin());
    m_defaults.setObject(kDefaultsKey, std::move(kept));
}

} // namespace app
