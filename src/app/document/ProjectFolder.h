#pragma once
// A ".vorlen" project folder on disk: made or completed from the template without replacing
// anything, recognised (only such folders are opened, so that opening never writes the template
// into any other folder), cleared of the temporary files a writer that died left behind, marked
// with the application's icon, and its "vorlen" runtime folder replaced by the template's when the
// project's format is upgraded. Plain file operations: the document decides when each runs.

#include <filesystem>
#include <optional>
#include <string>

namespace app {

class ProjectFolder {
public:
    using Path = std::filesystem::path;

    // Creates or completes `path` from `templateFolder` without replacing anything, writes
    // `content` to "app.coffee" when given (whole or not at all), and adds touch icons to a folder
    // that did not exist. Answers false when "app.coffee" could not be written (the old file is
    // then untouched).
    static bool create(const Path& path, const Path& templateFolder, const std::optional<std::string>& content);
    // The application's own project template.
    static Path builtInTemplate();
    static void copyFiles(const Path& source, const Path& destination, bool recursive, bool replace);
    static void addRandomTouchIcon(const Path& path);
    // `path` without a trailing "/": "Demo.vorlen/" names the same folder as "Demo.vorlen", but only
    // the second has the name the project is shown and saved under.
    static Path normalized(const Path& path);
    // Whether `path` is a project: a folder named "….vorlen" (a trailing "/" allowed).
    static bool isProjectFolder(const Path& path);
    // Whether `entry` is the temporary file of an atomic write of this program ("app.coffee",
    // "config.json", "version", a backup): never copied, removed at open when its writer is gone.
    static bool isAtomicWriteTemporary(const Path& entry);
    static void removeAbandonedTemporaryFiles(const Path& project);
    // Marks the folder with the application's icon for file managers that show custom icons.
    static void setFolderIcon(const Path& folder);
    // Puts the template's "vorlen" folder in place of the project's; answers false, with the old
    // folder as it was, when that could not be done.
    static bool replaceVorlenFolder(const Path& project);
};

} // namespace app
