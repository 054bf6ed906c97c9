// The editor's text against what is on disk, and keeping the difference when the application must
// end without asking the user.

#include "app/document/NRDocument.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <glib.h>

#include <ctime>

namespace app {

namespace fs = std::filesystem;
using foundation::FileManager;

void NRDocument::noteProgramTextSaved()
{
    m_editedState.noteSaved(codeEditViewController ? std::optional(codeEditViewController->content()) : m_contentToLoad);
}

void NRDocument::programTextDidChange()
{
    if (codeEditViewController)
        m_editedState.textDidChange(codeEditViewController->content());
}

fs::path NRDocument::unsavedProjectsFolder() { return fs::path(g_get_user_data_dir()) / "Vorlen Davuve" / "Unsaved Projects"; }

namespace {

// "Untitled 2026-05-01 14.03.09.vorlen" in `folder`, with " 2", " 3", ... before the extension
// when that name is taken.
std::optional<fs::path> freeProjectName(const fs::path& folder, const std::string& name)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
    const std::string base = name + " " + stamp;
    std::error_code error;
    for (int number = 1; number < 1000; ++number) {
        fs::path candidate = folder / (base + (number == 1 ? std::string() : " " + std::to_string(number)) + ".vorlen");
        if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found)
            return candidate;
    }
    return std::nullopt;
}

} // namespace

std::optional<fs::path> NRDocument::preserveUnsavedWork()
{
    if (!isDocumentEdited())
        return std::nullopt;
    const std::optional<std::string> text = editorText();
    if (!text)
        return std::nullopt;
    std::error_code error;
    if (isSaved()) {
        const Path folder = projectPath() / "vorlen" / "backups";
        std::optional<Path> backup = m_backups.backUpNow(folder, *text);
        if (!backup)
            foundation::logMessage(kDocumentLogDomain, foundation::LogLevelCritical, "The unsaved changes of \"%s\" could not be written to %s",
                                   displayName().c_str(), folder.c_str());
        return backup;
    }

    // The untitled project's folder is under the temporary folder, which the system may empty at
    // the next start: it moves to the user's data folder with the text in its "app.coffee".
    if (m_temporaryPath.empty())
        return std::nullopt;
    const Path unsaved = unsavedProjectsFolder();
    std::optional<Path> destination;
    if (FileManager::createDirectory(unsaved, true, error))
        destination = freeProjectName(unsaved, displayName());
    if (!destination || !FileManager::writeFile(m_temporaryPath / "app.coffee", *text, foundation::WriteMode::Atomic, error)) {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelCritical, "The unsaved project \"%s\" could not be kept in %s: %s",
                               displayName().c_str(), unsaved.c_str(), error ? error.message().c_str() : "no free name");
        return std::nullopt;
    }
    fs::rename(m_temporaryPath, *destination, error);
    if (error) {
        // Another file system: copied, then the temporary one goes.
        error.clear();
        if (!FileManager::copyItem(m_temporaryPath, *destination, error)) {
            foundation::logMessage(kDocumentLogDomain, foundation::LogLevelCritical, "The unsaved project \"%s\" could not be copied to %s: %s",
                                   displayName().c_str(), destination->c_str(), error.message().c_str());
            // The text is at least in the temporary project.
            return m_temporaryPath / "app.coffee";
        }
        fs::remove_all(m_temporaryPath, error);
    }
    return *destination;
}

} // namespace app
