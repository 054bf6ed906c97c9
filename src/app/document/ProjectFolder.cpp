/*
 * Builds and maintains a project folder through static functions that share no state, so a caller
 * may use them in any order. A new project starts in create, which lays down the template with
 * copyFiles, then writes the program text, then picks touch icons. Opening relies on normalized
 * and isProjectFolder to judge a path and on isAtomicWriteTemporary to find leftovers. Most file
 * errors are logged and the work goes on; create and replaceVorlenFolder also report an outcome to
 * the caller.
 */
#include "app/document/ProjectFolder.h"

#include "app/document/DocumentLog.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <gio/gio.h>

#include <set>

namespace app {

namespace fs = std::filesystem;
using foundation::FileManager;

namespace {

constexpr const char* kTouchIconSizes[] = { "76", "120", "152", "180", "192" };

fs::path resourceFolder(const char* name) { return foundation::Bundle::main().resourcePath() / name; }

} // namespace

ProjectFolder::Path ProjectFolder::builtInTemplate() { return resourceFolder("VorlenTemplate"); }

bool ProjectFolder::create(const Path& path, const Path& templateFolder, const std::optional<std::string>& content)
{
    std::error_code error;
    // Taken before the folder is made, because the touch icons below depend on whether it was
    // there at the start.
    const bool existed = fs::exists(path, error);
    if (!existed && !FileManager::createDirectory(path, true, error))
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "createProjectAtPath.error: %s", error.message().c_str());

    // Runs before the content is written: the copy skips names that already exist, while the write
    // below replaces whatever "app.coffee" is there, be it the template's or an earlier one.
    copyFiles(templateFolder, path, true, false);

    // Stays true when no content is given; trouble with the folder or the copy is only logged and
    // does not change the answer.
    bool written = true;
    if (content) {
        // Written whole or not at all: a crash or a full disk never leaves half a program.
        written = FileManager::writeFile(path / "app.coffee", *content, foundation::WriteMode::Atomic, error);
        if (!written)
            foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "createProjectAtPath.error: %s", error.message().c_str());
    }
    if (!existed)
        addRandomTouchIcon(path);
    return written;
}

void ProjectFolder::copyFiles(const Path& source, const Path& destination, bool recursive, bool replace)
{
    std::error_code error;
    if (!fs::exists(destination, error) && !FileManager::createDirectory(destination, false, error))
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "%s", error.message().c_str());
    fs::directory_iterator entries(source, error);
    if (error) {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "%s", error.message().c_str());
        return;
    }
    for (const fs::directory_entry& entry : entries) {
        const Path target = destination / entry.path().filename();
        // Folders are merged rather than replaced: even with `replace`, files that exist only in
        // the destination stay. Without `recursive` a folder falls through and is copied as one
        // item.
        if (recursive && entry.is_directory(error)) {
            copyFiles(entry.path(), target, recursive, replace);
            continue;
        }
        // The link itself is examined, not what it points to, so a dangling symbolic link counts
        // as present and is kept unless `replace` is set.
        if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
            if (!replace)
                continue;
            fs::remove_all(target, error);
        }
        if (!FileManager::copyItem(entry.path(), target, error))
            foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "%s", error.message().c_str());
    }
}

void ProjectFolder::addRandomTouchIcon(const Path& path)
{
    // The upper bound is exclusive, so the variant is 1 to 4. It is drawn once for all sizes, so
    // they match: variant 3 copies "76-3.png" to "icon-76.png" and "120-3.png" to "icon-120.png".
    const std::string variant = std::to_string(g_random_int_range(1, 5));
    const Path images = path / "vorlen" / "images";
    std::error_code error;
    FileManager::createDirectory(images, true, error);
    for (const char* size : kTouchIconSizes) {
        const Path icon = resourceFolder("VorlenTemplateTouchIcons") / (std::string(size) + "-" + variant + ".png");
        const Path target = images / ("icon-" + std::string(size) + ".png");
        // Makes room for the chosen icon where the template copy has already put one of the same
        // name.
        fs::remove(target, error);
        if (!FileManager::copyItem(icon, target, error))
            foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "%s", error.message().c_str());
    }
}

ProjectFolder::Path ProjectFolder::normalized(const Path& given)
{
    Path path = given.lexically_normal();
    // A trailing slash leaves an empty file name: "Demo.vorlen/" has the parent path
    // "Demo.vorlen". The root "/" has no relative part and is left alone.
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

bool ProjectFolder::isProjectFolder(const Path& given)
{
    const Path path = normalized(given);
    std::error_code error;
    // The comparison is case-sensitive, and a folder named just ".vorlen" does not pass, since a
    // name that only starts with a dot has no extension.
    return path.extension() == ".vorlen" && fs::is_directory(path, error);
}

bool ProjectFolder::isAtomicWriteTemporary(const Path& entry)
{
    const std::string name = entry.filename().string();
    if (FileManager::atomicWriteTarget(name))
        return true;
    // The older shape is trusted only for the files the document writes atomically.
    const std::optional<std::string> target = FileManager::legacyAtomicWriteTarget(name);
    if (!target)
        return false;
    static const std::set<std::string> writtenAtomically { "app.coffee", "config.json", "version", "vorlen.js", "vorlen.js.map", ".vorlen.modules.js.hash" };
    // Backups have varying names, so they are matched by shape: "backup-12.coffee" passes,
    // "notes.coffee" does not.
    const bool backup = target->starts_with("backup-") && target->ends_with(".coffee");
    return writtenAtomically.contains(*target) || backup;
}

// Looks in the folders the document writes atomically into; a file of a writer that is still
// running (another window saving the same project) is kept.
void ProjectFolder::removeAbandonedTemporaryFiles(const Path& project)
{
    for (const Path& folder : { project, project / "vorlen", project / "vorlen" / "backups" }) {
        std::error_code error;
        // A folder that is missing, such as a project without backups, yields an empty iteration
        // instead of an exception. The name is tested first, so removal is tried only on files
        // that look like this program's temporaries.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            if (isAtomicWriteTemporary(entry.path()) && FileManager::removeAbandonedTemporaryFile(entry.path()))
                foundation::logMessage(kDocumentLogDomain, foundation::LogLevelMessage, "Removed the unfinished write %s", entry.path().c_str());
    }
}

// Not every file system keeps such marks; a failure changes nothing else.
void ProjectFolder::setFolderIcon(const Path& folder)
{
    std::optional<Path> icon = foundation::Bundle::main().pathForResource("Vorlen Davuve Icon", "png");
    if (!icon)
        return;
    GFile* file = g_file_new_for_path(folder.c_str());
    gchar* uri = g_filename_to_uri(icon->c_str(), nullptr, nullptr);
    // The attribute takes a URI, not a path, hence the conversion above; when that fails the mark
    // is skipped and both objects are still released.
    if (uri)
        g_file_set_attribute_string(file, "metadata::custom-icon", uri, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_free(uri);
    g_object_unref(file);
}

// The new folder is copied in beside the old one first, so that a failed copy leaves the old
// folder as it was.
bool ProjectFolder::replaceVorlenFolder(const Path& project)
{
    const Path current = project / "vorlen";
    const Path incoming = project / ".vorlen.upgrade";
    std::error_code error;
    // Clears what an interrupted upgrade may have left, so the copy starts from nothing. The
    // incoming folder lies inside the project, which lets the final step be a rename and not a
    // second copy.
    fs::remove_all(incoming, error);
    if (!FileManager::copyItem(resourceFolder("VorlenTemplate") / "vorlen", incoming, error)) {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Upgrade error: %s", error.message().c_str());
        fs::remove_all(incoming, error);
        return false;
    }
    std::string trashError;
    // A project without a "vorlen" folder skips the trash and goes straight to the rename.
    if (fs::exists(current, error) && !FileManager::trashItem(current, trashError)) {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Upgrade error: %s", trashError.c_str());
        fs::remove_all(incoming, error);
        return false;
    }
    // Must follow the move to the trash, because a rename cannot take the place of a folder that
    // still has content.
    fs::rename(incoming, current, error);
    if (error) {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Upgrade error: %s", error.message().c_str());
        return false;
    }
    return true;
}

} // namespace app
