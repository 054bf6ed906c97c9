/*
 * Carries a project document from set-up to destruction: it settles the folder to work in, fills
 * the editor, merges the settings, then schedules the kept-backup and version checks and starts
 * the backup timer. Paths come from m_savedProjectFolder, or from m_temporaryPath while that is
 * none. The editor, preview, window, analytics and user defaults may be absent, so they are tested
 * before use. Work that runs later holds a lifetime handle, because the document can be gone by
 * then.
 */
#include "app/document/NRDocument.h"

#include "app/document/NRConfig.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <glib.h>

namespace app {

namespace fs = std::filesystem;

NRDocument::NRDocument()
    : m_editedState([this](bool edited) {
        // Looked up at each call, since the window is assigned after construction.
        if (window)
            window->documentEditedChanged(edited);
    })
{
}

NRDocument::~NRDocument()
{
    // Stopping the timer and the watcher first keeps their callbacks, which reach back into this
    // document, from running while it is taken apart.
    cleanup();
    // The panes observe this document's settings and editor and reach them as they go: they go
    // while the rest of the document is still there, the preview before the editor it watches.
    vorlenViewController.reset();
    codeEditViewController.reset();
}

std::string NRDocument::displayName() const
{
    if (!m_savedProjectFolder)
        return "Untitled";
    // Only the last extension goes: "Demo.v2.vorlen" gives "Demo.v2".
    return m_savedProjectFolder->filename().replace_extension().string();
}

void NRDocument::removeTemporaryProject(std::error_code& error) const
{
    error.clear();
    if (m_temporaryPath.empty())
        return;
    // The project sits three levels below the temporary folder: unique string, UUID, name.
    const fs::path top = m_temporaryPath.parent_path().parent_path();
    // For /tmp/A/B/Untitled.vorlen, top is /tmp/A and its parent must equal /tmp. This limits
    // remove_all to a direct child of the temporary folder.
    const fs::path base = fs::temp_directory_path(error);
    if (error || top.parent_path() != base)
        return;
    fs::remove_all(top, error);
}

void NRDocument::setupProject()
{
    // m_temporaryPath stays set, so a second set-up keeps the same temporary project.
    if (!m_savedProjectFolder && m_temporaryPath.empty()) {
        gchar* unique = g_uuid_string_random();
        gchar* uuid = g_uuid_string_random();
        m_temporaryPath = fs::temp_directory_path() / unique / uuid / (displayName() + ".vorlen");
        g_free(unique);
        g_free(uuid);
        createProjectAtPath(m_temporaryPath, std::nullopt);
        updateServerMount();
    }

    if (codeEditViewController) {
        if (!m_savedProjectFolder) {
            std::string text = foundation::FileManager::readFile(m_temporaryPath / "app.coffee").value_or("");
            m_programFile.noteWritten(text);
            codeEditViewController->setContent(foundation::fromUtf8(text));
        }
        // The exchange empties m_contentToLoad, so a later set-up cannot put the text read at open
        // over newer edits.
        if (m_contentToLoad)
            codeEditViewController->setContent(*std::exchange(m_contentToLoad, std::nullopt));
        // Has to follow both setContent calls: it takes the editor's content as the text on disk,
        // so filling the editor does not count as an edit.
        noteProgramTextSaved();
    }

    loadConfig();

    foundation::ObjectHandle<NRDocument> alive = m_lifetime.handle(this);
    // Without this reset, a set-up after a clean-up would have its delayed checks dropped.
    m_cleanedUp = false;
    // A project closed before its checks come asks nothing more. Work kept in a backup is told
    // of first; the upgrade sheet waits for that alert's answer, as two sheets cannot share the
    // window.
    dispatch::after(dispatch::Seconds(0.1), [alive] {
        auto document = alive.lock();
        if (!document || document->m_cleanedUp)
            return;
        document->checkKeptBackup([alive] {
            // Tested again, since the alert may be answered after the project has closed.
            if (auto checked = alive.lock(); checked && !checked->m_cleanedUp)
                checked->checkDocumentVersion();
        });
    });
    m_backups.start(kBackupInterval);
}

void NRDocument::cleanup()
{
    m_cleanedUp = true;
    m_backups.stop();
    m_fileWatcher.stop();
}

void NRDocument::loadConfig()
{
    NRConfig file(configPath());
    // Text that is not JSON gives none and skips the merge; a missing or unreadable file gives an
    // empty object.
    if (std::optional<foundation::Json> values = file.values())
        m_config.merge(*values);
}

void NRDocument::saveConfig()
{
    // Constructing it loads the existing file, which is what lets save() refuse: if the file holds
    // just "{", parsing fails and it stays as it is.
    NRConfig file(configPath());
    file.setValues(m_config.values());
    file.save();
}

std::optional<std::string> NRDocument::editorText() const
{
    if (codeEditViewController)
        return foundation::toUtf8(codeEditViewController->content());
    // Before the editor pane exists the program is the text read at open: saving then must not
    // write an empty program over the user's.
    if (m_contentToLoad)
        return foundation::toUtf8(*m_contentToLoad);
    return std::nullopt;
}

std::optional<Backups::Snapshot> NRDocument::backupSnapshot() const
{
    // Untitled projects take no timed backups; preserveUnsavedWork() moves them whole instead.
    if (!isSaved() || !codeEditViewController)
        return std::nullopt;
    return Backups::Snapshot { projectPath() / "vorlen" / "backups", editorText().value_or("") };
}

void NRDocument::checkKeptBackup(std::function<void()> then)
{
    std::optional<KeptBackup> backup = isSaved() ? KeptBackup::find(projectPath(), backupFileName()) : std::nullopt;
    std::optional<AnnouncedBackups> announced;
    if (userDefaults)
        announced.emplace(*userDefaults);
    // The version check waits in `then`, so it must also run when there is nothing to show.
    if (!backup || !window || (announced && announced->contains(*backup))) {
        if (then)
            then();
        return;
    }
    foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Unsaved work of %s was kept in %s", projectPath().c_str(),
                           backup->file.c_str());
    // Recorded before the sheet appears, so the backup counts as told of even if the alert is
    // never answered.
    if (announced)
        announced->add(*backup);
    AlertContent alert;
    alert.style = AlertContent::Style::Warning;
    alert.message = backup->message(displayName());
    alert.informativeText = backup->informativeText();
    alert.buttons = { "OK", KeptBackup::kShowButton };
    foundation::ObjectHandle<NRDocument> alive = m_lifetime.handle(this);
    window->presentSheet(alert, [alive, file = backup->file, then = std::move(then)](int button) {
        auto document = alive.lock();
        if (!document)
            return;
        // Buttons count from 0, so 1 is kShowButton.
        if (button == 1 && document->window)
            document->window->revealFile(file);
        if (then)
            then();
    });
}

void NRDocument::updateVorlenLibrary() { m_libraryUpdate.start(projectPath() / "vorlen", libraryServerURL); }

void NRDocument::libraryUpdated(const LibraryUpdate::Failure& failure)
{
    // Reached after success and failure alike; only the alert below depends on the failure.
    if (vorlenViewController) {
        vorlenViewController->reload();
        if (vorlenViewController->deviceCanBeMappedToNewDevice(m_config.deviceType()))
            vorlenViewController->updateDevice();
    }
    if (!failure || !window)
        return;
    AlertContent alert;
    alert.style = AlertContent::Style::Warning;
    alert.message = "Vorlen could not be updated.";
    alert.informativeText = *failure + " The project was not changed.";
    window->presentSheet(alert, nullptr);
}

void NRDocument::track(const std::string& event, const foundation::Json& properties)
{
    if (analytics)
        analytics->track(event, properties);
}

void NRDocument::showSaveError(const std::string& detail)
{
    // Logged before the window test, so the failure leaves a trace even without a window.
    foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "createProjectAtPath.error: %s", detail.c_str());
    if (!window)
        return;
    AlertContent alert;
    alert.style = AlertContent::Style::Critical;
    alert.message = "The project could not be saved.";
    alert.informativeText = detail;
    window->runAlert(alert);
}

} // namespace app
